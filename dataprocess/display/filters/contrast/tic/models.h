// The perfusion models. Their formulas stand in the public header.
#pragma once

#include <span>

#include <opencv2/core.hpp>

namespace qef {

enum class TicModel { kGammaVariate, kLinearRise, kErfRise, kRandomWalk, kReplenishment };
constexpr int kTicModelCount = 5;

constexpr int kTicParameterCount = 4;
using TicParameters = cv::Vec<double, kTicParameterCount>;

// Values over seconds, equally many.
struct TicSamples {
  std::span<const double> times;
  std::span<const double> values;

  TicSamples First(int count) const { return {times.first(count), values.first(count)}; }
};

// The model at any time, also before its start.
double TicModelValue(TicModel model, const TicParameters& p, double time);

// The sum of the squared residuals. The times are positive.
double TicModelResidual(TicModel model, const TicParameters& p, const TicSamples& samples);

}  // namespace qef
