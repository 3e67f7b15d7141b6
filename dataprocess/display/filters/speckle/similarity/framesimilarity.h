#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The cosine of the angle between two packed frames of one size, leaving out the pixels that are
// nearly black in both. NaN if nothing is left of either frame.
double FrameSimilarity(const cv::Mat1b& a, const cv::Mat1b& b);

}  // namespace qef
