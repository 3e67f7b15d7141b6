/*
 * Turns a drawn shape into regions, each a box in the image with a mask on it, and joins them with
 * the image and its Otsu level in the workspace that the measurements read. The shape selects a
 * builder, and an empty list from it means that there is no area. A workspace built here therefore
 * has at least one region, on which Area() relies. A trace yields three, in a fixed order: the
 * ring between trace and shell, the whole shell, and the inside of the trace.
 */
#include "slxmeasure/area.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "common/saturate.h"
#include "qef/slxmeasure.h"
#include "slxmeasure/otsu.h"

namespace qef {
namespace {

using Regions = std::vector<Region>;  // empty when the area cannot be built

constexpr std::size_t kLeastVertices = 3;

// The boxes leave out the far row and column, so points in columns 5 and 6 span a width of 1,
// which is too narrow; 5 and 7 are enough.
bool IsWideEnough(cv::Rect box) { return box.width > 1 && box.height > 1; }

// The region's mask shares the pixels of the full mask. An empty box gives a region with an empty
// mask, which those who read it must expect.
Region Cut(const cv::Mat1b& mask, cv::Rect box) {
  return box.empty() ? Region() : Region{box, mask(box)};
}

// Cuts off the fraction, then moves the point into the image: for a width of 640, both 639.9 and
// 700 become 639. NaN has no nearest corner, so it is refused.
cv::Point Corner(cv::Point2d point, cv::Size size) {
  if (std::isnan(point.x) || std::isnan(point.y))
    Refuse("points holds ", point, ", which is no corner");
  return {std::clamp(TruncateTo<int>(point.x), 0, size.width - 1),
          std::clamp(TruncateTo<int>(point.y), 0, size.height - 1)};
}

// Half the distance without its fraction: from (0, 0) to (3, 4) it is 2.5, which becomes 2.
int SemiAxis(cv::Point from, cv::Point to) {
  const cv::Point2f axis = to - from;
  return TruncateTo<int>(0.5f * std::sqrt(axis.x * axis.x + axis.y * axis.y));
}

Regions BuildRectRoiMask(cv::Size size, const Points& points) {
  // Reads two points unchecked, so the caller must bring them. cv::Rect sorts the corners, so they
  // may be drawn in any direction.
  const cv::Rect box(Corner(points[0], size), Corner(points[1], size));
  if (!IsWideEnough(box)) return {};
  return {{box, cv::Mat1b(box.size(), 255)}};
}

Regions BuildPolygonRoiMask(cv::Size size, const Points& points) {
  const Outline polygon = KeptPixels(points, size);
  if (points.size() < kLeastVertices || !IsWideEnough(Extent(polygon))) return {};
  return {Cut(Filled(polygon, size), Extent(polygon))};
}

// The points are the two ends of one axis and then those of the other. The first pair sets the
// centre and the angle, the second only a length. A point that is dropped or repeated leaves no
// ellipse.
Regions BuildEllipseRoiMask(cv::Size size, const Points& points) {
  const Outline ends = KeptPixels(points, size);
  if (points.size() != 4 || ends.size() != 4) return {};
  const cv::Point first = ends[1] - ends[0];
  const cv::Rect spanned(ends[0], ends[1]);
  // Whole pixels again: ends in columns 10 and 21 have their centre in 10 + 11 / 2 = 15.
  const cv::Point centre(spanned.x + spanned.width / 2, spanned.y + spanned.height / 2);
  cv::Mat1b mask = cv::Mat1b::zeros(size);
  cv::ellipse(mask, centre, {SemiAxis(ends[0], ends[1]), SemiAxis(ends[2], ends[3])},
              std::atan2(first.y, first.x) * 180 / std::numbers::pi, 0, 360, 255);

  // The ellipse has been drawn as a mere line, so its outline is traced and filled.
  const std::vector<Outline> outlines = OuterOutlines(mask);
  if (outlines.empty() || !IsWideEnough(cv::boundingRect(outlines.front()))) return {};
  for (int i = 0; i < std::ssize(outlines); ++i)
    cv::drawContours(mask, outlines, i, 255, cv::FILLED);
  return {Cut(mask, cv::boundingRect(outlines.front()))};
}

Regions BuildTraceRoiMask(cv::Size size, const Points& points, const Outline& shell) {
  const Outline trace = KeptPixels(points, size);
  const cv::Rect shellBox = Extent(shell);
  if (points.size() < kLeastVertices || trace.empty() || !IsWideEnough(shellBox)) return {};
  // Cut takes a part of a mask of the image's size, so a shell made for a larger image would reach
  // beyond it.
  if (shellBox.br().x > size.width || shellBox.br().y > size.height) {
    Refuse("img is ", size, "; it must hold the shell, which reaches ", shellBox.br());
  }
  const cv::Mat1b inner = Filled(trace, size);
  const cv::Mat1b outer = Filled(shell, size);
  // Both masks hold 0 or 255, so the exclusive or keeps the pixels that lie in just one of them.
  return {Cut(inner ^ outer, shellBox), Cut(outer, shellBox), Cut(inner, Extent(trace))};
}

Regions BuildRegions(cv::Size size, int shape, const Points& points, const Outline& shell) {
  switch (shape) {
    case QEF_SLX_RECTANGLE:
      return BuildRectRoiMask(size, points);
    case QEF_SLX_POLYGON:
      return BuildPolygonRoiMask(size, points);
    case QEF_SLX_ELLIPSE:
      return BuildEllipseRoiMask(size, points);
    case QEF_SLX_TRACE:
      return BuildTraceRoiMask(size, points, shell);
    default:
      return {};
  }
}

}  // namespace

cv::Mat1b Region::Crop(const cv::Mat1b& image) const { return image(box) & mask; }

cv::Mat1b SLXMeasureWorkspace::Vessels(const Region& region) const {
  if (region.mask.empty()) return {};
  // Strictly above the level, as VesselShare counts too; the two must agree on what a vessel is.
  return (image(region.box) > otsuLevel) & region.mask;
}

std::optional<SLXMeasureWorkspace> BuildMeasureRoiMask(const cv::Mat1b& image, int shape,
                                                       const Points& points, const Outline& shell) {
  Regions regions = BuildRegions(image.size(), shape, points, shell);
  if (regions.empty()) return std::nullopt;
  return SLXMeasureWorkspace{image, OtsuThreshold(image), std::move(regions)};
}

Outline KeptPixels(const Points& points, cv::Size size) {
  Outline kept;
  std::set<std::pair<double, double>> seen;
  for (const cv::Point2d& point : points) {
    const double x = std::nearbyint(point.x);
    const double y = std::nearbyint(point.y);
    // Compared as doubles, before the conversion to int, so huge coordinates drop out without
    // overflow, and so does NaN. A point on the width itself stays: Extent leaves out the far
    // column, so the box still fits the image.
    const bool inside = x >= 0 && x <= size.width && y >= 0 && y <= size.height;
    if (inside && seen.emplace(x, y).second) kept.emplace_back(cv::Point2d(x, y));
  }
  return kept;
}

cv::Rect Extent(const Outline& outline) {
  // boundingRect counts both end pixels: columns 3 to 8 are 6 wide there and 5 here.
  return outline.empty() ? cv::Rect() : cv::boundingRect(outline) - cv::Size(1, 1);
}

cv::Mat1b Filled(const Outline& outline, cv::Size size) {
  cv::Mat1b mask = cv::Mat1b::zeros(size);
  cv::drawContours(mask, std::vector<Outline>{outline}, 0, 255, cv::FILLED);
  return mask;
}

std::vector<Outline> OuterOutlines(const cv::Mat1b& binary) {
  std::vector<Outline> outlines;
  cv::findContours(binary, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  return outlines;
}

}  // namespace qef
