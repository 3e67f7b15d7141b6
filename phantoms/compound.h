// A host's side of spatial compounding. As the filter wants them, the frames' rows are scan lines.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"
#include "qef/speckle.h"

namespace qef::phantom {

// A fusion filter with its inputs. It starts as a linear array over 40 x 40 mm in the general
// geometry, with black frames that are all new and compounded, and a window that changes nothing.
struct CompoundSet {
  static constexpr double kSpanMm = 40;

  CompoundSet(cv::Size size, const std::vector<double>& steerAngles);

  void SetMode(std::string_view name);
  void SpreadLines(double first, double last);
  void FillWithSpeckle(std::uint64_t seed);
  void UpdateOnly(int frame);

  // Gives the filter a copy of `records`, which it leaves in `marked`.
  bool Init();

  // With `records`, likewise. Empty on failure.
  cv::Mat1b Combine();
  bool CombineInto(cv::Mat1b dst, std::uint8_t* aux = nullptr);

  float NeedleAngle() const { return QEF_GetNeedleEnhanceAngle(filter.get()); }

  FusionParams params{};
  FusionSettings settings{};
  std::vector<FusionFrameRecord> records;
  std::vector<FusionFrameRecord> marked;
  std::vector<double> positions;
  int positionCount = 0;
  std::vector<std::vector<std::int32_t>> validCounts;
  std::array<float, QEF_FUSION_MAX_FRAMES> levels{};
  std::vector<cv::Mat1b> frames;
  std::unique_ptr<QEF_KFusionFilter, void (*)(QEF_KFusionFilter*)> filter{
      QEF_KFusionFilter_Create("XreMean"), QEF_KFusionFilter_Release};
};

inline CompoundSet::CompoundSet(cv::Size size, const std::vector<double>& steerAngles) {
  params.width = params.outputWidth = size.width;
  params.height = size.height;
  params.frameCount = static_cast<int>(steerAngles.size());
  params.linearArray = true;
  params.endDepth = params.lateralSpan = kSpanMm;
  params.needleGainDb = -15;
  params.needlePasses = 2;
  params.needleSigma = 1;
  params.needleThreshold = 150;

  settings.brightnessScale = 3.56f;
  settings.brightnessKnee = 150;
  settings.windowHigh = 255;
  settings.rampStart = 0.05;
  settings.rampWidth = 0.15;
  settings.motionCeiling = 1;
  for (double* gains : {settings.depthGainsCentre, settings.depthGainsEdge, settings.depthGainsLeft,
                        settings.depthGainsRight, settings.depthGainsStraight}) {
    std::fill_n(gains, 3, 1.0);
  }

  for (const double steerAngle : steerAngles) {
    FusionFrameRecord record{};
    record.updated = record.compound = true;
    record.steerAngle = steerAngle;
    record.orderKey = static_cast<double>(records.size());
    records.push_back(record);
    validCounts.emplace_back(size.height, size.width);
    frames.emplace_back(size, 0);
  }
  SpreadLines(-kSpanMm / 2, kSpanMm / 2);
}

inline void CompoundSet::SetMode(std::string_view name) {
  std::fill(std::begin(settings.modeName), std::end(settings.modeName), '\0');
  name.copy(settings.modeName, sizeof settings.modeName);
}

// With a block for each frame, as a sector array needs.
inline void CompoundSet::SpreadLines(double first, double last) {
  positionCount = params.height;
  positions.resize(records.size() * positionCount);
  const double pitch = (last - first) / std::max(positionCount - 1, 1);
  for (int i = 0; i < std::ssize(positions); ++i)
    positions[i] = first + pitch * (i % positionCount);
}

inline void CompoundSet::FillWithSpeckle(std::uint64_t seed) {
  for (cv::Mat1b& frame : frames) frame = UniformSpeckle(frame.size(), seed++);
}

inline void CompoundSet::UpdateOnly(int frame) {
  for (int i = 0; i < std::ssize(records); ++i) records[i].updated = i == frame;
}

inline bool CompoundSet::Init() {
  std::vector<const std::int32_t*> counts;
  for (const auto& ofFrame : validCounts)
    counts.push_back(ofFrame.empty() ? nullptr : ofFrame.data());
  marked = records;
  return QEF_KFusionFilter_Init(filter.get(), &params, marked.data(), &settings, positions.data(),
                                positionCount, counts.data(), levels.data());
}

inline cv::Mat1b CompoundSet::Combine() {
  cv::Mat1b dst(params.height, params.outputWidth);
  return CombineInto(dst) ? dst : cv::Mat1b();
}

inline bool CompoundSet::CombineInto(cv::Mat1b dst, std::uint8_t* aux) {
  std::vector<const std::uint8_t*> pixels;
  for (const cv::Mat1b& frame : frames) pixels.push_back(frame.data);
  marked = records;
  return QEF_KFusionFilter_combine(filter.get(), pixels.data(), nullptr, dst.data, &params,
                                   marked.data(), aux);
}

inline constexpr double kRadiansPerDegree = CV_PI / 180;

// Six frames to compound and then three needle frames, steered by 40, 30 and 20 degrees to the
// given side (1 for the last line, -1 for the first). All hold speckle; none holds a needle yet.
inline CompoundSet NeedleSet(cv::Size size, int side) {
  const double degree = side * kRadiansPerDegree;
  CompoundSet set(size, {0, -0.05, 0.05, -0.1, 0.1, 0.15, 40 * degree, 30 * degree, 20 * degree});
  set.params.givenNeedleMode = true;
  set.params.needleFrameCount = 3;
  set.params.defaultNeedleFrame = 1;
  set.params.defaultNeedleAngle = 25 * side;
  set.FillWithSpeckle(1);
  return set;
}

// Draws a needle that enters a sixth of the way down: through the last line at a positive angle to
// the array, through the first at a negative one.
inline void DrawNeedle(cv::Mat1b frame, double degrees, int grey = 250) {
  constexpr double kReach = 0.7;  // of the span
  constexpr int kThickness = 5;   // pixels
  const double descent = kReach * std::tan(std::abs(degrees) * kRadiansPerDegree);
  const cv::Point2d entry(frame.cols / 6.0, degrees > 0 ? frame.rows - 1 : 0);
  const cv::Point2d shaft(descent * frame.cols, (degrees > 0 ? -kReach : kReach) * frame.rows);
  cv::line(frame, entry, entry + shaft, grey, kThickness, cv::LINE_AA);
}

}  // namespace qef::phantom
