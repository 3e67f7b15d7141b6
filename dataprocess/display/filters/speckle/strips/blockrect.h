#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qef {

// A vertical strip of a frame: a centre, and columns on both sides that are filtered along with it
// and then thrown away, so that no seam shows.
struct BlockRect {
  cv::Range CentreInFrame() const { return {start, start + width}; }
  cv::Range CentreInStrip() const { return {leftOverlap, leftOverlap + width}; }
  cv::Range WithOverlaps() const { return {start - leftOverlap, start + width + rightOverlap}; }

  bool operator==(const BlockRect&) const = default;

  int start;  // the centre's first column
  int width;  // of the centre
  int leftOverlap;
  int rightOverlap;
};

// Cuts `columns` into at most `count` strips. Their width is the even share raised to the next
// higher multiple of `widthStep`, so the last strip is narrower, and a narrow frame gives fewer.
// Overlaps end at the frame's edges.
std::vector<BlockRect> CutStrips(int columns, int count, int overlap, int widthStep);

}  // namespace qef
