/*
 * Filters 8-bit grey images vertically, a row at a time, with three or five pixels of a column
 * going into each result. The public functions bound the weights or find the centre of the taps,
 * then hand a row kernel to FilterInnerRows, which copies the rows where the kernel would leave
 * the image. The kernels read the neighbouring rows from the input while the output is being
 * written, so the two images must not share pixels.
 */
#include "tissue/spatial/columnsmoothing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

// From here on a larger weight gives the same greys, and up to here a float divides them exactly.
constexpr int kMaxWeight = 2048;

// Integer division that vectorises.
inline int Quotient(int sum, int divisor) {
  // The cast cuts the fraction off, as integer division does. With the weight capped, the sum
  // stays near 255 * 2052 = 523260, which a float holds exactly.
  return static_cast<int>(static_cast<float>(sum) / static_cast<float>(divisor));
}

// In the row functions `row` is the input's, and its neighbours lie multiples of `stride` away.

QEF_HOT_KERNEL void SmoothRow3(const std::uint8_t* row, std::ptrdiff_t stride, int weight,
                               std::uint8_t* out, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const int up = row[x - stride];
    const int down = row[x + stride];
    const int mean = Quotient(row[x] * weight + up + down, weight + 2);
    // With weight 6, grey 100 and neighbours 80 and 90 the mean is 770 / 8, cut to 96; were one
    // neighbour 0, the pixel would stay 100.
    out[x] = std::min(up, down) == 0 ? row[x] : mean;
  }
}

QEF_HOT_KERNEL void SmoothRow5(const std::uint8_t* row, std::ptrdiff_t stride, int weight,
                               std::uint8_t* out, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const int above[] = {row[x - stride], row[x - 2 * stride]};
    const int below[] = {row[x + stride], row[x + 2 * stride]};
    const int mean =
        Quotient(row[x] * weight + above[0] + above[1] + below[0] + below[1], weight + 4);
    // All four neighbours count, so a pixel two rows away from a black area already keeps its
    // grey.
    const int darkest = std::min(std::min(above[0], above[1]), std::min(below[0], below[1]));
    out[x] = darkest == 0 ? row[x] : mean;
  }
}

QEF_HOT_KERNEL void WeighRow(const std::uint8_t* row, std::ptrdiff_t stride,
                             const float* centreTaps, int reach, std::uint8_t* out,
                             std::ptrdiff_t width) noexcept {
  const auto term = [=](std::ptrdiff_t x, int offset) {
    // Steps of `width` lead from one row of taps to the next, so the taps must be continuous in
    // memory and exactly as wide as the image.
    return row[x + offset * stride] * centreTaps[x + offset * width];
  };
  if (reach == 1) {
    for (std::ptrdiff_t x = 0; x < width; ++x)
      out[x] = TruncateToGrey(term(x, 0) + term(x, -1) + term(x, 1));
  } else {
    for (std::ptrdiff_t x = 0; x < width; ++x) {
      out[x] = TruncateToGrey(term(x, -1) + term(x, -2) + term(x, 0) + term(x, 1) + term(x, 2));
    }
  }
}

QEF_HOT_KERNEL void ReduceRow(const std::uint8_t* row, std::ptrdiff_t stride, BlackPointRules rules,
                              std::uint8_t* out, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const int up = row[x - stride];
    const int down = row[x + stride];
    const auto mean = [&](int centre, int weight) {
      // Adding weight / 2 + 1, half the divisor, rounds to the nearest grey instead of down.
      return Quotient(centre * weight + up + down + weight / 2 + 1, weight + 2);
    };
    const int smoothed = mean(row[x], rules.smoothWeight);
    // A negative reduction weight pushes the result away from the centre and can leave the grey
    // range: weight -1, centre 0 and neighbours of 200 give 401, which becomes 255.
    const int lifted = std::clamp(mean(smoothed, rules.reductionWeight), 0, 255);
    // With both weights 2 and a threshold of 80, a 10 between 100 and 120 is smoothed to 60; that
    // is below 80 and both neighbours, so it is lifted to 85.
    out[x] = smoothed < std::min(std::min(up, down), rules.reductionThreshold) ? lifted : smoothed;
  }
}

template <typename FilterRow>
void FilterInnerRows(const cv::Mat1b& in, int reach, cv::Mat1b out, FilterRow filterRow) {
  for (int y = 0; y < in.rows; ++y) {
    // An image with no more than 2 * reach rows is copied whole.
    if (y < reach || y >= in.rows - reach) {
      std::memmove(out[y], in[y], in.cols);
    } else {
      filterRow(in[y], static_cast<std::ptrdiff_t>(in.step), out[y]);
    }
  }
}

}  // namespace

void SmoothColumns(const cv::Mat1b& in, int weight, int reach, cv::Mat1b out) {
  FilterInnerRows(in, reach, out,
                  [&](const std::uint8_t* row, std::ptrdiff_t stride, std::uint8_t* to) {
                    (reach == 1 ? SmoothRow3 : SmoothRow5)(
                        row, stride, std::min(weight, kMaxWeight), to, in.cols);
                  });
}

void SmoothRows(const cv::Mat1b& in, const cv::Mat1f& taps, cv::Mat1b out) {
  const int reach = taps.rows / 2;
  FilterInnerRows(in, reach, out,
                  [&](const std::uint8_t* row, std::ptrdiff_t stride, std::uint8_t* to) {
                    // The kernel gets the middle row of taps and reaches the others by negative
                    // and positive offsets.
                    WeighRow(row, stride, taps[reach], reach, to, in.cols);
                  });
}

void ReduceBlackPoints(const cv::Mat1b& in, BlackPointRules rules, cv::Mat1b out) {
  rules.smoothWeight = std::min(rules.smoothWeight, kMaxWeight);
  rules.reductionWeight = std::clamp(rules.reductionWeight, -kMaxWeight, kMaxWeight);
  FilterInnerRows(in, 1, out,
                  [&](const std::uint8_t* row, std::ptrdiff_t stride, std::uint8_t* to) {
                    ReduceRow(row, stride, rules, to, in.cols);
                  });
}

}  // namespace qef
