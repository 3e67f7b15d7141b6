#include "slxmeasure/boxcounting.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qef {
namespace {

// Set where any of 2 x 2 pixels is.
cv::Mat1b MergeBoxes(const cv::Mat1b& boxes) {
  const int pairs = boxes.cols / 2;
  cv::Mat1b merged(boxes.rows - boxes.rows / 2, boxes.cols - pairs);
  for (int y = 0; y < merged.rows; ++y) {
    const std::uint8_t* upper = boxes[2 * y];
    const std::uint8_t* lower = boxes[std::min(2 * y + 1, boxes.rows - 1)];
    std::uint8_t* row = merged[y];
    for (int x = 0; x < pairs; ++x) {
      row[x] = upper[2 * x] | upper[2 * x + 1] | lower[2 * x] | lower[2 * x + 1];
    }
    if (pairs < merged.cols) row[pairs] = upper[2 * pairs] | lower[2 * pairs];
  }
  return merged;
}

// The least-squares slope of values that lie one apart.
double FitLineLeastSquares(const std::vector<double>& values) {
  double offset = -0.5 * static_cast<double>(values.size() - 1);
  double covariance = 0;
  double variance = 0;
  for (const double value : values) {
    covariance += offset * value;
    variance += offset * offset;
    ++offset;
  }
  return variance > 0 ? covariance / variance : 0;
}

}  // namespace

double BoxCountingDimension(const cv::Mat1b& binary) {
  if (binary.empty() || cv::countNonZero(binary) == 0) return 0;
  std::vector<double> logCounts(
      std::bit_width(static_cast<unsigned>(std::max(binary.rows, binary.cols))));
  cv::Mat1b boxes = binary;
  for (double& logCount : logCounts) {
    boxes = MergeBoxes(boxes);
    logCount = std::log2(cv::countNonZero(boxes));
  }
  // From the largest boxes to the smallest, log2(1 / size) rises by one at each.
  std::ranges::reverse(logCounts);
  return FitLineLeastSquares(logCounts);
}

}  // namespace qef
