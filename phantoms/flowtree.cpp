/*
 * Grows two branching vessel trees once and derives both kinds of test data from that shared list.
 * For packets, each segment is rasterised into four planes, which are then stacked and given
 * speckle. For tracks, bubbles are placed along the same segments frame by frame. Geometry stays
 * in fractions of the plane until InPixels scales it, so one tree fits any size.
 */
#include "phantoms/flowtree.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace qef::phantom {
namespace {

cv::Point2d InPixels(cv::Point2d fraction, cv::Size size) {
  return {fraction.x * size.width, fraction.y * size.height};
}

// Draws a parabolic density profile; where vessels meet, the denser one shows.
void DrawSegment(const FlowSegment& segment, std::array<cv::Mat1f, 4>& planes) {
  constexpr double kCentreDensity = 10;
  const cv::Size size = planes[0].size();
  const cv::Point2d from = InPixels(segment.from, size);
  const cv::Point2d along = InPixels(segment.to, size) - from;
  const double radius = segment.radius * size.width;
  const cv::Point margin(cvCeil(radius) + 1, cvCeil(radius) + 1);
  // A rectangle from two corners sorts them, so vessels that run up or left work too. The margin
  // adds the radius and a pixel for rounding.
  const cv::Rect axis{cv::Point(from), cv::Point(from + along)};
  const cv::Rect box = cv::Rect(axis.tl() - margin, axis.br() + margin) & cv::Rect({}, size);
  for (int y = box.y; y < box.br().y; ++y) {
    for (int x = box.x; x < box.br().x; ++x) {
      const cv::Point2d offset = cv::Point2d(x, y) - from;
      // Clamping keeps the nearest point on the segment, which rounds the vessel's ends. A segment
      // of no length would divide by zero here.
      const double foot = std::clamp(offset.dot(along) / along.dot(along), 0.0, 1.0);
      const double distance = cv::norm(offset - foot * along) / radius;
      const double density = kCentreDensity * (1 - distance * distance);
      // Also skips pixels outside the vessel: past the radius the density is negative, and the
      // planes begin at zero. On a tie the earlier segment stays. Halfway to the wall the density
      // is 10 * (1 - 0.25) = 7.5.
      if (density <= planes[0](y, x)) continue;
      planes[0](y, x) = density;
      planes[1](y, x) = segment.sense * segment.speed;
      planes[2](y, x) = segment.speed;
      planes[3](y, x) = segment.Degrees(size);
    }
  }
}

// Works breadth first: `parent` walks the list while it grows by two a turn, so 14 parents bring
// it from 2 to 30. The trunks stay at 0 and 1, where Artery and Vein look for them.
std::vector<FlowSegment> GrowTrees() {
  constexpr std::size_t kSegments = 30;  // four generations of two trees
  std::vector<FlowSegment> tree{{{0.27, 0.95}, {0.27, 0.6}, 0.014, 20, 1},
                                {{0.73, 0.05}, {0.73, 0.4}, 0.014, 10, -1}};
  for (std::size_t parent = 0; tree.size() < kSegments; ++parent) {
    // A copy, because push_back may reallocate the vector and would leave a reference dangling.
    const FlowSegment stem = tree[parent];
    const cv::Point2d ahead = 0.56 * (stem.to - stem.from);
    for (const double side : {-0.42, 0.42}) {
      // Adds a perpendicular part to the forward step. The artery's trunk ends at (0.27, 0.6) with
      // `ahead` (0, -0.196), so its first branch ends near (0.188, 0.404).
      tree.push_back({stem.to, stem.to + ahead + side * cv::Point2d(-ahead.y, ahead.x),
                      0.75 * stem.radius, 0.75 * stem.speed, stem.sense});
    }
  }
  return tree;
}

}  // namespace

cv::Point FlowSegment::Middle(cv::Size size) const { return InPixels((from + to) / 2, size); }

int FlowSegment::Degrees(cv::Size plane) const {
  const cv::Point2d along = InPixels(to - from, plane);
  // Wraps the angle into 1 .. 360, so 0 becomes 360 and -90 becomes 270. It is measured in pixels,
  // since a plane that is not square changes it, and y points down.
  return (cvRound(std::atan2(along.y, along.x) * 180 / std::numbers::pi) + 359) % 360 + 1;
}

const std::vector<FlowSegment>& FlowTree() {
  static const std::vector<FlowSegment> kTree = GrowTrees();
  return kTree;
}

std::array<cv::Mat1f, 4> MakeFlowPackets(cv::Size size, int packetCount) {
  std::array<cv::Mat1f, 4> planes;
  for (cv::Mat1f& plane : planes) plane = cv::Mat1f::zeros(size);
  for (const FlowSegment& segment : FlowTree()) DrawSegment(segment, planes);
  for (cv::Mat1f& plane : planes) plane = cv::repeat(plane, packetCount, 1);
  cv::Mat1f speckle(planes[0].size());
  // Filled after the planes are stacked, so each packet gets its own factors. Their mean of 1
  // keeps the average density.
  cv::RNG(1).fill(speckle, cv::RNG::UNIFORM, 0.1, 1.9);
  planes[0] = planes[0].mul(speckle);
  return planes;
}

FlowTracks MakeFlowTracks(cv::Size size, int frameCount) {
  constexpr int kBubblesPerSegment = 2;
  constexpr double kTravelPerSpeed = 0.0003;  // plane fractions per frame
  FlowTracks tracks;
  for (int frame = 0; frame < frameCount; ++frame) {
    for (const FlowSegment& segment : FlowTree()) {
      const cv::Point2d along = segment.to - segment.from;
      const double travelled = frame * segment.speed * kTravelPerSpeed / cv::norm(along);
      for (int bubble = 0; bubble < kBubblesPerSegment; ++bubble) {
        // Wraps a bubble back to the segment's start, with the second half a length away. At speed
        // 20 a bubble covers 0.006 a frame, so the trunk of 0.35 takes about 58 frames.
        const double share = std::fmod(travelled + 1.0 * bubble / kBubblesPerSegment, 1.0);
        const cv::Point2f at = InPixels(segment.from + share * along, size);
        // The row goes before the column, and adding 1 makes both count from 1.
        tracks.points.push_back({at.y + 1, at.x + 1, static_cast<float>(segment.sense)});
      }
    }
    tracks.counts.push_back(kBubblesPerSegment * static_cast<int>(FlowTree().size()));
  }
  return tracks;
}

}  // namespace qef::phantom
