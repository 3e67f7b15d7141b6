/*
 * Holds the pixelwise and filtering steps that the maps chain together, ending in the conversions
 * to grey. The steps work in place on the pixels behind the passed header, so a caller that still
 * needs its image must clone it first. Ranges are measured before an image is changed, because the
 * gains depend on them.
 */
#include "slx/maps/mapkernels.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"

namespace qef::slx {

// With alpha 0.6 the weakest response keeps 0.4 of a value and the strongest keeps all of it.
void Attenuate(cv::Mat1d image, const cv::Mat1d& response, double alpha) {
  const Limits range = Extremes(response);
  if (range.IsFlat()) return;
  const auto attenuate = [=, gain = alpha / range.Width()](double value, double vesselness) {
    return value * (1 - alpha + gain * (vesselness - range.lower));
  };
  Update(image, attenuate, response);
}

void Blend(cv::Mat1d image, const cv::Mat1d& response, double alpha) {
  const Limits range = Extremes(response);
  if (range.IsFlat()) return;
  // For alpha 0.25, an image spanning 0 to 8 and a response spanning 0 to 2, the gain is 1, so the
  // strongest response adds 2.
  const double gain = alpha * Extremes(image).Width() / range.Width();
  const auto blend = [=](double value, double vesselness) {
    return gain * (vesselness - range.lower) + (1 - alpha) * value;
  };
  Update(image, blend, response);
}

void CompressPositivePart(cv::Mat1d image, double exponent) {
  Update(image, [=](double value) { return value <= 0 ? 0 : std::pow(value, exponent); });
}

void RestoreBackground(cv::Mat1d image, const cv::Mat1d& before) {
  constexpr double kBackground = 0.01;
  Update(
      image, [](double value, double was) { return was > kBackground ? value : 0; }, before);
}

void ApplySign(cv::Mat1d magnitude, const cv::Mat1d& sense) {
  const auto withSign = [](double value, double sign) {
    return sign > 0 ? value : (sign < 0 ? -value : 0);
  };
  Update(magnitude, withSign, sense);
  // A NaN sense fails both comparisons and already gave 0; this catches NaN magnitudes.
  ZeroNaNs(magnitude);
}

bool IsRoundingNoise(double value, double peak) {
  constexpr double kRelativeNoise = 1e-10;
  // The comparison includes equality so that 0 counts as noise even where the peak is 0.
  return std::abs(value) <= kRelativeNoise * peak;
}

void BoxFilter(cv::Mat1d image, int boxPasses, int boxSize) {
  constexpr int kMaxPasses = 10000;
  constexpr int kMaxSize = 8192;
  if (boxPasses <= 0) return;
  AtMost("boxPasses", boxPasses, kMaxPasses);
  InRange("boxSize", boxSize, 1, kMaxSize);
  ZeroNaNs(image);  // the running sums would carry one to the image's far corner
  // Taken before the passes, since averaging lowers the peak and with it the noise threshold.
  const double peak = Extremes(image).LargerMagnitude();
  for (int pass = 0; pass < boxPasses; ++pass) cv::blur(image, image, {boxSize, boxSize});
  // The running sums leave rounding noise where a window holds only zeros, and a sign taken from it
  // would be random.
  Update(image, [=](double value) { return IsRoundingNoise(value, peak) ? 0 : value; });
}

cv::Mat1b StretchedToGrey(cv::Mat1d image, Limits greys) {
  Stretch(image, greys);
  return ToGrey(image);
}

cv::Mat1b WindowedToGrey(cv::Mat1d image, Limits window) {
  Clamp(image, window);
  // A window of 0.2 to 0.7 puts 0.45 at 127.5.
  Update(image, [=](double value) { return (value - window.lower) * 255 / window.Width(); });
  return ToGrey(image);
}

cv::Mat1b SignedToGrey(cv::Mat1d image, double reach) {
  constexpr double kBelow = kNoFlowGrey - 1;
  constexpr double kAbove = kNoFlowGrey;
  // A reach below 1 would put the two greys of a lone sign in reverse order.
  const double loneReach = std::max(1.0, reach);
  Limits range = Extremes(image);
  // With both signs, a reach of 128 gives greys 0 to 255 and a reach of 64 gives 64 to 191.
  Limits greys{kAbove - reach, kBelow + reach};
  if (range.upper <= 0) {
    greys = {kAbove - loneReach, kBelow};
  } else if (range.lower >= 0) {
    greys = {kAbove, kBelow + loneReach};
  } else {
    range = {-range.SmallerMagnitude(), range.SmallerMagnitude()};
    Clamp(image, range);
  }
  // A reach made from a zero peak is not finite, and a constant image has no width to stretch.
  if (range.IsFlat() || !std::isfinite(greys.Width())) return {image.size(), kNoFlowGrey};
  return StretchedToGrey(image, greys);
}

}  // namespace qef::slx
