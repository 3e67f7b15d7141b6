/*
 * Supplies the image steps of the speckle filter on planes of floats: loading bytes, measuring
 * speckle, a 3 x 3 mean, one diffusion step and a blend back to bytes. Neighbours outside the
 * image repeat its edge, through Offset for rows and GenerateRow for columns. Blur and Diffuse
 * need a destination apart from their inputs, whose neighbouring rows are still read while it is
 * written.
 */
#include "fexmor/kspecklekernels.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fex::kspeckle {
namespace {

// Sets out[x] = valueAt(left, x, right), with the row's ends as their own neighbours.
template <typename ValueAt>
void GenerateRow(float* __restrict out, int width, ValueAt valueAt) {
  // The ends are handled apart, which keeps clamping out of the inner loop. A width of 1 makes all
  // three positions 0; a width of 0 is not allowed.
  const int last = width - 1;
  out[0] = valueAt(0, 0, std::min(1, last));
  for (int x = 1; x < last; ++x) out[x] = valueAt(x - 1, x, x + 1);
  out[last] = valueAt(std::max(last - 1, 0), last, last);
}

}  // namespace

void Plane::Resize(int width, int height) {
  // Widened before the multiplication, so a large image does not overflow int.
  m_values.resize(static_cast<std::size_t>(width) * height);
  m_width = width;
  m_height = height;
}

void Plane::Load(const std::uint8_t* greys, int width, int height) {
  Resize(width, height);
  std::copy_n(greys, m_values.size(), m_values.begin());
}

std::ptrdiff_t Plane::Offset(int y) const {
  // Row -1 maps to row 0 and row m_height to the last one. The height must be at least 1.
  return std::ptrdiff_t{std::clamp(y, 0, m_height - 1)} * m_width;
}

// Pixels a grain apart are independent, and the mean distance between two independent Gaussian
// samples is 2 sigma / sqrt(pi).
float MeasureSpeckle(const Plane& image) {
  constexpr int kGrain = 3;  // pixels
  std::int64_t distances = 0;
  std::int64_t pairs = 0;
  for (int y = kGrain; y < image.Height(); ++y) {
    const float* earlier = image.Row(y - kGrain);
    const float* row = image.Row(y);
    for (int x = 0; x < image.Width(); ++x) {
      // Pairs with a black pixel are left out of both sums, so that empty areas do not lower the
      // estimate.
      const int inScan = earlier[x] * row[x] > 0 ? 1 : 0;
      distances += inScan * static_cast<int>(std::abs(row[x] - earlier[x]));
      pairs += inScan;
    }
  }
  // Happens in an image of three rows or fewer, or one without usable pairs.
  if (pairs == 0) return 0;
  // Inverts the formula above: a mean distance of 20 gives 10 * sqrt(pi), about 17.7 greys.
  return static_cast<float>(static_cast<double>(distances) / pairs / 2 / std::numbers::inv_sqrtpi);
}

void Blur(const Plane& src, Plane& dst) {
  dst.Resize(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    const float *above = src.Row(y - 1), *row = src.Row(y), *below = src.Row(y + 1);
    const auto column = [=](int x) { return above[x] + row[x] + below[x]; };
    GenerateRow(dst.Row(y), src.Width(), [=](int left, int x, int right) {
      return (column(left) + column(x) + column(right)) * (1.0f / 9);
    });
  }
}

void Diffuse(const Plane& src, const Plane& guide, float edgeSlope,
             std::span<const RowWeights> weights, Plane& dst) {
  // Four neighbours with weights up to 1 take at most 0.8 in total, so the pixel keeps a positive
  // share and the result stays within the range of its neighbourhood.
  constexpr float kStep = 0.2f;  // stable up to 0.25
  const float edgePower = edgeSlope * edgeSlope;
  dst.Resize(src.Width(), src.Height());
  for (int y = 0; y < src.Height(); ++y) {
    const float *above = src.Row(y - 1), *row = src.Row(y), *below = src.Row(y + 1);
    const float *guideAbove = guide.Row(y - 1), *guideRow = guide.Row(y),
                *guideBelow = guide.Row(y + 1);
    const RowWeights own = weights[y];
    // Taken from the row above, so both rows use the same weight for their exchange and what one
    // gains the other loses. In row 0 the upper neighbour is the pixel itself and the flow is 0.
    const float up = weights[std::max(y - 1, 0)].down;
    GenerateRow(dst.Row(y), src.Width(), [=](int left, int x, int right) {
      const auto flow = [&](float neighbour, float neighbourInGuide) {
        // A guide slope equal to edgeSlope halves the flow, and one three times as steep cuts it
        // to a tenth. edgeSlope must not be 0, or flat areas would divide 0 by 0.
        const float slope = neighbourInGuide - guideRow[x];
        return (neighbour - row[x]) * edgePower / (edgePower + slope * slope);
      };
      const float across = flow(row[left], guideRow[left]) + flow(row[right], guideRow[right]);
      return row[x] + kStep * (own.across * across + up * flow(above[x], guideAbove[x]) +
                               own.down * flow(below[x], guideBelow[x]));
    });
  }
}

// A share of 0 gives `base`, 1 gives `other`, and a negative share moves away from `other`.
void Blend(const Plane& base, const Plane& other, float share, std::uint8_t* greys) {
  const float* from = base.Row(0);
  const float* to = other.Row(0);
  const std::ptrdiff_t count = std::ptrdiff_t{base.Width()} * base.Height();
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const float halfAbove = from[i] + share * (to[i] - from[i]) + 0.5f;
    // The range is limited before the cast, which then rounds to the nearest grey by dropping the
    // fraction of the value raised by 0.5.
    const float inRange = std::min(255.0f, std::max(0.0f, halfAbove));
    greys[i] = static_cast<std::uint8_t>(static_cast<int>(inRange));
  }
}

}  // namespace fex::kspeckle
