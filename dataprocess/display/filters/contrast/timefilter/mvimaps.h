// The two ways to reshape a frame's greys in place before it is accumulated.
#pragma once

#include <opencv2/core.hpp>

#include "qef/contrast.h"

namespace qef {

// The grey-level curve, stretched from 0 to the frame's maximum, times the gain.
void MviWeightMap(cv::Mat1b frame, const GrayScaleMviParam& mvi);

struct DetailImages {
  cv::Mat1f greys;
  cv::Mat1f ratios;
};

// Refuses neighbourhoods that MviDetailMap would need and cannot build, and values of its steps
// that are not finite.
void CheckDetailMap(const GrayScaleMviParam& mvi);

// The same with two more steps before the gain: each pixel is weighed by how near it comes to the
// peak around it, and the frame is smoothed.
void MviDetailMap(cv::Mat1b frame, const GrayScaleMviParam& mvi, DetailImages& work);

}  // namespace qef
