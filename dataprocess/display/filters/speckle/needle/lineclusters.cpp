/*
 * Decides whether two segments belong to one needle, and merges each class of such segments into a
 * single one. The pair test supplies the relation by which a caller forms the classes, and the
 * labels then go to MergeClusterLines. Merging uses a RANSAC fit that draws from rand(), so the
 * rows of the merged ends can depend on earlier draws.
 */
#include "speckle/needle/lineclusters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kMergeInlierRows = 5.0;
constexpr int kMergeIterations = 20;

float Radians(const LineSegment& segment) {
  return static_cast<float>(std::atan(FitSegmentLine(segment).slope));
}

std::optional<LineSegment> SegmentThrough(std::span<const cv::Point> points) {
  const auto fit = RansacLineFit(points, kMergeInlierRows, kMergeIterations);
  if (!fit) return std::nullopt;
  const auto [left, right] = std::minmax_element(
      points.begin(), points.end(), [](cv::Point a, cv::Point b) { return a.x < b.x; });
  // The columns come from the outermost points but the rows from the fitted line, so an end need
  // not be one of the given points.
  return LineSegment{{left->x, TruncateTo<int>(fit->At(left->x))},
                     {right->x, TruncateTo<int>(fit->At(right->x))}};
}

}  // namespace

bool IsSameNeedleLine(const LineSegment& a, const LineSegment& b, float extendFraction,
                      float angleTolerance, float bandWidth) {
  const auto extended = [&](const LineSegment& segment) {
    // The extension is cut to whole pixels: a length of 33 with a fraction of 0.2 adds 6 at either
    // end.
    return ExtendSegment(segment, std::trunc(segment.Length() * extendFraction));
  };
  const bool aIsLonger = a.Length() > b.Length();
  const LineSegment longer = extended(aIsLonger ? a : b);
  const LineSegment shorter = extended(aIsLonger ? b : a);
  if (std::abs(Radians(longer) - Radians(shorter)) > angleTolerance * std::numbers::pi / 180) {
    return false;
  }
  const std::array<cv::Point, 4> band = SegmentBand(longer, bandWidth / 2);
  // Only a result above 0 is inside; an end exactly on the edge of the band does not count.
  return cv::pointPolygonTest(band, shorter.first, false) > 0 ||
         cv::pointPolygonTest(band, shorter.last, false) > 0;
}

std::optional<std::vector<LineSegment>> MergeClusterLines(std::span<const LineSegment> segments,
                                                          int classes,
                                                          std::span<const int> labels) {
  std::vector<std::vector<cv::Point>> clusters(classes);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    // Each segment contributes all its pixels, so a long piece weighs more in the fit than a short
    // one. The labels must lie in 0 .. classes - 1.
    const std::vector<cv::Point> points = LinePoints(segments[i].first, segments[i].last);
    std::vector<cv::Point>& cluster = clusters[labels[i]];
    cluster.insert(cluster.end(), points.begin(), points.end());
  }
  std::vector<LineSegment> merged;
  for (const std::vector<cv::Point>& cluster : clusters) {
    const std::optional<LineSegment> line = SegmentThrough(cluster);
    // One class without a line discards the others too.
    if (!line) return std::nullopt;
    merged.push_back(*line);
  }
  return merged;
}

int LongestLine(std::span<const LineSegment> lines) {
  const auto longest = std::max_element(
      lines.begin(), lines.end(),
      [](const LineSegment& a, const LineSegment& b) { return a.Length() < b.Length(); });
  // An empty list also gives 0, so the caller must make sure that there is a line.
  return static_cast<int>(longest - lines.begin());
}

}  // namespace qef
