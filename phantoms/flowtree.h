// Two vessel trees with opposite flow, as a super-resolution acquisition sees them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/slx.h"

namespace qef::phantom {

// A straight vessel whose blood runs from `from` to `to`, in fractions of the plane.
struct FlowSegment {
  cv::Point2d from;
  cv::Point2d to;
  double radius;  // a fraction of the plane's width
  double speed;
  int sense;  // 1 in the artery's tree, -1 in the vein's

  cv::Point Middle(cv::Size size) const;
  int Degrees(cv::Size plane) const;  // 1 .. 360
};

struct FlowTracks {
  std::vector<SLXTrackPoint> points;  // in plane pixels, counted from 1
  std::vector<std::int32_t> counts;
};

// The artery's trunk has the speed 20 and the vein's 10; branches are slower.
const std::vector<FlowSegment>& FlowTree();
inline const FlowSegment& Artery() { return FlowTree()[0]; }
inline const FlowSegment& Vein() { return FlowTree()[1]; }

// Density, signed speed, speed and direction. Each holds `packetCount` planes, one below another,
// that differ in the density's speckle.
std::array<cv::Mat1f, 4> MakeFlowPackets(cv::Size size, int packetCount);

// Bubbles that run along every vessel at its speed.
FlowTracks MakeFlowTracks(cv::Size size, int frameCount);

}  // namespace qef::phantom
