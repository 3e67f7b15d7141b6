#include "slxmeasure/shell.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kLargestDisk = 50;  // pixels across

void Grow(cv::Mat1b& region, double thickness) {
  // This much covers the image from any pixel, and could take for ever disk by disk.
  if (thickness >= 2.0 * region.cols + 2.0 * region.rows + kLargestDisk) {
    if (cv::countNonZero(region) > 0) region = 255;
    return;
  }
  for (double left = std::trunc(2 * thickness); left >= 1; left -= kLargestDisk) {
    const int diameter = TruncateTo<int>(std::min(left, kLargestDisk));
    cv::dilate(region, region, cv::getStructuringElement(cv::MORPH_ELLIPSE, {diameter, diameter}));
  }
}

}  // namespace

Outline GrowOutline(const Outline& outline, cv::Size size, double thickness) {
  cv::Mat1b region = Filled(outline, size);
  Grow(region, thickness);
  const std::vector<Outline> outlines = OuterOutlines(region);
  return outlines.empty() ? Outline() : outlines.front();
}

std::vector<double> AsSharesOf(cv::Size size, const Outline& outline) {
  std::vector<double> shares;
  for (const cv::Point2d point : outline) {
    shares.push_back(point.x / size.width);
    shares.push_back(point.y / size.height);
  }
  return shares;
}

}  // namespace qef
