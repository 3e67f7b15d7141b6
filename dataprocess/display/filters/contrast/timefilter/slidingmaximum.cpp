#include "contrast/timefilter/slidingmaximum.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/hotkernel.h"

namespace qef {
namespace {

// What the block of slots costs besides its pixels: the allocator's bookkeeping and the rounding of
// a large block to whole pages.
constexpr double kBlockOverheadBytes = 8192;

// Rows of fewer bytes take a loop of their own width, whose running maxima stay in registers: a
// loop of a width known only at run time would cost several times their few bytes, and a window
// may hold a billion of them.
constexpr std::size_t kNarrowRow = 16;

// Untyped, because with three typed images the call would resolve to std::max with a comparator.
void Maximum(const cv::Mat& a, const cv::Mat& b, cv::Mat& out) { cv::max(a, b, out); }

// Rows 1 .. count - 2 each become the maximum of themselves and every row below them.
template <std::size_t kWidth>
void RunningMaximaUpwardsNarrow(std::uint8_t* rows, std::size_t count) noexcept {
  std::array<std::uint8_t, kWidth> maximum{};
  std::copy_n(rows + (count - 1) * kWidth, kWidth, maximum.begin());
  for (std::size_t i = count - 2; i > 0; --i) {
    std::uint8_t* row = rows + i * kWidth;
    for (std::size_t x = 0; x < kWidth; ++x) {
      maximum[x] = row[x] > maximum[x] ? row[x] : maximum[x];
      row[x] = maximum[x];
    }
  }
}

using NarrowLoop = void (*)(std::uint8_t* rows, std::size_t count) noexcept;

template <std::size_t... kWidthsLess1>
constexpr std::array<NarrowLoop, sizeof...(kWidthsLess1)> NarrowLoops(
    std::index_sequence<kWidthsLess1...> /*widths*/) {
  return {&RunningMaximaUpwardsNarrow<kWidthsLess1 + 1>...};
}

QEF_HOT_KERNEL void RunningMaximaUpwardsWide(std::uint8_t* rows, std::size_t count,
                                             std::size_t width) noexcept {
  for (std::size_t i = count - 1; i > 1; --i) {
    std::uint8_t* __restrict row = rows + (i - 1) * width;
    const std::uint8_t* __restrict below = row + width;
    for (std::size_t x = 0; x < width; ++x) row[x] = below[x] > row[x] ? below[x] : row[x];
  }
}

void RunningMaximaUpwards(std::uint8_t* rows, std::size_t count, std::size_t width) {
  static constexpr auto kNarrowLoops = NarrowLoops(std::make_index_sequence<kNarrowRow - 1>());
  if (count < 3) return;
  if (width < kNarrowRow) {
    kNarrowLoops[width - 1](rows, count);
  } else {
    RunningMaximaUpwardsWide(rows, count, width);
  }
}

}  // namespace

double SlidingMaximum::LongestWithin(double bytes, double framePixels) {
  return std::floor((bytes - kBlockOverheadBytes) / framePixels);
}

void SlidingMaximum::Push(const cv::Mat1b& frame, cv::Mat1b out) {
  if (m_slots.empty()) {
    m_frameSize = frame.size();
    m_slots.create(m_length, static_cast<int>(frame.total()));
  }
  m_headMaximum.create(frame.size());
  cv::Mat1b slot = Slot(m_position);
  frame.copyTo(slot);
  Maximum(frame, m_position == 0 ? frame : m_headMaximum, m_headMaximum);
  ++m_position;
  if (m_position > m_filled) m_filled = m_position;
  Maximum(m_headMaximum, m_position < m_filled ? Slot(m_position) : m_headMaximum, out);
  if (m_position == m_length) CloseBlock();
}

cv::Mat1b SlidingMaximum::Slot(int index) {
  return {m_frameSize.height, m_frameSize.width, m_slots[index]};
}

// The first slot is never read: by the next frame it has left the window.
void SlidingMaximum::CloseBlock() {
  RunningMaximaUpwards(m_slots.data, m_slots.rows, m_slots.cols);
  m_position = 0;
}

}  // namespace qef
