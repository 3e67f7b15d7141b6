#include "slxmeasure/shell.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"
#include "slxmeasure/growth.h"

namespace qef {
namespace {

constexpr int kLargestDisk = 50;  // pixels across

// Disks of at most 50 pixels across until their diameters add up to twice the thickness.
void Grow(cv::Mat1b& region, double thickness) {
  // This much covers the image from any pixel.
  if (thickness >= 2.0 * region.cols + 2.0 * region.rows + kLargestDisk) {
    if (cv::countNonZero(region) > 0) region = 255;
    return;
  }
  const auto diameters = TruncateTo<std::int64_t>(2 * thickness);
  if (diameters < 1) return;
  if (diameters < kLargestDisk) {
    region = DilateByDisks(region, {1, static_cast<int>(diameters), 0});
    return;
  }
  region = DilateByDisks(
      region, {diameters / kLargestDisk, kLargestDisk, static_cast<int>(diameters % kLargestDisk)});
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
