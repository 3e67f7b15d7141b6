/*
 * Follows a vessel from the last point to the first and compares the path's length with the
 * straight distance. The search runs on a part of the image, so the ends are moved into that
 * part's coordinates before the tracing and the path is moved back after it.
 */
#include "slxmeasure/curvature.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "slxmeasure/otsu.h"
#include "slxmeasure/tracer.h"

namespace qef {
namespace {

constexpr int kSearchMargin = 10;    // pixels
constexpr double kSamePlace = 1e-7;  // pixels

// Further points keep the search near the vessel that the user means.
cv::Rect SearchRegion(cv::Size size, const Points& points) {
  if (points.size() == 2) return {{}, size};
  const Outline inside = KeptPixels(points, size);
  const cv::Point margin(kSearchMargin, kSearchMargin);
  // Ten pixels are added on each side of the points, then the box is cut to the image without its
  // last row and column.
  const cv::Rect region = cv::Rect(Extent(inside).tl() - margin, Extent(inside).br() + margin) &
                          cv::Rect({}, size - cv::Size(1, 1));
  if (inside.empty() || region.empty()) {
    Refuse("points span nothing of the image of ", size);
  }
  return region;
}

cv::Point2d Within(cv::Rect region, cv::Point2d point) {
  // Finite comes before the clamp, which would let NaN through. In a region that starts at column
  // 30, an x of 25 becomes 0.
  return {std::clamp(Finite("x of points", point.x) - region.x, 0.0, region.width - 1.0),
          std::clamp(Finite("y of points", point.y) - region.y, 0.0, region.height - 1.0)};
}

// The pixels that touch a vessel.
cv::Mat1b BoundaryOf(const cv::Mat1b& vessels) {
  cv::Mat1b widened;
  cv::dilate(vessels, widened, cv::Mat());
  // The dilation only adds pixels, so the exclusive or leaves just the added rim, one pixel wide.
  return widened ^ vessels;
}

double Length(const Points& path) {
  double length = 0;
  for (std::size_t i = 1; i < path.size(); ++i) length += cv::norm(path[i] - path[i - 1]);
  return length;
}

}  // namespace

std::optional<TracedVessel> CalSLXCurvature(const cv::Mat1b& image, const Points& points) {
  const cv::Rect region = SearchRegion(image.size(), points);
  const cv::Point2d target = Within(region, points.front());
  const cv::Point2d start = Within(region, points.back());
  if (std::abs(target.x - start.x) < kSamePlace && std::abs(target.y - start.y) < kSamePlace) {
    return std::nullopt;
  }
  // The level is that of the whole image, so what counts as a vessel does not change with the
  // region searched.
  const cv::Mat1b vessels = image(region) > OtsuThreshold(image);
  const cv::Mat1b boundary = BoundaryOf(vessels);
  if (cv::countNonZero(boundary) == 0) return std::nullopt;

  Points path = traceVesselPath(vessels, boundary, target, start);
  for (cv::Point2d& point : path) point += cv::Point2d(region.tl());
  // The distance cannot be 0, as equal points have returned above. It is taken between the points
  // as given, which may lie outside the region, so the path can be shorter; the ratio is then
  // raised to 1.
  const double tortuosity = std::max(Length(path) / cv::norm(points.back() - points.front()), 1.0);
  return TracedVessel{std::move(path), tortuosity};
}

}  // namespace qef
