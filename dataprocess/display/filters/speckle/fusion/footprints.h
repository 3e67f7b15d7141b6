// The weights of one steered sub-frame in each scan geometry. A row of a map is a scan line and a
// column a depth. Only a line's valid samples are written.
#pragma once

#include <cstdint>
#include <span>

#include <opencv2/core.hpp>

#include "qef/speckle.h"

namespace qef {

// Fades a frame in and out across its footprint.
struct FootprintRamp {
  double start;  // the weight at the edges
  double width;  // of each slope, as a share of the footprint

  // The weight at a place between the edges 0 and 1. It is 0 outside, and at 1 itself.
  double operator()(double across) const;

  // The same, but with both edges inside.
  double Closed(double across) const;
};

struct Footprint {
  const FusionParams& params;
  FootprintRamp ramp;
  double steerAngle;
  std::span<const double> positions;  // at least one for each line
  double leftEdge;                    // the position at which the footprint begins
  std::span<const double> depths;
  std::span<const std::int32_t> validCounts;

  double Span() const { return positions.back() - positions.front(); }
};

// The angle about the centre of a curved array through which a steered line has moved at `depth`.
double CurvedSteeringShift(double steerAngle, double radius, double depth);

// The footprint is the region sheared by the steering.
void LinearWeights(const Footprint& footprint, cv::Mat1f weights);

// The footprint is the region turned about the array's centre, the further the deeper.
void CurvedWeights(const Footprint& footprint, cv::Mat1f weights);

// Each sample is weighted by the element from which a steered line reaches it, and by `profile`.
void IntersectionWeights(const Footprint& footprint, std::span<const float> profile,
                         cv::Mat1f weights);

// An apex offset for frames of `size`, from the host's for frames of 1024 samples.
double ScaledApexOffset(double apexOffset, cv::Size size);

// The footprint is a sector whose apex is moved sideways; it also fades in along the depth.
// `lineAngles` are those of the output's lines.
void SectorWeights(const Footprint& footprint, std::span<const double> lineAngles,
                   double apexOffset, cv::Mat1f weights);

// For an unsteered frame and one to either side. Each has a third, except towards the wedge that
// the opposite frame misses: there this frame takes over. Also writes the unsteered frame's weights
// on this frame's half of the lines.
void ThreeFrameWeights(const Footprint& footprint, cv::Mat1f weights, cv::Mat1f unsteeredWeights);

// On each half of the lines, gives the frame that is steered to the other side what is left of 1.
void CompleteThreeFrameWeights(const cv::Mat1f& unsteered, cv::Mat1f left, cv::Mat1f right);

}  // namespace qef
