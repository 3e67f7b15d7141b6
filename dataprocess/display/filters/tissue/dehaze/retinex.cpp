/*
 * Splits a frame into a smooth illumination and a reflectance, then subtracts the rescaled
 * reflectance from the weighted frame. The steps build on each other: the blur gives the
 * illumination, the quotient needs it, and the scale needs both before WeightedDifference can run.
 * No state is kept here; the caller owns the images passed between the steps.
 */
#include "tissue/dehaze/retinex.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kMinLimitSpan = 0.1;

// The blur of a uniform frame is uniform only up to rounding. Stretching that residue over the grey
// range would paint a pattern, so a span this small counts as none.
constexpr float kRoundingSpan = 1e-5f;

// Size 2 becomes 3, and with sigma 10 the taps are about 0.333, 0.334 and 0.333. They add up to 1,
// so the blur keeps the mean grey of a flat area. A sigma of 0 gives the single tap 1, which also
// avoids dividing by 0.
cv::Mat1f GaussianTaps(int size, float sigma) {
  const int oddSize = sigma > 0 ? size | 1 : 1;
  const int radius = oddSize / 2;
  cv::Mat1d taps(oddSize, 1, 1.0);
  for (int offset = 1; offset <= radius; ++offset) {
    taps(radius - offset) = taps(radius + offset) =
        std::exp(-offset * offset / (2.0 * sigma * sigma));
  }
  return cv::Mat(taps / cv::sum(taps)[0]);
}

ReflectanceRange Extremes(const cv::Mat1f& reflectance) {
  double lowest = 0;
  double highest = 0;
  cv::minMaxIdx(reflectance, &lowest, &highest);
  return {static_cast<float>(lowest), static_cast<float>(highest)};
}

QEF_HOT_KERNEL void ReflectanceRow(const float* frame, const float* illumination,
                                   float* reflectance, int width) noexcept {
  // The added 1 keeps a black illumination from dividing by 0. Frame 99 over illumination 49 gives
  // 100 / 50 - 1 = 1, and equal values give 0.
  for (int x = 0; x < width; ++x) reflectance[x] = (frame[x] + 1) / (illumination[x] + 1) - 1;
}

QEF_HOT_KERNEL void DifferenceRow(const float* frame, float frameWeight, const float* reflectance,
                                  ReflectanceScale scale, float reflectanceWeight,
                                  std::uint8_t* dst, int width) noexcept {
  const auto [lower, upper] = scale.range;
  for (int x = 0; x < width; ++x) {
    const float clipped = std::min(std::max(reflectance[x], lower), upper);
    const float scaled = (clipped - lower) * scale.greysPerUnit;
    // With limits -0.8 and 1.4 and 50 greys a unit, a reflectance of 0.2 scales to 50. Frame 100
    // at weight 1.18 less 50 at weight 0.7 leaves 83.
    const float grey = frame[x] * frameWeight - scaled * reflectanceWeight;
    // The comparison is false for NaN and so picks 255; std::min(grey, 255.0f) would let the NaN
    // through.
    dst[x] = TruncateToGrey(grey < 255 ? grey : 255);
  }
}

}  // namespace

SeparableKernel GaussianKernel(cv::Size size, float sigma) {
  return {GaussianTaps(size.width, sigma), GaussianTaps(size.height, sigma)};
}

void EstimateIllumination(const cv::Mat1f& frame, const SeparableKernel& blur,
                          cv::Mat1f& illumination) {
  cv::sepFilter2D(frame, illumination, CV_32F, blur.horizontal, blur.vertical, {-1, -1}, 0,
                  cv::BORDER_REPLICATE);
}

void ComputeReflectance(const cv::Mat1f& frame, const cv::Mat1f& illumination,
                        cv::Mat1f& reflectance) {
  reflectance.create(frame.size());
  for (int y = 0; y < frame.rows; ++y) {
    ReflectanceRow(frame[y], illumination[y], reflectance[y], frame.cols);
  }
}

ReflectanceScale ScaleToIllumination(const cv::Mat1f& reflectance, ReflectanceRange limits,
                                     const cv::Mat1f& illumination) {
  // Limits in reverse order have a negative span, so they fall back to the extremes as well.
  const bool limited = double{limits.upper} - limits.lower >= kMinLimitSpan;
  const ReflectanceRange range = limited ? limits : Extremes(reflectance);
  const float span = range.upper - range.lower;
  const double meanIllumination = cv::mean(illumination)[0];
  // A mean illumination of 110 over a span of 2.2 gives 50 greys a unit. A scale of 0 subtracts
  // nothing and leaves the weighted frame.
  return {range, span > kRoundingSpan ? static_cast<float>(meanIllumination / span) : 0.0f};
}

// dst is not allocated here, so it must already have the frame's size.
void WeightedDifference(const cv::Mat1f& frame, float frameWeight, const cv::Mat1f& reflectance,
                        const ReflectanceScale& scale, float reflectanceWeight, cv::Mat1b dst) {
  for (int y = 0; y < frame.rows; ++y) {
    DifferenceRow(frame[y], frameWeight, reflectance[y], scale, reflectanceWeight, dst[y],
                  frame.cols);
  }
}

}  // namespace qef
