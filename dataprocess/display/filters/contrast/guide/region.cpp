/*
 * Supplies the steps that turn a thresholded region into a smooth outline, and those that score a
 * grey image against a region. For the outline, holes are filled, the shape is smoothed by a
 * majority vote and its Canny edge is widened. For the score, small parts are cleared and the two
 * images are compared by correlation and squared error.
 */
#include "contrast/guide/region.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "contrast/morphology/morphology.h"

namespace qef {

cv::Mat1b FillHoles(const cv::Mat1b& region) {
  constexpr int kOutside = 1;
  cv::Mat1b marked = region.clone();
  const auto floodFrom = [&](int x, int y) {
    // A 4-connected fill cannot slip through a diagonal step in the region's border. Pixels that
    // an earlier fill has marked are skipped.
    if (marked(y, x) == 0) cv::floodFill(marked, {x, y}, kOutside, nullptr, 0, 0, 4);
  };
  if (region(0, 0) == 0) {
    floodFrom(0, 0);
  } else {
    for (int x = 0; x < region.cols; ++x) {
      floodFrom(x, 0);
      floodFrom(x, region.rows - 1);
    }
    for (int y = 0; y < region.rows; ++y) {
      floodFrom(0, y);
      floodFrom(region.cols - 1, y);
    }
  }
  // Region pixels are still 255 and enclosed background is still 0, so everything but the outside
  // becomes 255.
  cv::compare(marked, kOutside, marked, cv::CMP_NE);
  return marked;
}

// The median of two values is their majority, which a box sum finds at the same cost for any size.
cv::Mat1b MedianOfRegion(const cv::Mat1b& region, int radius) {
  const cv::Size box(2 * radius + 1, 2 * radius + 1);
  cv::Mat counts;
  cv::boxFilter(cv::min(region, 1), counts, CV_32S, box, {-1, -1}, false, cv::BORDER_REPLICATE);
  // With a radius of 1, at least 5 of the 9 pixels must be set.
  const int half = box.area() / 2;
  return counts > half;
}

cv::Mat1b Outline(const cv::Mat1b& binary, int diskRadius) {
  cv::Mat1b outline;
  // With both thresholds at 0, even a step from 0 to 1 is strong enough to be an edge.
  cv::Canny(binary, outline, 0, 0);
  // From this radius on the disk reaches across the whole frame, so further steps would change
  // nothing.
  const int coversTheFrame = binary.cols + binary.rows;
  DilateInPlace(outline, makeDiskStrel(std::min(diskRadius, coversTheFrame)));
  return outline;
}

void ClearBoxesOfSmallParts(cv::Mat1b region, int minArea, RegionTables& tables) {
  const int count = cv::connectedComponentsWithStats(region, tables.labels, tables.statistics,
                                                     tables.centroids, 8, CV_32S);
  for (int label = 1; label < count; ++label) {
    const int* part = tables.statistics.ptr<int>(label);
    if (part[cv::CC_STAT_AREA] >= minArea) continue;
    const cv::Rect box(part[cv::CC_STAT_LEFT], part[cv::CC_STAT_TOP], part[cv::CC_STAT_WIDTH],
                       part[cv::CC_STAT_HEIGHT]);
    // The areas were measured beforehand, so a larger part that loses pixels here is still judged
    // by its original area.
    region(box).setTo(0);
  }
}

GuideScore CompareMeanFree(const cv::Mat1b& image, const cv::Mat1b& region, cv::Mat1b& product) {
  constexpr double kAgainstZeroEnergy = 1e-6;
  constexpr double kPeakPower = 255 * 255;
  const auto sumOfProducts = [&](const cv::Mat1b& a, const cv::Mat1b& b) {
    cv::multiply(a, b, product);
    return cv::sum(product)[0];
  };
  const double energies = sumOfProducts(region, region) * sumOfProducts(image, image);
  const double squaredError = cv::norm(image, region, cv::NORM_L2SQR);
  const double pixels = image.size().area();
  // If either image has no energy, the correlation is 0 / 0.001 = 0. Equal images get an infinite
  // psnr; an mse of 650.25 gives 20.
  return {.ncc = sumOfProducts(image, region) / std::sqrt(energies + kAgainstZeroEnergy),
          .psnr = 10 * std::log10(pixels * kPeakPower / squaredError),
          .mse = squaredError / pixels};
}

}  // namespace qef
