#include "contrast/timefilter/slidingmaximum.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/hotkernel.h"

namespace qef {
namespace {

// What the block of slots costs besides its pixels: the allocator's bookkeeping and the rounding of
// a large block to whole pages.
constexpr double kBlockOverheadBytes = 8192;

// Untyped, because with three typed images the call would resolve to std::max with a comparator.
void Maximum(const cv::Mat& a, const cv::Mat& b, cv::Mat& out) { cv::max(a, b, out); }

// Rows 1 .. count - 2 each become the maximum of themselves and every row below them.
QEF_HOT_KERNEL void RunningMaximaUpwards(std::uint8_t* rows, std::size_t count,
                                         std::size_t width) noexcept {
  if (count < 3) return;
  // Frames of one pixel, of which a window may hold a billion: the running maximum stays in a
  // register, where a row loop would cost several times its byte.
  if (width == 1) {
    std::uint8_t maximum = rows[count - 1];
    for (std::size_t i = count - 2; i > 0; --i) {
      maximum = rows[i] > maximum ? rows[i] : maximum;
      rows[i] = maximum;
    }
    return;
  }
  for (std::size_t i = count - 1; i > 1; --i) {
    std::uint8_t* __restrict row = rows + (i - 1) * width;
    const std::uint8_t* __restrict below = row + width;
    for (std::size_t x = 0; x < width; ++x) row[x] = below[x] > row[x] ? below[x] : row[x];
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
