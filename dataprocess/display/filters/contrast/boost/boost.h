#pragma once

#include <opencv2/core.hpp>

#include "qef/contrast.h"

namespace qef {

// Refuses a box that the chosen mode cannot use.
void CheckBoostParams(const CbiBoostParams& params);

// All three frames have one size. `intensity` is thresholded in place.
void CbiBoostFilterFrame(cv::Mat1f intensity, const cv::Mat1b& image, cv::Mat1b out,
                         const CbiBoostParams& params);

}  // namespace qef
