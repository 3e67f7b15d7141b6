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

bool TicCanDecimate(int count, int window);

// For samples that can be decimated.
TicStatus TicRegressionExecute(const TicSamples& samples, const TicOptions& options,
                               const TicOutputs& outputs);

}  // namespace qef
