#pragma once

#include <array>
#include <cstdint>

namespace qef {

using GrayMap = std::array<std::uint8_t, 256>;

// The grey map that applies a gain to a displayed image in the linear domain. Each grey goes back
// through the display curve to a 12-bit pseudo-logarithmic code (a 5-bit exponent over a 7-bit
// mantissa), on to a linear value, and forward again. Every grey that comes out lies in 2 .. 219.
struct GainCurve {
  explicit GainCurve(double gain = -20.0);

  // Rebuilds grayMap for gainDb.
  void Update();

  static std::uint32_t CodeToLinear(int code);

  // The code of linear * factor, which saturates at 32 bits.
  static int ApplyGain(std::uint32_t linear, double factor);

  double gainDb;
  GrayMap grayMap{};
};

}  // namespace qef
