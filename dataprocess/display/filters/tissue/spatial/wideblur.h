#pragma once

#include <opencv2/core.hpp>

namespace qef {

// A Gaussian of odd `size` with replicated borders, summed in float and rounded. For dozens of taps
// OpenCV's 8-bit Gaussian has too few bits, and its float one takes twice as long. `blurredRows` is
// a work buffer.
void BlurWidely(const cv::Mat1b& frame, int size, double sigma, cv::Mat1f& blurredRows,
                cv::Mat1b& blurred);

}  // namespace qef
