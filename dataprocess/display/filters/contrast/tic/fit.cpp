/*
 * Fits the perfusion models to a curve and turns stored parameters into a fitted line with its
 * figures. TicFit leaves one parameter row per model in the record, and TicEvaluateModel later
 * reads a single row, so switching models needs no new fit. Validity is not stored: both functions
 * derive it from the parameters through IsValid. The figures are measured on a curve that includes
 * the baseline, while the line handed out has it subtracted.
 */
#include "contrast/tic/fit.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "contrast/tic/optimiser.h"
#include "kcl/log.h"

namespace qef {
namespace {

constexpr double kMinIntensity = 1e-10;
constexpr double kMinSeconds = 1e-8;
constexpr double kMaxHalfHeightError = 1e6;

// NaN fails these comparisons and so counts as invalid. The third parameter must be positive even
// for the replenishment model, which does not use it: its start value is 0, and the line search
// raises that to 1e-10.
bool IsValid(const TicParameters& p) { return p[0] > 0 && p[1] > 0 && p[2] > 0; }

TicParameters FitModel(TicModel model, const TicParameters& start, const TicSamples& samples) {
  return TicMinimize([&](const TicParameters& p) { return TicModelResidual(model, p, samples); },
                     start);
}

// With the baseline, and never below it.
std::vector<double> ModelCurve(TicModel model, const TicParameters& p, const TicFitRecord& record,
                               std::span<const double> times) {
  std::vector<double> curve;
  curve.reserve(times.size());
  for (const double time : times) {
    // The model's time zero is the record's start sample, so earlier samples are evaluated at
    // negative times.
    const double value = TicModelValue(model, p, time - times[record.startIndex]) + record.baseline;
    // The order of the arguments matters: std::max returns its first argument when the second is
    // NaN, so a NaN from the model becomes the floor.
    curve.push_back(std::max(record.baseline, std::max(kMinIntensity, value)));
  }
  return curve;
}

// The sample before the first one above the baseline, which is sought from the third on.
std::size_t ArrivalIndex(std::span<const double> curve, double baseline) {
  for (std::size_t i = 2; i < curve.size(); ++i) {
    if (curve[i] > baseline) return i - 1;
  }
  // A curve that never rises above the baseline arrives at its first sample.
  return 0;
}

std::size_t HalfWashOutIndex(std::span<const double> curve, std::size_t peak, double baseline) {
  // Halfway between baseline and peak, not half the peak: a peak of 25 over a baseline of 5 gives
  // 15.
  const double half = (curve[peak] + baseline) / 2;
  std::size_t nearest = peak;
  double leastError = kMaxHalfHeightError;
  for (std::size_t i = peak; i < curve.size(); ++i) {
    const double error = std::abs(curve[i] - half);
    // The strict comparison keeps the earliest of equally near samples. If the curve ends before
    // it has fallen to half, the nearest sample it does reach is taken.
    if (error < leastError) {
      leastError = error;
      nearest = i;
    }
  }
  return nearest;
}

void MeasureShape(std::span<const double> times, std::span<const double> curve, double baseline,
                  TicFitResults& results) {
  const std::size_t peak = std::max_element(curve.begin(), curve.end()) - curve.begin();
  results.peak = curve[peak] - baseline;
  results.arrivalTime = times[ArrivalIndex(curve, baseline)];
  results.peakTime = times[peak];
  results.halfWashOutTime = times[HalfWashOutIndex(curve, peak, baseline)];
  results.timeToPeak = results.peakTime - results.arrivalTime;
  results.arrivalToHalfWashOut = results.halfWashOutTime - results.arrivalTime;
  // A flat curve has its peak and its arrival at the same sample; the floor avoids dividing by
  // zero there.
  results.washInSlope = results.peak / std::max(results.timeToPeak, kMinSeconds);
  // The fall from the peak to half of it over the time that takes: a peak of 20 that halves in 10
  // s gives 1 per second.
  results.washOutSlope =
      results.peak / 2 / std::max(results.halfWashOutTime - results.peakTime, kMinSeconds);
}

void MeasureAgreement(std::span<const double> values, std::span<const double> curve,
                      TicFitResults& results) {
  const auto count = static_cast<double>(values.size());
  const double mean = std::accumulate(values.begin(), values.end(), 0.0) / count;
  double unexplained = 0;
  double total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    unexplained += (curve[i] - values[i]) * (curve[i] - values[i]);
    total += (values[i] - mean) * (values[i] - mean);
  }
  // Each sum is divided by its degrees of freedom. With 24 samples, 20 unexplained and 230 in
  // total, this is 1 - (20 / 20) / (230 / 23) = 0.9.
  results.adjustedR2 = 1 - (unexplained / (count - kTicParameterCount)) / (total / (count - 1));
  results.rmsError = std::sqrt(unexplained / count);
}

}  // namespace

void TicFit(const TicParameters& gammaStart, const TicSamples& samples, int fitCount,
            int retryCount, TicFitRecord& record) {
  // In the order of TicModel, since the loop casts its index to the model. Only the gamma variate
  // starts from values that the caller supplies.
  const TicParameters starts[kTicModelCount] = {
      gammaStart, {0, 0, 0, 0}, {90, 6, 0.006, 40}, {100, 1, 30, 1}, {40, 0.2, 0, 0}};
  for (int index = 0; index < kTicModelCount; ++index) {
    const auto model = static_cast<TicModel>(index);
    TicParameters p = FitModel(model, starts[index], samples.First(fitCount));
    if (!IsValid(p) && retryCount > 0) {
      // The retry begins again at the original start, not at the invalid result.
      p = FitModel(model, starts[index], samples.First(retryCount));
      if (!IsValid(p)) LogError("TicFit", "FitMethod: %d, Invalid optimal vector.", index);
    }
    // Stored even when invalid, so that TicEvaluateModel can recognise the failure and return
    // zeros.
    std::copy_n(p.val, kTicParameterCount, record.parameters[index]);
  }
}

TicStatus TicEvaluateModel(double duration, const TicSamples& samples, const TicFitRecord& record,
                           TicModel model, std::span<double> fitted, TicFitResults& results) {
  const TicParameters p(record.parameters[static_cast<int>(model)]);
  if (!IsValid(p)) {
    std::fill(fitted.begin(), fitted.end(), 0);
    results = {};
    return kTicFailed;
  }
  const std::vector<double> curve = ModelCurve(model, p, record, samples.times);
  MeasureShape(samples.times, curve, record.baseline, results);
  MeasureAgreement(samples.values, curve, results);
  std::transform(curve.begin(), curve.end(), fitted.begin(),
                 [&](double value) { return value - record.baseline; });
  // Each sample stands for an equal share of the duration: 60 s over 120 samples is 0.5 s each,
  // and a sum of 400 then gives an area of 200.
  const double secondsPerSample = duration / static_cast<double>(fitted.size());
  results.area =
      std::max(0.0, secondsPerSample * std::accumulate(fitted.begin(), fitted.end(), 0.0));
  return kTicDone;
}

}  // namespace qef
