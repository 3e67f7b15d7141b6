#pragma once

#include <functional>

#include <opencv2/core.hpp>

namespace qef {

using SimplexPoint = cv::Vec<double, 10>;

struct SimplexVertex {
  SimplexPoint point;
  double value = 0;
};

// May be infinite, but never NaN.
using SimplexObjective = std::function<double(const SimplexPoint&)>;

// The best vertex of a Nelder-Mead search from `start`. The search ends when the simplex has shrunk
// to one unit and its values agree, or after about 2000 evaluations.
SimplexVertex nelderMeadMinimize(const SimplexObjective& objective, const SimplexPoint& start);

}  // namespace qef
