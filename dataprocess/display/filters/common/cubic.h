#pragma once

#include <cmath>
#include <concepts>

namespace qef {

// The slope of a cubic kernel at a distance of 1.
inline constexpr double kCatmullRom = -0.5;
inline constexpr float kOpenCvCubic = -0.75f;

// Keys' cubic convolution kernel: the weight of a sample at that distance.
template <std::floating_point Real>
Real CubicWeight(Real distance, Real slope) {
  const Real d = std::abs(distance);
  if (d <= 1) return ((slope + 2) * d - (slope + 3)) * d * d + 1;
  return d < 2 ? ((slope * d - 5 * slope) * d + 8 * slope) * d - 4 * slope : 0;
}

}  // namespace qef
