#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The slope of log(occupied boxes) over log(1 / box size), for a grid anchored at the top left and
// sizes 2, 4, ... up to the first above the image's. 0 for a blank image or a single pixel.
double BoxCountingDimension(const cv::Mat1b& binary);

}  // namespace qef
