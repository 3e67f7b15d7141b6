#pragma once

#include <algorithm>
#include <cstdint>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

namespace qef::test {

// Greys drawn evenly from lowest .. highest.
cv::Mat1b RandomFrame(cv::Size size, std::uint64_t seed, int lowest = 0, int highest = 255);

// A copy whose rows are followed by `gap` pixels of the value `filler`.
cv::Mat WithRowGaps(const cv::Mat& image, int gap, double filler = 0xEE);

// Whether sizes and channels agree and no element differs by more than `tolerance`. NaN matches
// only NaN. A failure names the first pixel that differs.
testing::AssertionResult Matches(const cv::Mat& actual, const cv::Mat& expected,
                                 double tolerance = 0);

// The pixel at (x, y), or the nearest one inside.
template <typename T>
T Replicated(const cv::Mat_<T>& image, int x, int y) {
  return image(std::clamp(y, 0, image.rows - 1), std::clamp(x, 0, image.cols - 1));
}

}  // namespace qef::test
