/*
 * Fits, extends and rasterises straight lines in pixel coordinates. Lines are computed in floating
 * point and return to whole pixels at the end, rounded where a segment is extended and truncated
 * at the corners of a band. RansacLineFit draws from the shared rand() state, so its result
 * depends on earlier draws, while the other functions depend on their arguments alone.
 */
#include "speckle/needle/linegeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"

namespace qef {
namespace {

// A vertical pair has a slope that is not finite, and so no inliers.
std::vector<cv::Point> InliersOfRandomPair(std::span<const cv::Point> points, double threshold) {
  // The set must not be empty, because its size is the divisor. Both draws may hit the same point,
  // which gives a NaN slope and no inliers either.
  const cv::Point2f a = points[std::rand() % points.size()];
  const cv::Point2f b = points[std::rand() % points.size()];
  const float slope = (b.y - a.y) / (b.x - a.x);
  const float intercept = a.y - slope * a.x;
  std::vector<cv::Point> inliers;
  std::copy_if(points.begin(), points.end(), std::back_inserter(inliers), [&](cv::Point2f point) {
    return std::abs(point.x * slope + intercept - point.y) < threshold;
  });
  return inliers;
}

cv::Point NearestPixel(cv::Point2d point) {
  return {TruncateTo<int>(std::nearbyint(point.x)), TruncateTo<int>(std::nearbyint(point.y))};
}

// The point `offset` from `end` along the normal of a line of the given slope.
cv::Point BesideEnd(cv::Point2f end, float slope, float offset) {
  // A level line has a vertical normal, whose slope cannot be computed by the division below.
  if (slope == 0) return {TruncateTo<int>(end.x), TruncateTo<int>(end.y + offset)};
  const float normalSlope = -1 / slope;
  // The column step follows from the offset and the slope of the normal. From the end (10, 10) of
  // a line of slope 1, an offset of 5 moves x by 3.54 to 13.54 and y to 6.46, which gives the
  // pixel (13, 6).
  const float x =
      end.x + std::copysign(std::sqrt(offset * offset / (1 / (slope * slope) + 1)), offset);
  return {TruncateTo<int>(x), TruncateTo<int>(normalSlope * x + (end.y - normalSlope * end.x))};
}

}  // namespace

float LineSegment::Length() const {
  // The difference is taken in double, since squares of large int steps could overflow.
  const cv::Point2d step = cv::Point2d(last) - cv::Point2d(first);
  return std::sqrt(static_cast<float>(step.dot(step)));
}

float LineEquation::Degrees() const {
  return static_cast<float>(std::atan(slope) * 180 / std::numbers::pi);
}

LineEquation FitPointsLine(cv::Point2f a, cv::Point2f b) {
  // With the ends in order, a segment and its reverse go through the same arithmetic and give the
  // same line.
  if (b.x < a.x) std::swap(a, b);
  cv::Vec2d line;
  if (!cv::solve(cv::Matx22d(a.x, 1, b.x, 1), cv::Vec2d(a.y, b.y), line, cv::DECOMP_LU)) return {};
  return {.slope = line[0], .intercept = line[1]};
}

LineEquation FitSegmentLine(const LineSegment& segment) {
  return FitPointsLine(segment.first, segment.last);
}

LineEquation PolyFit(std::span<const cv::Point2f> points) {
  cv::Mat1d powers(static_cast<int>(points.size()), 2, 1.0);
  cv::Mat1d rows(powers.rows, 1);
  for (int i = 0; i < powers.rows; ++i) {
    powers(i, 1) = points[i].x;
    rows(i) = points[i].y;
  }
  cv::Vec2d line;
  // There are usually more rows than unknowns, which SVD solves by least squares. The column of
  // ones comes first, so line[0] is the intercept.
  cv::solve(powers, rows, line, cv::DECOMP_SVD);
  return {.slope = line[1], .intercept = line[0]};
}

std::optional<LineEquation> RansacLineFit(std::span<const cv::Point> points, double threshold,
                                          int iterations, float yScale, float xScale) {
  if (points.empty()) return std::nullopt;
  std::vector<cv::Point> best;
  // Without iterations nothing is sorted out and all points enter the fit.
  if (iterations < 1) best.assign(points.begin(), points.end());
  for (int i = 0; i < iterations; ++i) {
    std::vector<cv::Point> inliers = InliersOfRandomPair(points, threshold);
    // Only a larger set replaces the best, so the first of equal sets stays.
    if (inliers.size() > best.size()) best = std::move(inliers);
  }
  if (best.size() < 2) return std::nullopt;

  std::vector<cv::Point2f> scaled;
  scaled.reserve(best.size());
  // The threshold was applied in unscaled rows, but the returned line is in scaled coordinates:
  // with yScale 2 and xScale 1, a slope of 0.5 comes out as 1.
  for (const cv::Point& point : best) scaled.emplace_back(point.x * xScale, point.y * yScale);
  return PolyFit(scaled);
}

LineSegment ExtendSegment(const LineSegment& segment, double distance) {
  const auto [left, right] = segment.LeftToRight();
  const double slope = FitPointsLine(left, right).slope;
  // Splits the distance along the line into columns and rows. A distance of 10 on a slope of 0.75
  // gives a run of 8 and a rise of 6.
  const double run = std::sqrt(distance * distance / (slope * slope + 1));
  const cv::Point2d step(run, slope * run);
  return {NearestPixel(cv::Point2d(left) - step), NearestPixel(cv::Point2d(right) + step)};
}

std::array<cv::Point, 4> SegmentBand(const LineSegment& segment, float halfWidth) {
  const auto slope = static_cast<float>(FitSegmentLine(segment).slope);
  // The corners go round the rectangle, first end then last end with the sides reversed. In
  // another order the outline would cross itself and a point-in-polygon test would fail.
  return {BesideEnd(segment.first, slope, halfWidth), BesideEnd(segment.first, slope, -halfWidth),
          BesideEnd(segment.last, slope, -halfWidth), BesideEnd(segment.last, slope, halfWidth)};
}

std::vector<cv::Point> RasterLine(cv::Point from, cv::Point to) {
  cv::LineIterator line(from, to);
  std::vector<cv::Point> points(line.count);
  for (cv::Point& point : points) {
    point = line.pos();
    ++line;
  }
  return points;
}

std::vector<cv::Point> LinePoints(cv::Point from, cv::Point to) {
  return from == to ? std::vector{from, to} : RasterLine(from, to);
}

std::vector<cv::Point> JoinPointChain(std::span<const cv::Point> points) {
  if (points.empty()) return {};
  std::vector<cv::Point> chain{points.front()};
  for (const cv::Point& point : points.subspan(1)) {
    const std::vector<cv::Point> link = LinePoints(chain.back(), point);
    // The link starts with the point that already ends the chain, so it is skipped: (0, 0) and (3,
    // 0) give four points. A repeated input point is added once more, because LinePoints returns
    // at least two points.
    chain.insert(chain.end(), link.begin() + 1, link.end());
  }
  return chain;
}

}  // namespace qef
