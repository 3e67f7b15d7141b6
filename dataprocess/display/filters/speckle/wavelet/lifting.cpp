#include "speckle/wavelet/lifting.h"

#include "common/hotkernel.h"
#include "speckle/wavelet/fixedpoint.h"

namespace qef::wavelet {
namespace {

enum Direction : int { kForward = 1, kInverse = -1 };

// An odd sample becomes its distance from the mean of the even ones beside it.
template <Direction kDirection>
QEF_HOT_KERNEL void Predict(Fixed* __restrict odd, const Fixed* before, const Fixed* after,
                            int count) noexcept {
  for (int i = 0; i < count; ++i) odd[i] = Wrap(odd[i] - kDirection * Mean(before[i], after[i]));
}

// An even sample takes a quarter of the details beside it, which keeps the local mean.
template <Direction kDirection>
QEF_HOT_KERNEL void Update(Fixed* __restrict even, const Fixed* before, const Fixed* after,
                           int count) noexcept {
  for (int i = 0; i < count; ++i) {
    even[i] = Wrap(even[i] + kDirection * (Mean(before[i], after[i]) >> 1));
  }
}

QEF_HOT_KERNEL void Split(const Fixed* row, int half, Fixed* __restrict halves) noexcept {
  for (std::ptrdiff_t i = 0; i < half; ++i) {
    halves[i] = row[2 * i];
    halves[half + i] = row[2 * i + 1];
  }
}

QEF_HOT_KERNEL void Interleave(const Fixed* halves, int half, Fixed* __restrict row) noexcept {
  for (std::ptrdiff_t i = 0; i < half; ++i) {
    row[2 * i] = halves[i];
    row[2 * i + 1] = halves[half + i];
  }
}

// The steps below work on split samples: the even ones first, then the odd ones. The last odd
// sample is predicted from its one neighbour, and the first even sample is never updated.

template <Direction kDirection>
void LiftRow(Fixed* even, int half) {
  Fixed* odd = even + half;
  const int last = half - 1;
  if (kDirection == kInverse) Update<kInverse>(even + 1, odd, odd + 1, last);
  Predict<kDirection>(odd, even, even + 1, last);
  odd[last] = Wrap(odd[last] - kDirection * even[last]);
  if (kDirection == kForward) Update<kForward>(even + 1, odd, odd + 1, last);
}

template <Direction kDirection>
void LiftColumns(cv::Mat1s split) {
  const int half = split.rows / 2;
  const auto update = [&] {
    for (int y = 1; y < half; ++y) {
      Update<kDirection>(split[y], split[half + y - 1], split[half + y], split.cols);
    }
  };
  if (kDirection == kInverse) update();
  for (int y = 0; y < half; ++y) {
    Predict<kDirection>(split[half + y], split[y], split[std::min(y + 1, half - 1)], split.cols);
  }
  if (kDirection == kForward) update();
}

int SplitPosition(int y, int rows) { return y / 2 + (y % 2) * (rows / 2); }

}  // namespace

void ForwardTransform(cv::Mat1s region, cv::Mat1s scratch) {
  cv::Mat1s split(region.rows, region.cols, scratch[0]);
  for (int y = 0; y < region.rows; ++y) {
    Fixed* halves = split[SplitPosition(y, region.rows)];
    Split(region[y], region.cols / 2, halves);
    LiftRow<kForward>(halves, region.cols / 2);
  }
  LiftColumns<kForward>(split);
  split.copyTo(region);
}

void InverseTransform(cv::Mat1s region, cv::Mat1s scratch) {
  cv::Mat1s split(region.rows, region.cols, scratch[0]);
  region.copyTo(split);
  LiftColumns<kInverse>(split);
  for (int y = 0; y < region.rows; ++y) {
    Fixed* halves = split[SplitPosition(y, region.rows)];
    LiftRow<kInverse>(halves, region.cols / 2);
    Interleave(halves, region.cols / 2, region[y]);
  }
}

}  // namespace qef::wavelet
