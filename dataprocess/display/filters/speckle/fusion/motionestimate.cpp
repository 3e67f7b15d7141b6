/*
 * Measures how far the scene moved between two frames by sliding a central band of the new one
 * over the old one. The place of the single best match becomes a distance from the centre, and the
 * distance a level. The checks before the correlation differ in result: NaN where nothing can be
 * told, a fixed low level for a dark band.
 */
#include "speckle/fusion/motionestimate.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/frames.h"

namespace qef {
namespace {

constexpr double kDarkestMean = 50;    // greys
constexpr double kFarthestShift = 50;  // pixels
constexpr double kShiftScale = 8;      // pixels
constexpr double kLevelSteps = 1000;

cv::Mat1f ImageOf(const DynArray<const float, 2>& array) {
  return Packed("frame", array.data(), array.size(0), array.size(1));
}

// Empty if the frame is too small for one.
cv::Rect CentralBand(cv::Size size, float ratio) {
  // With ratio 1, a frame 128 wide and 400 high has quarter 32 and margin 96, so the band is 65 by
  // 208 at (31, 96). The negated test also turns away a NaN margin.
  const int quarter = size.width / 4;
  const float margin = std::floor(static_cast<float>(3 * quarter) * ratio);
  if (quarter < 1 || !(margin >= 0 && 2.0 * margin < size.height)) return {};
  const int top = static_cast<int>(margin);
  return {quarter - 1, top, 2 * quarter + 1, size.height - 2 * top};
}

bool IsFeatureless(const cv::Mat1f& image) {
  double darkest = 0;
  double brightest = 0;
  cv::minMaxLoc(image, &darkest, &brightest);
  return darkest == brightest;
}

// The centres are rounded in opposite directions, so that an unmoved band can lie a pixel or two
// off. The motion levels include that offset.
int OffCentre(int frameLength, int bandLength, int bandStart) {
  // For the band of 65 by 208 at (31, 96) in a 128 by 400 frame, an unmoved match gives 63 - (32 +
  // 31) = 0 across and 199 - (104 + 96) = -1 down.
  return (frameLength - 1) / 2 - (bandLength / 2 + bandStart);
}

float MotionLevel(double distance, float ceiling) {
  if (distance >= kFarthestShift) return ceiling;
  // Rounded to thousandths: a distance of 1 gives 0.882, and so a level of 0.118 times the
  // ceiling.
  const double stillness =
      std::round(kLevelSteps * std::exp(-distance / kShiftScale)) / kLevelSteps;
  return static_cast<float>(1 - stillness) * ceiling;
}

}  // namespace

MotionEstimate estimateMotionNcc(MotionEstimator& estimator,
                                 const DynArray<const float, 2>& previous,
                                 const DynArray<const float, 2>& current, float ratio,
                                 float ceiling) {
  const cv::Mat1f searched = ImageOf(previous);
  const cv::Mat1f frame = ImageOf(current);
  const cv::Rect band = CentralBand(frame.size(), ratio);
  if (searched.size() != frame.size() || band.empty()) return {};
  if (cv::mean(frame(band))[0] < kDarkestMean) return {.motion = kUnmeasuredMotion};
  // The normalised coefficient divides by the band's deviation from its mean, which is zero here.
  if (IsFeatureless(frame(band))) return {};

  cv::Mat1f& correlation = estimator.correlation;
  cv::matchTemplate(searched, frame(band), correlation, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point match;
  cv::minMaxLoc(correlation, nullptr, &best, nullptr, &match);
  const auto peak = static_cast<float>(best);
  // The peak came out of a float buffer, so the way through double is exact and plain equality
  // finds the ties.
  if (std::count(correlation[0], correlation[0] + correlation.total(), peak) != 1)
    return {.peak = peak};

  const double distance = cv::norm(cv::Point(OffCentre(frame.cols, band.width, match.x),
                                             OffCentre(frame.rows, band.height, match.y)));
  return {MotionLevel(distance, ceiling), distance, peak};
}

}  // namespace qef
