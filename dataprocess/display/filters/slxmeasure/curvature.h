#pragma once

#include <optional>

#include "slxmeasure/area.h"

namespace qef {

struct TracedVessel {
  Points path;
  double tortuosity;
};

// From the last of two or more points to the first. Nothing when these coincide, or when the part
// of the image that is searched has no vessel or nothing else.
std::optional<TracedVessel> CalSLXCurvature(const cv::Mat1b& image, const Points& points);

}  // namespace qef
