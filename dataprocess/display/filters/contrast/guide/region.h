// The guide's image operations. A region is an image of 0 and 255.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// The region and all background that is not 4-connected to the outside. The outside is the top-left
// pixel or, if the region covers that, the frame's whole border.
cv::Mat1b FillHoles(const cv::Mat1b& region);

// The median over a square of side 2 * radius + 1, with the border replicated.
cv::Mat1b MedianOfRegion(const cv::Mat1b& region, int radius);

// The Canny outline of a binary image, widened by a disk.
cv::Mat1b Outline(const cv::Mat1b& binary, int diskRadius);

struct RegionTables {
  cv::Mat labels;
  cv::Mat statistics;
  cv::Mat centroids;
};

// Clears the bounding box of each part of fewer than `minArea` pixels, with whatever else is in it.
void ClearBoxesOfSmallParts(cv::Mat1b region, int minArea, RegionTables& tables);

struct GuideScore {
  double ncc;
  double psnr;
  double mse;
};

// The correlation's products saturate at 255.
GuideScore CompareMeanFree(const cv::Mat1b& image, const cv::Mat1b& region, cv::Mat1b& product);

}  // namespace qef
