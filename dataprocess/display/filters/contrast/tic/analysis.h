#pragma once

#include <cstdint>

#include "contrast/tic/fit.h"
#include "contrast/tic/models.h"
#include "qef/contrast.h"

namespace qef {

struct TicOptions {
  int window;  // input samples to a decimated one
  double washInSeconds;
  int medianWindow;  // these three count decimated samples
  int trendWindow;
  int slopeWindow;
  double slopeDivisor;
  TicModel model;
};

// The host's memory, whose lengths follow from the decimation.
struct TicOutputs {
  double* decimatedTimes;
  double* decimatedIntensities;
  double* fitted;
  std::int32_t* decimatedCount;
  TicFitResults* results;
  TicFitRecord* record;
};

// Shorter curves are not fitted yet.
bool TicIsLongEnough(int count);

// The widest window of a curve long enough that still leaves a decimation step.
int TicLongestWindow(int count);

// For a curve long enough and a window from 1 to the longest.
TicStatus TicRegressionExecute(const TicSamples& samples, const TicOptions& options,
                               const TicOutputs& outputs);

}  // namespace qef
