/*
 * Resamples an image at positions given for each target pixel, by cubic interpolation over 4 x 4
 * source pixels. Grey images take a fast path with packed integer positions and Q7 taps, and fall
 * back to float coordinates where the packed position is 0; pairs of floats use the coordinates
 * alone. Both weigh rows and columns separately and repeat the source's edge pixels outside it. A
 * target pixel without a usable position keeps its value, so the caller must fill the target
 * beforehand.
 */
#include "speckle/tilt/cubicremap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kProductBits = 14;  // of the product of two Q7 taps
// The bits that a packed pair of phases may use, one phase in each half. As a range check this
// needs kCubicPhases to be a power of two.
constexpr std::int32_t kPhaseBits = (kCubicPhases - 1) << 16 | (kCubicPhases - 1);
constexpr float kNoSource = -1.0f;

// The four neighbours along one axis, and the phase of their taps.
struct Neighbours {
  std::array<int, 4> index;
  int phase;
};

Neighbours NeighboursFrom(std::int64_t first, int phase, int extent) {
  Neighbours neighbours{{}, phase};
  for (int i = 0; i < 4; ++i) {
    // Neighbours beyond an edge repeat the edge pixel: a first index of -1 gives 0, 0, 1, 2. The
    // 64-bit sum cannot overflow near the limits of int.
    neighbours.index[i] = static_cast<int>(std::clamp<std::int64_t>(first + i, 0, extent - 1));
  }
  return neighbours;
}

// `whole` is the coordinate's integer part. One that is not finite has a NaN phase.
std::optional<Neighbours> NeighboursAround(float coordinate, float whole, int extent) {
  const float phase = std::trunc((coordinate - whole) * kCubicPhases);
  // Written as a negated range so that NaN, which fails every comparison, is refused as well.
  if (!(phase >= 0 && phase < kCubicPhases)) return std::nullopt;
  // The four taps begin one pixel before the integer part. It is widened before the subtraction,
  // so the lowest int does not wrap.
  return NeighboursFrom(std::int64_t{TruncateTo<int>(whole)} - 1, static_cast<int>(phase), extent);
}

// Sums each row with the column taps, then weighs the row sums with the row taps. In integers this
// equals the single dot product of InterpolateInside exactly, so the two paths leave no seam near
// the edges.
template <typename Sum, typename Pixel, typename Tap>
Sum Interpolate(const cv::Mat_<Pixel>& src, const Neighbours& rows, const Neighbours& columns,
                const CubicTaps<Tap>& taps) {
  Sum sum{};
  for (int i = 0; i < 4; ++i) {
    const Pixel* row = src[rows.index[i]];
    Sum rowSum{};
    for (int j = 0; j < 4; ++j) rowSum += row[columns.index[j]] * taps[columns.phase][j];
    sum += rowSum * taps[rows.phase][i];
  }
  return sum;
}

// The same sum for a neighbourhood that lies wholly inside the source, as one dot product.
int InterpolateInside(const std::uint8_t* topLeft, std::size_t stride,
                      const std::array<std::int16_t, 16>& taps) {
  std::array<std::uint8_t, 16> pixels;
  for (std::size_t i = 0; i < 4; ++i) std::memcpy(&pixels[4 * i], topLeft + i * stride, 4);
  int sum = 0;
#pragma GCC unroll 1  // left whole, the loop becomes two vector products
  for (std::size_t i = 0; i < 16; ++i) sum += pixels[i] * taps[i];
  return sum;
}

// The 4 x 4 taps of every pair of phases, by row phase and then column phase.
using SquareTaps = std::array<std::array<std::array<std::int16_t, 16>, kCubicPhases>, kCubicPhases>;

SquareTaps OuterProducts(const CubicTaps<std::int16_t>& taps) {
  SquareTaps products;
  for (int y = 0; y < kCubicPhases; ++y) {
    for (int x = 0; x < kCubicPhases; ++x) {
      // Row by row, as InterpolateInside gathers its pixels: entry 6 is row 1, column 2. Two taps
      // of 128, which is 1 in Q7, give 16384, which still fits 16 bits.
      for (int i = 0; i < 16; ++i)
        products[y][x][i] = static_cast<std::int16_t>(taps[y][i / 4] * taps[x][i % 4]);
    }
  }
  return products;
}

