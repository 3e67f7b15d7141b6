// Conversions from floating point that are defined for every value. Those to integers turn NaN
// into 0, and those to 8 bits vectorise.
#pragma once

#include <algorithm>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace qef {

// Truncates towards zero and saturates at the limits of `Integer`.
template <std::integral Integer, std::floating_point Real>
constexpr Integer TruncateTo(Real value) {
  using Limits = std::numeric_limits<Integer>;
  if (value >= static_cast<Real>(Limits::max())) return Limits::max();
  if (value > static_cast<Real>(Limits::min())) return static_cast<Integer>(value);
  return value < 0 ? Limits::min() : 0;
}

// Rounds to the nearest integer, halves away from zero, and saturates.
template <std::integral Integer, std::floating_point Real>
Integer RoundTo(Real value) {
  return TruncateTo<Integer>(std::round(value));
}

// A finite value beyond the range of float, for which a bare cast is undefined, becomes the
// largest float of its sign; NaN and the infinities stay as they are, and every other value
// converts as the cast does.
inline float SaturateToFloat(double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  return static_cast<float>(std::isfinite(value) ? std::clamp(value, -kLargest, kLargest) : value);
}

template <std::floating_point Real>
constexpr Real ClampToGreyRange(Real value) {
  const Real positive = value > 0 ? value : 0;
  return positive < 255 ? positive : 255;
}

template <std::floating_point Real>
constexpr std::uint8_t TruncateToGrey(Real value) {
  return static_cast<std::uint8_t>(static_cast<int>(ClampToGreyRange(value)));
}

// Rounds halves to the even grey, as OpenCV's conversions do.
template <std::floating_point Real>
constexpr std::uint8_t RoundToGrey(Real value) {
  // From here up the type holds whole numbers only, so the addition does the rounding.
  constexpr Real kFirstWhole = 1 / std::numeric_limits<Real>::epsilon();
  const Real rounded = (ClampToGreyRange(value) + kFirstWhole) - kFirstWhole;
  return static_cast<std::uint8_t>(static_cast<int>(rounded));
}

}  // namespace qef
