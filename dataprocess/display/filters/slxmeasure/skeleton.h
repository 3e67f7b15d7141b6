#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The mean over the branches of the vessels' skeleton of arc / chord, or of chord / arc. NaN
// without a branch; a closed loop has no chord and is none.
double skeletonMeanCurvature(const cv::Mat1b& image, bool arcOverChord);

}  // namespace qef
