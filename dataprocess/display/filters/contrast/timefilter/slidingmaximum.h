#pragma once

#include <cstddef>
#include <vector>

#include <opencv2/core.hpp>

namespace qef {

// Each pixel's maximum over the last frames of a stream, at an average cost that does not depend on
// their number. The stream is cut into blocks as long as the window, so that a window is a tail of
// the last block and the head of the current one (van Herk, Gil and Werman).
class SlidingMaximum {
 public:
  explicit SlidingMaximum(int length) : m_length(length) {}

  // All frames have one size.
  void Push(const cv::Mat1b& frame, cv::Mat1b out);

 private:
  void CloseBlock();

  std::size_t m_length;
  std::size_t m_position = 0;  // in the current block

  // Before the position, the current block's frames. From it on, the maxima of the last block from
  // each of its frames to its end. The slots grow with the first block.
  std::vector<cv::Mat1b> m_slots;
  cv::Mat1b m_headMaximum;
};

}  // namespace qef
