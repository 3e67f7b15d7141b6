#pragma once

#include <opencv2/core.hpp>

namespace qef::slx {

// Resamples with the cubic convolution kernel (a = -0.5), widened against aliasing in a direction
// that shrinks. Borders are mirrored and the overshoot at edges stays. An empty source or size
// gives an empty image.
cv::Mat1d resizeBicubic(const cv::Mat1d& src, cv::Size size);

}  // namespace qef::slx
