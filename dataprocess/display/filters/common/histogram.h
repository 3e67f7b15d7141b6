#pragma once

#include <array>

#include <opencv2/core.hpp>

namespace qef {

// How many pixels have each grey.
using GreyHistogram = std::array<int, 256>;

GreyHistogram CountGreys(const cv::Mat1b& image);

// For each level, the variance between the greys up to it and those above, but for a constant
// factor; 0 where a class is empty. Otsu's threshold is the level at which it peaks.
std::array<double, 256> BetweenClassVariances(const GreyHistogram& counts);

}  // namespace qef
