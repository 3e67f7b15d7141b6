/*
 * Finds quantiles by partial selection instead of a full sort. TopSpeed gathers the positive
 * speeds into its own list, which computeQuantile may then reorder.
 */
#include "slx/numeric/quantile.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>
#include <iterator>

#include "common/saturate.h"

namespace qef::slx {

double computeQuantile(std::vector<double>& values, double q) {
  constexpr double kNoQuantile = -1;
  // NaN must go before the selection, since it has no place in the ordering that std::nth_element
  // relies on.
  std::erase_if(values, [](double value) { return std::isnan(value); });
  if (values.empty()) {
    std::cerr << "Error: Input data is empty.\n";
    return kNoQuantile;
  }
  if (!(q >= 0 && q <= 1)) {
    std::cerr << "Error: Quantile must be between 0 and 1.\n";
    return kNoQuantile;
  }

  const double position = static_cast<double>(values.size() - 1) * q;
  const auto below = values.begin() + static_cast<std::ptrdiff_t>(position);
  std::nth_element(values.begin(), below, values.end());
  const double fraction = position - std::floor(position);
  if (fraction == 0) return *below;
  // The selection leaves nothing smaller behind `below`, so the tail's minimum is the next value
  // in order. A nonzero fraction means the tail isn't empty. For {4, 1, 3, 2} and q = 0.5 the
  // position is 1.5, and 2 and 3 give 2.5.
  const double above = *std::min_element(below + 1, values.end());
  return *below + (above - *below) * fraction;
}

double TopSpeed(const cv::Mat1d& speeds) {
  constexpr double kTopQuantile = 0.98;
  std::vector<double> positive;
  for (int y = 0; y < speeds.rows; ++y) {
    std::copy_if(speeds[y], speeds[y] + speeds.cols, std::back_inserter(positive),
                 [](double speed) { return speed > 0; });
  }
  return TruncateTo<int>(std::ceil(computeQuantile(positive, kTopQuantile)));
}

}  // namespace qef::slx
