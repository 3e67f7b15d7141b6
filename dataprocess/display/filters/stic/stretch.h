#pragma once

#include <opencv2/core.hpp>

namespace qef {

// Resamples the rows of `src` to `height` rows as cv::resize does with INTER_CUBIC, but without
// that function's pass along the rows, which would take most of the shift search's time.
void StretchVertically(const cv::Mat1b& src, int height, cv::Mat1b& dst);

}  // namespace qef
