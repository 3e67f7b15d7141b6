#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qef {

// How many pixels have each grey.
using GreyHistogram = std::array<int, 256>;

GreyHistogram CountGreys(const cv::Mat1b& image);

}  // namespace qef
