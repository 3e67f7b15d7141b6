/*
 * Evaluates the perfusion models at one time or as a squared error over a whole curve. Each model
 * is a function that takes the parameters and returns a closure over time, and WithCurve picks one
 * and passes it to the caller's code. The choice of model and the constant terms are thus settled
 * once per parameter set, outside the loop over samples.
 */
#include "contrast/tic/models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qef {
namespace {

// Floors that keep divisors positive.
constexpr double kMinDecaySeconds = 1e-5;
constexpr double kTiny = 1e-10;

// Each of these returns the model as a function of time, with its constant terms worked out.

auto GammaVariate(const TicParameters& p) {
  return [p, decay = std::max(p[2], kMinDecaySeconds)](double time) {
    // A negative time raised to a fractional power would be NaN; clamped, times before the start
    // give the value at zero.
    const double t = std::max(time, 0.0);
    return p[0] * std::pow(t, p[1]) * std::exp(-t / decay);
  };
}

auto LinearRise(const TicParameters& p) {
  return [p](double t) { return p[0] * (t - p[1]) * std::exp(-p[2] * (t - p[1])) + p[3]; };
}

auto ErfRise(const TicParameters& p) {
  // The offset is divided by p[0] because the whole bracket is multiplied by it again. With {90,
  // 6, 0.006, 40}, time 0 gives 90 * 0.5 - 40 = 5.
  return [p, rise = std::max(p[1], kTiny), offset = p[3] / std::max(p[0], kTiny)](double t) {
    return p[0] * (0.5 * (1 + std::erf(t / rise)) * std::exp(-p[2] * t) - offset);
  };
}

auto RandomWalk(const TicParameters& p) {
  const double transit = std::max(p[2], kTiny);
  return [p, transit, scale = std::exp(p[1] / transit)](double time) {
    // Time is a divisor below. At this floor the exponential vanishes for ordinary positive
    // parameters, so the curve is zero up to its start.
    const double t = time > kTiny ? time : kTiny;
    const double root = std::sqrt(p[1] * p[2] / (2 * std::numbers::pi * t));
    return p[0] * (root > kTiny ? root : kTiny) * scale *
           std::exp(-(p[1] / 2) * (p[2] / t + t / transit));
  };
}

auto Replenishment(const TicParameters& p) {
  return [p](double t) { return p[0] * (1 - std::exp(-p[1] * t)); };
}

template <typename Use>
double WithCurve(TicModel model, const TicParameters& p, Use use) {
  switch (model) {
    case TicModel::kGammaVariate:
      return use(GammaVariate(p));
    case TicModel::kLinearRise:
      return use(LinearRise(p));
    case TicModel::kErfRise:
      return use(ErfRise(p));
    case TicModel::kRandomWalk:
      return use(RandomWalk(p));
    case TicModel::kReplenishment:
      // Leaves the switch for the return below, which gives every path a result.
      break;
  }
  return use(Replenishment(p));
}

}  // namespace

double TicModelValue(TicModel model, const TicParameters& p, double time) {
  return WithCurve(model, p, [&](const auto& curve) { return curve(time); });
}

double TicModelResidual(TicModel model, const TicParameters& p, const TicSamples& samples) {
  return WithCurve(model, p, [&](const auto& curve) {
    double sum = 0;
    for (std::size_t i = 0; i < samples.times.size(); ++i) {
      // Times are used as they stand; ModelCurve, in contrast, subtracts the start sample's time
      // first.
      const double residual = curve(samples.times[i]) - samples.values[i];
      sum += residual * residual;
    }
    return sum;
  });
}

}  // namespace qef
