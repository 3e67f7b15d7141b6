#pragma once

#include <span>

#include "qef/slxmeasure.h"
#include "slxmeasure/area.h"

namespace qef {

// Measures the vessels that the line crosses, with one sample for each point of the profile.
// Returns (sample, width) of every peak.
Points CalVessMeasureResults(const cv::Mat1b& image, cv::Point2d from, cv::Point2d to,
                             double pixelSize, VessMeasureResult& result,
                             std::span<VessProfilePoint> profile);

}  // namespace qef
