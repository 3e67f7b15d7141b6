/*
 * Multiplies each image pixel by a gain that depends exponentially on a matching float intensity,
 * so pixels left without gain turn black. The intensity is thresholded first, because the gain
 * curve is scaled by the maximum found on the way. The gain map is then either averaged over a
 * box, or reduced to the places that stand out from their surroundings, or left alone, and finally
 * applied to the image. CbiBoostFilterFrame does not check its parameters, so CheckBoostParams
 * must have accepted them.
 */
#include "contrast/boost/boost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kMaxBoxSide = 8192;

// The smallest threshold whose mask scale, 2 / threshold, is a finite float; below it, 0 and
// negative thresholds included, the mask would hold no pixel.
constexpr float kLeastThreshold = 0x1.000004p-127f;

// gain = min(exp(scale * intensity + offset), ceiling) where maskScale * intensity rounds to 1 or
// more, and 0 elsewhere.
struct GainCurve {
  float scale;
  float offset;
  float maskScale;
  float ceiling;
};

// The check and the filter both ask this, so the box that was checked is the one used. A side
// below 1 turns smoothing off and lets detailMode count.
bool Smooths(const CbiBoostParams& params) {
  return params.smoothWidth >= 1 && params.smoothHeight >= 1;
}

// An overflowing gain would spoil the running sums of a box filter far beyond its box. A gain that
// alone saturates its whole box need not grow further.
float GainCeiling(const CbiBoostParams& params) {
  // A 3 x 3 box gives 2304: one such gain among zeros still averages 256, enough to turn an image
  // value of 1 white. Starting with a float keeps the product out of int arithmetic.
  return Smooths(params) ? 256.0f * params.smoothWidth * params.smoothHeight
                         : std::numeric_limits<float>::max();
}

GainCurve CurveUpTo(double maximum, const CbiBoostParams& params) {
  const double steepness = double{params.exponentScale} * params.gain;
  // Never 0 for an accepted threshold: the maximum is either above the threshold or, if nothing
  // was kept, 0, which makes the span negative. In that case the mask clears every gain anyway.
  const double span = maximum - params.threshold;
  // Together with scale this makes the exponent steepness * ((intensity - threshold) / span +
  // params.offset) + exponentOffset. With threshold 10, maximum 30, steepness 2 and both offsets
  // 0, scale is 0.1 and offset -1, so intensity 10 has exponent 0 and 30 has exponent 2.
  const double offset = steepness * (params.offset - params.threshold / span);
  return {.scale = static_cast<float>(steepness / span),
          .offset = static_cast<float>(offset + params.exponentOffset),
          .maskScale = 2 / params.threshold,
          .ceiling = GainCeiling(params)};
}

// Also raises each column's maximum, which vectorises where a single maximum would not.
QEF_HOT_KERNEL void ThresholdRow(float* intensity, float threshold, float* maxima,
                                 int width) noexcept {
  for (int x = 0; x < width; ++x) {
    // NaN fails the comparison and becomes 0, so it cannot reach the maximum.
    const float kept = intensity[x] > threshold ? intensity[x] : 0;
    intensity[x] = kept;
    maxima[x] = kept > maxima[x] ? kept : maxima[x];
  }
}

QEF_HOT_KERNEL void ExponentRow(const float* intensity, GainCurve curve, float* exponent,
                                int width) noexcept {
  for (int x = 0; x < width; ++x) exponent[x] = intensity[x] * curve.scale + curve.offset;
}

QEF_HOT_KERNEL void MaskRow(const float* intensity, const float* exponent, GainCurve curve,
                            float* gain, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const float limited = gain[x] < curve.ceiling ? gain[x] : curve.ceiling;
    // An infinite intensity makes the span infinite and the scale 0, and their product is NaN;
    // such a pixel gets no gain.
    const float defined = std::isnan(exponent[x]) ? 0 : limited;
    gain[x] = intensity[x] * curve.maskScale > 0.5f ? defined : 0;
  }
}

