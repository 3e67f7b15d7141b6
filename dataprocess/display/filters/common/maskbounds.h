#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The smallest rectangle that holds every non-zero pixel, and an empty one at (0, 0) if there is
// none. It replaces cv::boundingRect of a mask, which in OpenCV 4.6 can leave out the last columns
// of a box that begins in the mask's first columns.
cv::Rect MaskBounds(const cv::Mat1b& mask);

}  // namespace qef
