#pragma once

#include <vector>

#include "slxmeasure/area.h"

namespace qef {

// The outline of the filled outline after it has grown by `thickness` pixels within the image.
Outline GrowOutline(const Outline& outline, cv::Size size, double thickness);

// x / width and y / height of each point in turn.
std::vector<double> AsSharesOf(cv::Size size, const Outline& outline);

}  // namespace qef
