#pragma once

#include <span>

#include "tissue/dynamicrange/blocks.h"
#include "tissue/dynamicrange/columngain.h"

namespace qef {

// A gain against the brightness step at each boundary, measured between the tissue in `sideWidth`
// columns on either side. A boundary too near the frame's edge gets none.
//
// Each side moves by 0.9 of the step, so the correction overshoots and can reverse the step; the
// presets that switch it on are tuned to that.
ColumnGain BuildBandCorrection(const cv::Mat1f& image, std::span<const int> boundaries,
                               int sideWidth, TissueGreys greys, ClassShares shares);

}  // namespace qef
