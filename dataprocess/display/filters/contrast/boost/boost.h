#pragma once

#include <opencv2/core.hpp>

#include "qef/contrast.h"

namespace qef {

// Refuses a value that the chosen mode reads and cannot use: one that is not finite, or a box
// beyond its limits.
void CheckBoostParams(const CbiBoostParams& params);

// All three frames have one size. `intensity` is thresholded in place.
void CbiBoostFilterFrame(cv::Mat1f intensity, const cv::Mat1b& image, cv::Mat1b out,
                         const CbiBoostParams& params);

}  // namespace qef
