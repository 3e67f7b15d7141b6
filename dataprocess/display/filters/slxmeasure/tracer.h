#pragma once

#include "slxmeasure/area.h"

namespace qef {

// The quickest way from `start` to `target` when speed grows with the distance from the vessels'
// boundary: their centre line. Both points lie in the image, and neither mask is blank.
//
// The path holds a point every half pixel, but not the start. It ends at the target unless it
// leaves the image or stalls first.
Points traceVesselPath(const cv::Mat1b& vessels, const cv::Mat1b& boundary, cv::Point2d target,
                       cv::Point2d start);

}  // namespace qef
