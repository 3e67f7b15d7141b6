#pragma once

#include <vector>

#include <opencv2/core.hpp>

namespace qef {

// Where each row of a stretch takes its four source rows from, and their weights. It depends only
// on the two heights, so one table serves every stretch between them.
struct StretchTaps {
  StretchTaps(int sourceRows, int height);

  int sourceRows;
  std::vector<int> firstRow;  // may lie before row 0; the rows past either end repeat the end
  std::vector<float> weights[4];
};

// Resamples the rows of `src` to `height` rows as cv::resize does with INTER_CUBIC, but without
// that function's pass along the rows, which would take most of the shift search's time.
void StretchVertically(const cv::Mat1b& src, int height, cv::Mat1b& dst);
void StretchVertically(const cv::Mat1b& src, const StretchTaps& taps, cv::Mat1b& dst);

}  // namespace qef
