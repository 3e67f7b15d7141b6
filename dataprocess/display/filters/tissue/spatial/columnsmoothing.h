// Smoothing down the columns. Rows too near the top or the bottom for the kernel are copied.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The mean of a pixel, `weight` times, and the `reach` (1 or 2) pixels above and below it. A pixel
// with a black one among those keeps its grey, which keeps the image's outline sharp.
void SmoothColumns(const cv::Mat1b& in, int weight, int reach, cv::Mat1b out);

// Column x of `taps` is the kernel of column x, from the top; there are 3 or 5 rows.
void SmoothRows(const cv::Mat1b& in, const cv::Mat1f& taps, cv::Mat1b out);

struct BlackPointRules {
  int smoothWeight = 0;
  int reductionWeight = 0;  // not -2
  int reductionThreshold = 0;
};

// The rounded mean with the pixels above and below, and once more for a dark dip between them.
void ReduceBlackPoints(const cv::Mat1b& in, BlackPointRules rules, cv::Mat1b out);

}  // namespace qef