QEF_HOT_KERNEL void DetailRow(float* gain, const float* mean, float threshold, int width) noexcept {
  // The gain is kept whole, not reduced by the mean: with mean 3 and threshold 1.5, a gain of 5
  // stays 5 and one of 4 becomes 0.
  for (int x = 0; x < width; ++x) gain[x] = gain[x] - mean[x] > threshold ? gain[x] : 0;
}

QEF_HOT_KERNEL void ProductRow(const std::uint8_t* image, const float* gain, std::uint8_t* out,
                               int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] = RoundToGrey(image[x] * gain[x]);
}

// Returns the maximum of what remains.
float ThresholdInPlace(cv::Mat1f intensity, float threshold) {
  cv::Mat1f maxima(1, intensity.cols, -std::numeric_limits<float>::infinity());
  for (int y = 0; y < intensity.rows; ++y) {
    ThresholdRow(intensity[y], threshold, maxima[0], intensity.cols);
  }
  // Needs at least one column, which the caller's test for an empty frame ensures.
  return *std::max_element(maxima[0], maxima[0] + maxima.cols);
}

cv::Mat1f GainMap(const cv::Mat1f& intensity, const GainCurve& curve) {
  cv::Mat1f gains(intensity.size());
  cv::Mat1f exponents(1, intensity.cols);
  for (int y = 0; y < intensity.rows; ++y) {
    ExponentRow(intensity[y], curve, exponents[0], intensity.cols);
    cv::hal::exp32f(exponents[0], gains[y], intensity.cols);
    // Must follow the exponential, and reads the exponents again to find NaN, so they need a row
    // of their own.
    MaskRow(intensity[y], exponents[0], curve, gains[y], intensity.cols);
  }
  return gains;
}

void KeepDetail(cv::Mat1f gains, cv::Size box, float threshold) {
  cv::Mat1f means;
  // The means go to a separate image and are complete before any gain is cleared; otherwise
  // cleared gains would lower the means of their neighbours.
  cv::blur(gains, means, box);
  for (int y = 0; y < gains.rows; ++y) DetailRow(gains[y], means[y], threshold, gains.cols);
}

void Amplify(const cv::Mat1b& image, const cv::Mat1f& gains, cv::Mat1b out) {
  for (int y = 0; y < image.rows; ++y) ProductRow(image[y], gains[y], out[y], image.cols);
}

}  // namespace

void CheckBoostParams(const CbiBoostParams& params) {
  // Finite comes first, so NaN never reaches the comparison.
  AtLeast("threshold", Finite("threshold", params.threshold), kLeastThreshold);
  Finite("gain", params.gain);
  Finite("offset", params.offset);
  Finite("exponentScale", params.exponentScale);
  Finite("exponentOffset", params.exponentOffset);
  if (Smooths(params)) {
    AtMost("smoothWidth", params.smoothWidth, kMaxBoxSide);
    AtMost("smoothHeight", params.smoothHeight, kMaxBoxSide);
  } else if (params.detailMode != 0) {
    InRange("detailWidth", params.detailWidth, 1, kMaxBoxSide);
    InRange("detailHeight", params.detailHeight, 1, kMaxBoxSide);
    Finite("detailThreshold", params.detailThreshold);
  }
}

void CbiBoostFilterFrame(cv::Mat1f intensity, const cv::Mat1b& image, cv::Mat1b out,
                         const CbiBoostParams& params) {
  if (intensity.empty()) return;
  const float maximum = ThresholdInPlace(intensity, params.threshold);
  cv::Mat1f gains = GainMap(intensity, CurveUpTo(maximum, params));
  if (Smooths(params)) {
    cv::blur(gains, gains, {params.smoothWidth, params.smoothHeight});
  } else if (params.detailMode != 0) {
    KeepDetail(gains, {params.detailWidth, params.detailHeight}, params.detailThreshold);
  }
  Amplify(image, gains, out);
}

}  // namespace qef