// The low half is x and the high half y, so 0x00020003 is x 3, y 2. Positions and phases are
// packed alike.
cv::Point Unpack(std::int32_t packed) { return {packed & 0xFFFF, packed >> 16}; }

std::uint8_t SampleFixedPoint(const cv::Mat1b& src, cv::Point corner, cv::Point phase,
                              const CubicTaps<std::int16_t>& taps, const SquareTaps& squares) {
  // The corner is the first neighbour itself, with no step back by one. It comes from a positive
  // number and cannot be negative, so only the right and bottom edges are tested: of 640 columns,
  // 636 is the last corner inside.
  const bool inside = corner.x + 4 <= src.cols && corner.y + 4 <= src.rows;
  const int sum = inside ? InterpolateInside(&src(corner), src.step[0], squares[phase.y][phase.x])
                         : Interpolate<int>(src, NeighboursFrom(corner.y, phase.y, src.rows),
                                            NeighboursFrom(corner.x, phase.x, src.cols), taps);
  // Cubic taps can be negative, so the sum may leave the grey range on either side and is clamped
  // after the shift.
  return static_cast<std::uint8_t>(std::clamp(sum >> kProductBits, 0, 255));
}

void SampleCoordinates(const cv::Mat1b& src, float y, float x, const CubicTaps<float>& taps,
                       std::uint8_t& pixel) {
  // Truncation leaves a negative coordinate a negative fraction, so -0.5 yields no neighbours and
  // the pixel is kept.
  const auto rows = NeighboursAround(y, std::trunc(y), src.rows);
  const auto columns = NeighboursAround(x, std::trunc(x), src.cols);
  if (rows && columns) pixel = TruncateToGrey(Interpolate<float>(src, *rows, *columns, taps));
}

void SampleCoordinates(const cv::Mat2f& src, float y, float x, const CubicTaps<float>& taps,
                       cv::Vec2f& pixel) {
  // Needs its own test: floor turns -1 into a valid position with phase 0, which would sample the
  // edge. Other negative coordinates do so on purpose, as -0.25 becomes -1 and a fraction of 0.75.
  if (y == kNoSource || x == kNoSource) return;
  const auto rows = NeighboursAround(y, std::floor(y), src.rows);
  const auto columns = NeighboursAround(x, std::floor(x), src.cols);
  if (rows && columns) pixel = Interpolate<cv::Vec2f>(src, *rows, *columns, taps);
}

}  // namespace

void RemapGrey(const cv::Mat1b& src, const FixedPointMap& positions,
               const CubicTaps<std::int16_t>& tapsQ7, const CoordinateMap& coordinates,
               const CubicTaps<float>& taps, cv::Mat1b dst) {
  // Built once for each call, so that the pixel loop only looks up the 16 taps of its pair of
  // phases.
  const SquareTaps squares = OuterProducts(tapsQ7);
  for (int y = 0; y < dst.rows; ++y) {
    const std::int32_t* position = positions.position[y];
    const std::int32_t* phase = positions.phase.empty() ? nullptr : positions.phase[y];
    std::uint8_t* out = dst[y];
    for (int x = 0; x < dst.cols; ++x) {
      // Zero means that the float coordinates decide, so a packed position cannot name the corner
      // (0, 0). Negative positions, a missing phase map and phases with bits outside the mask skip
      // the pixel; the mask also keeps the table lookup in range.
      if (position[x] == 0) {
        SampleCoordinates(src, coordinates.y(y, x), coordinates.x(y, x), taps, out[x]);
      } else if (position[x] > 0 && phase != nullptr && (phase[x] & ~kPhaseBits) == 0) {
        out[x] = SampleFixedPoint(src, Unpack(position[x]), Unpack(phase[x]), tapsQ7, squares);
      }
    }
  }
}

void RemapPairs(const cv::Mat2f& src, const CoordinateMap& coordinates,
                const CubicTaps<float>& taps, cv::Mat2f dst) {
  for (int y = 0; y < dst.rows; ++y) {
    for (int x = 0; x < dst.cols; ++x) {
      SampleCoordinates(src, coordinates.y(y, x), coordinates.x(y, x), taps, dst(y, x));
    }
  }
}

}  // namespace qef
