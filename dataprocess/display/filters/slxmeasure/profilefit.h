// The peaks of a profile across vessels, and a model of it. Positions count samples from 0.
#pragma once

#include <vector>

namespace qef {

struct ProfilePeak {
  int sample;
  double width;  // in samples, at half the peak's height above 0
};

struct ProfileFit {
  std::vector<ProfilePeak> peaks;  // in order
  std::vector<double> curve;       // the highest of the peaks' Gaussians at each sample
};

// A peak is the first sample of a positive top that rises `minProminence` above the higher of its
// two bases. The values are finite.
ProfileFit fitVesselProfile(const std::vector<double>& values, double minProminence);

}  // namespace qef
