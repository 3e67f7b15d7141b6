#pragma once

#include <limits>

#include <opencv2/core.hpp>

#include "common/dynarray.h"

namespace qef {

// The work buffer that the estimate keeps between frames.
struct MotionEstimator {
  cv::Mat1f correlation;
};

// What could not be measured is NaN.
struct MotionEstimate {
  float motion = std::numeric_limits<float>::quiet_NaN();      // 0 .. the ceiling
  double distance = std::numeric_limits<double>::quiet_NaN();  // pixels
  float peak = std::numeric_limits<float>::quiet_NaN();        // the best correlation coefficient
};

// The motion level of a frame that is not measured.
inline constexpr float kUnmeasuredMotion = 0.1f;

// Finds a central band of `current` in `previous` by normalised cross-correlation, and turns its
// distance from the centre into the level ceiling * (1 - exp(-distance / 8)). The band spans the
// middle half of the first dimension; in the second it leaves margins of `ratio` times its far end.
// A dark band is not measured, and a band without one best match has no level.
MotionEstimate estimateMotionNcc(MotionEstimator& estimator,
                                 const DynArray<const float, 2>& previous,
                                 const DynArray<const float, 2>& current, float ratio,
                                 float ceiling);

}  // namespace qef
