// How a sub-frame's weight changes with depth.
#pragma once

#include <array>
#include <vector>

#include "qef/speckle.h"

namespace qef {

// The depths of `count` samples, from `start` by repeated addition of `step`.
std::vector<double> SampleDepths(double start, double step, int count);

// Refuses a gain that DepthGains reads, or a knot, that is not a finite number.
void CheckDepthSettings(const FusionSettings& settings, bool bySide);

// A frame's gains near, midway and far, each in 0 .. 1. They are those of its side, or else lie
// between centre and edge as its steer angle lies between 0 and the set's widest.
std::array<double, 3> DepthGains(const FusionSettings& settings, bool bySide, double steerAngle,
                                 double widestSteerAngle);

// The gain at each depth, in 0.01 .. 1: level but for the two fades between the knots.
std::vector<float> DepthProfile(const FusionSettings& settings, const std::array<double, 3>& gains,
                                const std::vector<double>& depths);

}  // namespace qef
