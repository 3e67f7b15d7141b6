#pragma once

#include <opencv2/core.hpp>

namespace qef {

// Each pixel's maximum over the last frames of a stream, at an average cost that does not depend on
// their number. The stream is cut into blocks as long as the window, so that a window is a tail of
// the last block and the head of the current one (van Herk, Gil and Werman).
class SlidingMaximum {
 public:
  explicit SlidingMaximum(int length) : m_length(length) {}

  // The longest window of frames of `framePixels` each that takes at most `bytes` of memory.
  static double LongestWithin(double bytes, double framePixels);

  // All frames have one size.
  void Push(const cv::Mat1b& frame, cv::Mat1b out);

 private:
  cv::Mat1b Slot(int index);
  void CloseBlock();

  int m_length;
  int m_position = 0;  // in the current block
  int m_filled = 0;    // slots that hold a frame: all of them after the first block

  // A row a slot, each a frame. Before the position, the current block's frames; from it on, the
  // maxima of the last block from each of its frames to its end. The block is taken whole with the
  // first frame, so that a slot costs its pixels and nothing more; the system backs its pages as
  // the first block writes them.
  cv::Mat1b m_slots;
  cv::Size m_frameSize;
  cv::Mat1b m_headMaximum;
};

}  // namespace qef
