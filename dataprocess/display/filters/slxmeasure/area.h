// From the points that the host drew to masks.
#pragma once

#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace qef {

using Points = std::vector<cv::Point2d>;
using Outline = std::vector<cv::Point>;

struct Region {
  cv::Rect box;
  cv::Mat1b mask;  // on the box: 255 inside. Empty for a trace within one row or column.

  // The image on the box, 0 outside the mask.
  cv::Mat1b Crop(const cv::Mat1b& image) const;
};

struct SLXMeasureWorkspace {
  cv::Mat1b image;
  int otsuLevel = 0;            // of the whole image
  std::vector<Region> regions;  // in the order of the records' groups

  const Region& Area() const { return regions.front(); }

  // On the region's box: 255 for the vessel pixels inside it.
  cv::Mat1b Vessels(const Region& region) const;
};

// Nothing when the area cannot be built. Only a trace uses the shell.
std::optional<SLXMeasureWorkspace> BuildMeasureRoiMask(const cv::Mat1b& image, int shape,
                                                       const Points& points, const Outline& shell);

// The points rounded, without those that repeat or lie beyond 0 .. width, 0 .. height.
Outline KeptPixels(const Points& points, cv::Size size);

// From the smallest to the largest coordinates, so without the far row and column.
cv::Rect Extent(const Outline& outline);

// 255 inside the outline and on it.
cv::Mat1b Filled(const Outline& outline, cv::Size size);

std::vector<Outline> OuterOutlines(const cv::Mat1b& binary);

}  // namespace qef
