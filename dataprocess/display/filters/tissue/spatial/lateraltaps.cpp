/*
 * Builds a table with one vertical kernel per image column. Each correction curve yields a factor
 * per column, the factors of both curves are multiplied, and each product decides how much weight
 * the outer taps of its column keep. A curve that is off yields ones and so leaves the other
 * unchanged.
 */
#include "tissue/spatial/lateraltaps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace qef {
namespace {

constexpr double kLeastFall = 0.05;
constexpr double kLeastScale = 1e-6;

std::vector<float> BuildCorrectionCurve(const CorrectionCurve& curve, int columns) {
  std::vector<float> values(columns, 1.0f);
  const auto order = static_cast<float>(curve.order);
  const float scale = (1 - 1 / std::pow(1 / curve.inflection + 1, order)) / (1 - curve.alpha);
  // The curve stays flat where its formula would divide by almost nothing: alpha near 1 makes the
  // scale huge or infinite, and order 0 makes it 0.
  if (!curve.on || std::abs(1 - curve.alpha) < kLeastFall || std::abs(scale) < kLeastScale)
    return values;

  // A single column would otherwise divide by 0.
  const float step = 1 / static_cast<float>(std::max(columns - 1, 1));
  for (int x = 0; x < columns; ++x) {
    const float power =
        std::pow((static_cast<float>(x) * step - curve.offset) / curve.inflection, order);
    // With order 4, offset 0, inflection 0.5 and alpha 0.65 the scale is 2.82, and the values run
    // from 1 at the start through 0.82 in the middle to 0.67 at the end of the row.
    values[x] = static_cast<float>((1 / (power + 1.0) + (scale - 1.0)) / scale);
  }
  return values;
}

// A correction that is not positive has narrowed the kernel to nothing.
void FillKernel(float correction, int centreWeight, cv::Mat1f kernel) {
  const int reach = kernel.rows / 2;
  // The negated test catches NaN as well. The outer taps are not written here and rely on the
  // matrix having been created with zeros.
  if (!(correction > 0) || std::isinf(correction)) {
    kernel(reach) = 1;
    return;
  }
  const float total = static_cast<float>(centreWeight) + static_cast<float>(2 * reach);
  float sum = 0;
  for (int tap = 0; tap < kernel.rows; ++tap) {
    const float base = (tap == reach ? static_cast<float>(centreWeight) : 1.0f) / total;
    // The extra 1 in the exponent is a common factor that the division by the sum cancels.
    // Correction 0.5, centre weight 6 and reach 1 give 0.375 and twice 0.031, which become 0.857
    // and twice 0.071.
    kernel(tap) = base * std::pow(correction, static_cast<float>(std::abs(tap - reach) + 1));
    sum += kernel(tap);
  }
  for (float& tap : kernel) tap /= sum;
}

}  // namespace

cv::Mat1f BuildLateralTaps(int columns, int centreWeight, int reach, const CorrectionCurve& depth,
                           const CorrectionCurve& focus) {
  std::vector<float> corrections = BuildCorrectionCurve(depth, columns);
  std::ranges::transform(corrections, BuildCorrectionCurve(focus, columns), corrections.begin(),
                         std::multiplies());
  // Needs at least one column; FilterFrame skips empty frames before it asks for taps.
  const float largest = *std::ranges::max_element(corrections);
  cv::Mat1f taps = cv::Mat1f::zeros(2 * reach + 1, columns);
  // A column of the matrix is a view, so the kernel is written straight into the table.
  for (int x = 0; x < columns; ++x) FillKernel(corrections[x] * largest, centreWeight, taps.col(x));
  return taps;
}

}  // namespace qef
