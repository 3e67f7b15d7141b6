// Kernels of the lateral smoothing that narrow along the row.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// Falls from 1 at `offset` to `alpha` one width beyond the inflection; places are shares of the
// row.
struct CorrectionCurve {
  bool on = false;
  int order = 4;
  float offset = 0;
  float inflection = 0;
  float alpha = 0;
};

// For SmoothRows. Where the curves' product is c, a tap at distance d weighs c^d as much as before.
cv::Mat1f BuildLateralTaps(int columns, int centreWeight, int reach, const CorrectionCurve& depth,
                           const CorrectionCurve& focus);

}  // namespace qef
