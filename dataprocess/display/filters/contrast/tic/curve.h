// Operations on a sampled curve. Windows count samples and are brought into 1 .. the curve's
// length.
#pragma once

#include <span>
#include <vector>

#include "contrast/tic/models.h"

namespace qef {

struct TicCurve {
  std::vector<double> times;
  std::vector<double> values;

  TicSamples Samples() const { return {times, values}; }
};

// The mean of `window` samples at the time of their last, for every `step` samples.
TicCurve TicDecimate(const TicSamples& samples, int window, int step);

// Centred, over the samples that exist. An even window takes one sample less.
std::vector<double> TicMovingAverage(std::span<const double> values, int window);

// Centred, with zeros beyond the ends. An even window leaves out its last sample.
std::vector<double> TicMedianFilter(std::span<const double> values, int window);

// The mean of the first or of the last 15 samples, whichever is lower; always positive.
double TicBaseline(std::span<const double> values);

// Indices into a curve.
struct TicBolus {
  int start;
  int peak;
  int end;  // inclusive
};

// Finds the peak of a baseline-free curve, the wash-in at 10 % and the wash-out at 25 % of it.
TicBolus TicTrim(std::span<const double> values);

}  // namespace qef
