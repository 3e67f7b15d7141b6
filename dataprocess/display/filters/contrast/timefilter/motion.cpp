/*
 * Combines motions and applies them to images. UndoMotion yields a bounded transform, which Warp
 * can then apply; both keep the order (row, column), and Warp alone translates it to OpenCV's (x,
 * y).
 */
#include "contrast/timefilter/motion.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include <opencv2/imgproc.hpp>

namespace qef {

bool IsFinite(const cv::Matx33f& motion) {
  return std::all_of(std::begin(motion.val), std::end(motion.val),
                     [](float element) { return std::isfinite(element); });
}

cv::Matx33f UndoMotion(const cv::Matx33f& transform, const cv::Matx33f& motion,
                       const MotionTolerances& tolerances) {
  cv::Matx33f inverse;
  // cv::invert returns 0 for a singular matrix. The product below is then meaningless and is
  // dropped.
  const bool invertible = IsFinite(motion) && cv::invert(motion, inverse, cv::DECOMP_LU) != 0;
  cv::Matx33f result = transform * inverse;
  if (!invertible || !IsFinite(result)) return transform;

  const auto [scale, shear, shift] = tolerances;
  const cv::Matx23f reach(scale, shear, shift, shear, scale, shift);
  const cv::Matx23f identity = cv::Matx23f::eye();
  // Clamps the first six elements, the top two rows; the bottom row stays. With a scale tolerance
  // of 0.1, a diagonal element of 1.25 becomes 1.1.
  for (int i = 0; i < cv::Matx23f::channels; ++i) {
    const float raised = std::max(result.val[i], identity.val[i] - reach.val[i]);
    result.val[i] = std::min(raised, identity.val[i] + reach.val[i]);
  }
  return result;
}

void Warp(const cv::Mat& image, const cv::Matx33f& motion, cv::Mat& warped) {
  // Both rows and columns are swapped, as x is the column and y the row.
  const cv::Matx23f onXy(motion(1, 1), motion(1, 0), motion(1, 2),  //
                         motion(0, 1), motion(0, 0), motion(0, 2));
  cv::warpAffine(image, warped, onXy, image.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, 0);
}

}  // namespace qef
