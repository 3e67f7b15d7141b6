// The wavelet filter's number format, 16 bits that hold four times the grey, and the ways in and
// out of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <opencv2/core.hpp>

namespace qef::wavelet {

using Fixed = std::int16_t;

inline constexpr int kFixedPerGrey = 4;
inline constexpr int kFixedWhite = 255 * kFixedPerGrey;

// Keeps the low 16 bits. The filter's integer steps wrap; presets are tuned with that in effect.
constexpr Fixed Wrap(std::int64_t value) { return static_cast<Fixed>(value); }

// (a + b) >> 1 without leaving 16 bits, which doubles the lanes of a vectorised loop.
constexpr Fixed Mean(Fixed a, Fixed b) { return static_cast<Fixed>((a & b) + ((a ^ b) >> 1)); }

// Limits to -limit .. limit. Unlike std::clamp it is defined for a negative limit, and returns it.
template <typename T>
constexpr T Clip(T value, T limit) {
  const T lowest = static_cast<T>(-limit);
  const T raised = value < lowest ? lowest : value;
  return raised > limit ? limit : raised;
}

// Rounds halves to even and saturates; NaN gives 0.
inline Fixed RoundToFixed(float value) {
  using Limits = std::numeric_limits<Fixed>;
  constexpr float kRounder = 1.5f / std::numeric_limits<float>::epsilon();  // adding it rounds
  const float inRange =
      std::clamp<float>(std::isnan(value) ? 0 : value, Limits::min(), Limits::max());
  return static_cast<Fixed>(static_cast<int>((inRange + kRounder) - kRounder));
}

// Fills `plane`, which may be larger than `image`: the last column and row are repeated.
void ToFixedPoint(const cv::Mat1b& image, cv::Mat1s plane);

// Each element less the mean of its eight neighbours, within +-limit; 0 in the outer columns.
// `plane` holds greys of 0 .. 255.
void ExtractDetail(const cv::Mat1s& plane, Fixed limit, cv::Mat1s detail);

// The greys of the top left of plane + detail.
void ToGrey(const cv::Mat1s& plane, const cv::Mat1s& detail, cv::Mat1b image);

}  // namespace qef::wavelet
