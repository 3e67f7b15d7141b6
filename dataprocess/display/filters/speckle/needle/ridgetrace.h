// Measurements along the brightest pixels near a line.
#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "speckle/needle/linegeometry.h"

namespace qef {

// Follows the ridge from the line's middle to both ends. The result is an 8-connected chain of two
// or more points inside the image, from left to right.
std::vector<cv::Point> CollectLinePoints(const cv::Mat1b& image, const LineSegment& line);

// The ridge's physical angle in degrees, positive if it rises to the right. A ridge that lies in
// one column has none.
std::optional<float> CalcNeedleAngle(const cv::Mat1b& preprocessed, const LineSegment& line,
                                     float rowSpacing, float colSpacing);

// The mean response around the ridge.
float LineScore(const cv::Mat1b& response, const LineSegment& line);

}  // namespace qef
