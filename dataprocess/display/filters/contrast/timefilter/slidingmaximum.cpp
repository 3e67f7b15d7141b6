#include "contrast/timefilter/slidingmaximum.h"

namespace qef {
namespace {

// Untyped, because with three typed images the call would resolve to std::max with a comparator.
void Maximum(const cv::Mat& a, const cv::Mat& b, cv::Mat& out) { cv::max(a, b, out); }

}  // namespace

void SlidingMaximum::Push(const cv::Mat1b& frame, cv::Mat1b out) {
  m_headMaximum.create(frame.size());
  if (m_position == m_slots.size()) m_slots.emplace_back(frame.size());

  frame.copyTo(m_slots[m_position]);
  Maximum(frame, m_position == 0 ? frame : m_headMaximum, m_headMaximum);
  ++m_position;
  Maximum(m_headMaximum, m_position < m_slots.size() ? m_slots[m_position] : m_headMaximum, out);
  if (m_position == m_length) CloseBlock();
}

// The first slot is never read: by the next frame it has left the window.
void SlidingMaximum::CloseBlock() {
  for (std::size_t i = m_length - 1; i > 1; --i) {
    Maximum(m_slots[i - 1], m_slots[i], m_slots[i - 1]);
  }
  m_position = 0;
}

}  // namespace qef
