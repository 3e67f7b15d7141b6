/*
 * Reshapes the greys of one frame in place, through a curve fitted to that frame's darkest and
 * brightest pixel. The short way folds curve and gain into one table of 256 greys; the long way
 * works on float images, so that the detail weighting and the smoothing run before the gain and
 * the single rounding to greys. CheckDetailMap has to accept a record before MviDetailMap uses it.
 */
#include "contrast/timefilter/mvimaps.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kGreys = 256;
constexpr double kOff = 1e-6;  // a smaller parameter switches its step off
constexpr double kAgainstZeroDivisor = 1e-6;
constexpr float kMaxDetailRadius = 256;
constexpr float kMaxSmoothSize = 8192;

bool CurveIsOff(const GrayScaleMviParam& mvi) {
  return mvi.expWeight < kOff && mvi.sigmoidGain < kOff;
}

bool OnlyScales(const GrayScaleMviParam& mvi) {
  return CurveIsOff(mvi) && mvi.detailRadius < kOff && mvi.smoothSize < kOff;
}

cv::Mat1f IdentityTable() {
  cv::Mat1f table(1, kGreys);
  for (int grey = 0; grey < kGreys; ++grey) table(grey) = static_cast<float>(grey);
  return table;
}

// The curve rises, so its extremes over the frame lie at the frame's own.
cv::Mat1f CurveTable(const cv::Mat1b& frame, const GrayScaleMviParam& mvi) {
  double darkest = 0;
  double brightest = 0;
  cv::minMaxIdx(frame, &darkest, &brightest);
  // With both curve parameters at 0 and a frame from 50 to 200, the curve gives 0.25 to 1 and the
  // stretch is about 267, so grey 50 goes to 0, 125 to 100 and 200 stays. In a frame of a single
  // grey, every pixel goes to 0, and the small constant keeps the division finite.
  const auto curve = [&](double grey) {
    auto value = static_cast<float>(grey / (brightest + kAgainstZeroDivisor));
    if (mvi.expWeight > 0) value = std::exp(value / mvi.expWeight) - 1;
    if (mvi.sigmoidGain > 0) value = 1 / (1 + std::exp(mvi.sigmoidGain * (0.5f - value)));
    return double{value};
  };
  const double lowest = curve(darkest);
  const double stretch = brightest / (curve(brightest) - lowest + kAgainstZeroDivisor);
  cv::Mat1f table = IdentityTable();
  for (float& grey : table) grey = static_cast<float>((curve(grey) - lowest) * stretch);
  return table;
}

void ScaleToGrey(const cv::Mat1f& values, float gain, cv::Mat1b greys) {
  for (int y = 0; y < values.rows; ++y) {
    std::transform(values[y], values[y] + values.cols, greys[y],
                   [=](float value) { return RoundToGrey(value * gain); });
  }
}

// Each grey over the peak within the radius; 0 where that is 0.
void RatiosToPeaks(const cv::Mat1f& greys, int radius, cv::Mat1f& ratios) {
  // A radius of 3 gives a 5 x 5 ellipse. A radius of 1 gives a single pixel, which is its own
  // peak; 0 would give a negative size, hence the lower limit in CheckDetailMap.
  const cv::Size size(2 * radius - 1, 2 * radius - 1);
  // The ratios image first receives the peaks, which the loop then overwrites pixel by pixel.
  cv::dilate(greys, ratios, cv::getStructuringElement(cv::MORPH_ELLIPSE, size));
  for (int y = 0; y < greys.rows; ++y) {
    std::transform(greys[y], greys[y] + greys.cols, ratios[y], ratios[y],
                   [](float grey, float peak) { return peak != 0 ? grey / peak : 0; });
  }
}

// A negative weight has no fractional power; its magnitude's stands in.
void WeighByRatios(cv::Mat1f greys, const cv::Mat1f& ratios, const GrayScaleMviParam& mvi) {
  double lowest = 0;
  double highest = 0;
  cv::minMaxIdx(ratios, &lowest, &highest);
  // The highest ratio gets detailTop, the lowest detailTop less detailSpan. For ratios from 0.5 to
  // 1, a span of 0.8 and a top of 1.2, the slope is 1.6 and a ratio of 0.75 weighs 0.8. Where all
  // ratios are equal, all weigh detailTop.
  const double slope = highest > lowest ? mvi.detailSpan / (highest - lowest) : 0;
  const bool wholePower = mvi.detailPower == std::trunc(mvi.detailPower);
  const auto weigh = [&](float grey, float ratio) {
    // Black stays black. Without this, a weight of 0 under a negative power would make 0 times
    // infinity, which is NaN.
    if (grey == 0) return grey;
    const auto weight = static_cast<float>(mvi.detailTop - slope * (highest - ratio));
    return grey * std::pow(wholePower ? weight : std::abs(weight), mvi.detailPower);
  };
  for (int y = 0; y < greys.rows; ++y) {
    std::transform(greys[y], greys[y] + greys.cols, ratios[y], greys[y], weigh);
  }
}

}  // namespace

void MviWeightMap(cv::Mat1b frame, const GrayScaleMviParam& mvi) {
  cv::Mat1b table(1, kGreys);
  // The table must be complete before the look-up overwrites the frame it was fitted to.
  ScaleToGrey(CurveIsOff(mvi) ? IdentityTable() : CurveTable(frame, mvi), mvi.gain, table);
  cv::LUT(frame, table, frame);
}

void CheckDetailMap(const GrayScaleMviParam& mvi) {
  Finite("detailRadius", mvi.detailRadius);
  Finite("smoothSize", mvi.smoothSize);
  // Mirrors the shortcut in MviDetailMap, which then reads none of the values below.
  if (OnlyScales(mvi)) return;
  if (mvi.detailRadius > 0) {
    InRange("detailRadius", mvi.detailRadius, 1, kMaxDetailRadius);
    Finite("detailSpan", mvi.detailSpan);
    Finite("detailPower", mvi.detailPower);
    Finite("detailTop", mvi.detailTop);
  }
  // Sizes are truncated to whole pixels, so one between 0 and 1 would leave an empty
  // neighbourhood.
  if (mvi.smoothSize > 0) InRange("smoothSize", mvi.smoothSize, 1, kMaxSmoothSize);
}

void MviDetailMap(cv::Mat1b frame, const GrayScaleMviParam& mvi, DetailImages& work) {
  if (OnlyScales(mvi)) return MviWeightMap(frame, mvi);
  // The curve's stretch applies here even when its parameters are off, unlike in MviWeightMap,
  // which then keeps the greys as they are.
  cv::LUT(frame, CurveTable(frame, mvi), work.greys);
  if (mvi.detailRadius > 0) {
    RatiosToPeaks(work.greys, TruncateTo<int>(mvi.detailRadius), work.ratios);
    WeighByRatios(work.greys, work.ratios, mvi);
  }
  if (mvi.smoothSize > 0) {
    const int side = TruncateTo<int>(mvi.smoothSize);
    cv::blur(work.greys, work.greys, {side, side}, {-1, -1}, cv::BORDER_REFLECT);
  }
  ScaleToGrey(work.greys, mvi.gain, frame);
}

}  // namespace qef
