#include "speckle/needle/needletracker.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include "common/checks.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kMaxPasses = 10000;         // far beyond any use, and a bound on a frame's time
constexpr int kSmallestFrame = 2;         // pixels; the detector halves it
constexpr double kLargestResponse = 255;  // of the ridge filter, which the threshold cuts
constexpr float kSteadyDegrees = 1.0f;
constexpr float kFlattestDegrees = 12.0f;
constexpr float kSteepestDegrees = 45.0f;

std::atomic<float> lastNeedleAngle = kNoNeedleAngle;

int WholeNumber(double value) { return TruncateTo<int>(static_cast<float>(value)); }

NeedleSide SideOf(float steerAngle) {
  if (steerAngle > 0) return NeedleSide::kRight;
  return steerAngle < 0 ? NeedleSide::kLeft : NeedleSide::kUndecided;
}

float LimitedForHost(float angle) {
  if (angle > 0) return std::clamp(angle, kFlattestDegrees, kSteepestDegrees);
  return angle < 0 ? std::clamp(angle, -kSteepestDegrees, -kFlattestDegrees) : 0;
}

// The detector takes the spacings in floats.
double RowSpacing(const FusionParams& params) {
  return (params.endDepth - params.startDepth) / params.outputWidth;
}

double ColumnSpacing(const FusionParams& params) { return params.lateralSpan / params.height; }

}  // namespace

float LastNeedleAngle() { return lastNeedleAngle; }

void CheckNeedleSearch(const FusionParams& params) {
  AtLeast("params.width", params.width, kSmallestFrame);
  AtLeast("params.height", params.height, kSmallestFrame);
  AtMost("params.needlePasses", WholeNumber(Finite("params.needlePasses", params.needlePasses)),
         kMaxPasses);
  // The detector works in floats; a sigma or spacing that is not finite loses the needle or makes
  // its angle NaN. The threshold applies to a ridge response of 0 .. 255: below, the detector would
  // see a needle in plain speckle, and above it none anywhere.
  FiniteAsFloat("params.needleSigma", params.needleSigma);
  InRange("params.needleThreshold", params.needleThreshold, 0.0, kLargestResponse);
  FiniteAsFloat("(params.endDepth - params.startDepth) / params.outputWidth", RowSpacing(params));
  FiniteAsFloat("params.lateralSpan / params.height", ColumnSpacing(params));
}

NeedleSighting SearchNeedleFrame(const cv::Mat1b& frame, double steerAngle,
                                 const FusionParams& params) {
  const auto steerDegrees = static_cast<float>(steerAngle * 180 / std::numbers::pi_v<float>);
  const NeedleDetectorParams detectorParams{.passes = WholeNumber(params.needlePasses),
                                            .sigma = static_cast<float>(params.needleSigma),
                                            .threshold = WholeNumber(params.needleThreshold),
                                            .rowSpacing = static_cast<float>(RowSpacing(params)),
                                            .colSpacing = static_cast<float>(ColumnSpacing(params)),
                                            .direction = SideOf(steerDegrees)};
  NeedleAngle detector(detectorParams, frame.t());
  detector.Preprocess();
  return {steerDegrees, detector.DetectNeedle()};
}

void NeedleTracker::StartFromDefaults(const FusionParams& params) {
  m_defaultsInForce = true;
  m_previousIndex = params.defaultNeedleFrame;
  m_previousAngle = static_cast<float>(params.defaultNeedleAngle);
}

std::optional<int> NeedleTracker::Follow(std::span<const NeedleSighting> sightings,
                                         const FusionParams& params) {
  if (const std::optional<FusedNeedle> needle = FuseNeedleAngles(sightings, m_previousIndex)) {
    const bool steady = std::abs(needle->angle - m_previousAngle) <= kSteadyDegrees;
    if (!steady) m_previousAngle = needle->angle;
    m_previousIndex = needle->index;
    m_defaultsInForce = false;
  } else if (m_defaultsInForce) {
    m_previousAngle = static_cast<float>(params.defaultNeedleAngle);
  }
  lastNeedleAngle = LimitedForHost(m_previousAngle);

  if (sightings.empty()) return std::nullopt;
  const int index = m_defaultsInForce ? params.defaultNeedleFrame : m_previousIndex;
  return index >= 0 && index < std::ssize(sightings) ? index : 0;
}

}  // namespace qef
