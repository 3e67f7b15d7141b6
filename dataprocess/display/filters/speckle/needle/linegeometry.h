// Straight lines in an image: x is the column, y the row.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

namespace qef {

struct LineSegment {
  cv::Point first;
  cv::Point last;

  LineSegment LeftToRight() const { return last.x < first.x ? LineSegment{last, first} : *this; }
  float Length() const;
  bool operator==(const LineSegment&) const = default;
};

// y = slope * x + intercept
struct LineEquation {
  double slope = 0;
  double intercept = 0;

  double At(double x) const { return slope * x + intercept; }

  // Positive for a line that falls to the right.
  float Degrees() const;
};

// The line through both ends. A vertical segment gives slope 0 and intercept 0.
LineEquation FitPointsLine(cv::Point2f a, cv::Point2f b);
LineEquation FitSegmentLine(const LineSegment& segment);

// The least-squares line through two or more points.
LineEquation PolyFit(std::span<const cv::Point2f> points);

// Draws `iterations` pairs with rand(), takes the pair's line that has most points less than
// `threshold` rows away, and fits those points after scaling them. Points in one column have no
// line.
std::optional<LineEquation> RansacLineFit(std::span<const cv::Point> points, double threshold,
                                          int iterations, float yScale = 1, float xScale = 1);

// From left to right, and longer by `distance` at both ends.
LineSegment ExtendSegment(const LineSegment& segment, double distance);

// The corners of the rectangle that reaches `halfWidth` to either side of the segment.
std::array<cv::Point, 4> SegmentBand(const LineSegment& segment, float halfWidth);

// Bresenham's line, with both ends.
std::vector<cv::Point> RasterLine(cv::Point from, cv::Point to);

// The same, but never fewer than two points.
std::vector<cv::Point> LinePoints(cv::Point from, cv::Point to);

// The points with the gaps between them filled, as an 8-connected chain.
std::vector<cv::Point> JoinPointChain(std::span<const cv::Point> points);

}  // namespace qef
