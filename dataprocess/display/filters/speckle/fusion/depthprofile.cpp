/*
 * Gives a sub-frame its weight along the depth in two stages. DepthGains picks three gains by the
 * frame's side or by how far it is steered, and DepthProfile spreads them over the depths from
 * SampleDepths with a linear fade at each pair of knots. CheckDepthSettings takes the same bySide
 * as DepthGains and has to run first, because a NaN would pass through both clamps.
 */
#include "speckle/fusion/depthprofile.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>

#include "common/checks.h"

namespace qef {
namespace {

// DepthGains may return 0, but the profile is raised to this, so depth alone never takes a frame's
// weight away entirely.
constexpr float kLowestGain = 0.01f;

double GainOfSide(const FusionSettings& settings, int zone, double steerAngle) {
  if (std::abs(steerAngle) <= DBL_EPSILON) return settings.depthGainsStraight[zone];
  return steerAngle > 0 ? settings.depthGainsRight[zone] : settings.depthGainsLeft[zone];
}

double GainOfSteering(const FusionSettings& settings, int zone, double steerAngle, double widest) {
  const double centre = settings.depthGainsCentre[zone];
  const double edge = settings.depthGainsEdge[zone];
  // Tested before the ratio, so a set whose widest angle is 0 gets the edge gains and not the
  // centre ones.
  if (std::abs(steerAngle - widest) <= DBL_EPSILON) return edge;
  // Only the size of the angle counts. With centre 1, edge 0.5 and widest 0.2, a frame at -0.1 has
  // steering 0.5 and gain 0.75.
  const double steering = std::abs(widest) > DBL_EPSILON ? std::abs(steerAngle / widest) : 0;
  return centre + (edge - centre) * steering;
}

// Knots 0 and 1 bound the first fade, 2 and 3 the second. With knots 10, 20, 40, 60 and gains 1,
// 0.5, 0.2, depth 15 gives 0.75, depth 30 gives 0.5 and depth 50 gives 0.35.
double GainAt(double depth, const double* knots, const std::array<double, 3>& gains) {
  for (int zone = 0; zone < 2; ++zone) {
    const double fadeStart = knots[2 * zone];
    const double fadeEnd = knots[2 * zone + 1];
    if (depth < fadeStart) return gains[zone];
    // Two equal knots make a step: no depth gets past both tests, so the division by their
    // distance is not reached.
    if (depth < fadeEnd) {
      const auto progress = static_cast<float>((depth - fadeStart) / (fadeEnd - fadeStart));
      return gains[zone] + (gains[zone + 1] - gains[zone]) * progress;
    }
  }
  return gains[2];
}

}  // namespace

void CheckDepthSettings(const FusionSettings& settings, bool bySide) {
  if (bySide) {
    FiniteEntries("settings.depthGainsLeft", std::span(settings.depthGainsLeft, 3));
    FiniteEntries("settings.depthGainsRight", std::span(settings.depthGainsRight, 3));
    FiniteEntries("settings.depthGainsStraight", std::span(settings.depthGainsStraight, 3));
  } else {
    FiniteEntries("settings.depthGainsCentre", std::span(settings.depthGainsCentre, 3));
    FiniteEntries("settings.depthGainsEdge", std::span(settings.depthGainsEdge, 3));
  }
  FiniteEntries("settings.depthKnots", std::span(settings.depthKnots, 4));
}

std::vector<double> SampleDepths(double start, double step, int count) {
  std::vector<double> depths(count, start);
  for (int i = 1; i < count; ++i) depths[i] = depths[i - 1] + step;
  return depths;
}

std::array<double, 3> DepthGains(const FusionSettings& settings, bool bySide, double steerAngle,
                                 double widestSteerAngle) {
  std::array<double, 3> gains{};
  for (int zone = 0; zone < 3; ++zone) {
    const double gain = bySide ? GainOfSide(settings, zone, steerAngle)
                               : GainOfSteering(settings, zone, steerAngle, widestSteerAngle);
    gains[zone] = std::clamp(gain, 0.0, 1.0);
  }
  return gains;
}

std::vector<float> DepthProfile(const FusionSettings& settings, const std::array<double, 3>& gains,
                                const std::vector<double>& depths) {
  std::vector<float> profile(depths.size());
  std::transform(depths.begin(), depths.end(), profile.begin(), [&](double depth) {
    return std::clamp(static_cast<float>(GainAt(depth, settings.depthKnots, gains)), kLowestGain,
                      1.0f);
  });
  return profile;
}

}  // namespace qef
