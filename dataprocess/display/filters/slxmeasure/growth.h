// Dilation of a binary region by a chain of disks, in one pass whatever their number.
#pragma once

#include <cstdint>

#include <opencv2/core.hpp>

namespace qef {

// `count` disks of one diameter, then one of another (none when it is 0).
struct DiskChain {
  std::int64_t count = 0;
  int diameter = 0;
  int last = 0;
};

// The region dilated in turn, with cv::dilate's default border, by each ellipse of the chain
// (cv::getStructuringElement, anchored at its centre), pixel for pixel. The work grows with the
// pixels, and with the disks only until they could reach across the image.
cv::Mat1b DilateByDisks(const cv::Mat1b& region, const DiskChain& disks);

}  // namespace qef
