// Contrast stretching within the blocks that are bright enough to show structure.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// With m1 and m2 the means of k and k^2 over a block, where k = grey + 1, its three statistics are
// m1 / 2, (m2 + (m1 - 1)^2) / 2 and (m2 - (m1 - 1)^2) / 2.
struct BlockThresholds {
  double mean;
  double variance;
  double correlation;
};

// mean + amplitude * (1 / (exp((mean - grey) / stretch) + 1) - 1 / 2), around a window's mean.
struct SCurve {
  static constexpr int kMaxWindow = 2900;  // whose sum still fits an int

  int window;
  double amplitude;
  double stretch;
};

// A 9 x 9 Gaussian of sigma 1, with black beyond the frame.
void SmoothForBlocks(const cv::Mat1b& src, cv::Mat1f& smoothed);

// 255 for each block above all three thresholds. The last of a row or column ends at the frame's
// edge.
void FlagBlocks(const cv::Mat1f& smoothed, int blockSize, BlockThresholds thresholds,
                cv::Mat1b& blocks);

// Clears the inner blocks that touch no other.
void DropLoneBlocks(cv::Mat1b& blocks);

// The sum of the window whose top-left corner is each pixel.
void SumWindows(const cv::Mat1b& src, int window, cv::Mat1i& sums);

// In place. Very dark pixels stay as they are, and bright ones are never darkened.
void StretchBlocks(const cv::Mat1b& blocks, int blockSize, const cv::Mat1i& windowSums,
                   SCurve curve, cv::Mat1b frame);

}  // namespace qef
