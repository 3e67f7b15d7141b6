/*
 * Drives the curve fit and the fit-line update with synthetic time-intensity curves.
 * TimeIntensityCurves runs Fit at most once, then Update as often as the input allows. They share
 * one TicFitRecord, so an update works on what the fit, or an earlier update, left there.
 */
#include <algorithm>
#include <cmath>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

constexpr char kSettings[] = "Product-GeneralSpecification";

struct Curve {
  std::vector<double> times;
  std::vector<double> intensities;
};

// A bolus in noise, sampled evenly but for a few wild time stamps.
Curve MakeCurve(Input& input, int count) {
  const double noise = input.OneOf({1, -1, 100});
  // The count may be negative, which as a vector size would become huge; the clamp makes it an
  // empty curve.
  Curve curve{.times = std::vector<double>(std::max(count, 0)),
              .intensities = input.Reals<double>(noise, count)};
  const double interval = input.HostileReal(0.02, 2);
  const double height = input.HostileReal(0, 200);
  const double arrival = input.Real(0, count);
  const double rise = input.Real(1, 60);
  for (int i = 0; i < count; ++i) {
    // Zero until the bolus arrives, so earlier samples are noise alone. The curve peaks at an
    // elapsed value of 1, rise samples after arrival, at height / e: 200 gives about 73.6.
    const double elapsed = std::max(i - arrival, 0.0) / rise;
    curve.times[i] = i * interval;
    curve.intensities[i] += height * elapsed * std::exp(-elapsed);
  }
  // The test for a positive count must come first, as the index below needs at least one sample.
  while (count > 0 && input.Rarely()) {
    curve.times[input.Int(0, count - 1)] = input.HostileReal(-10, 1000);
  }
  return curve;
}

void Fit(Input& input, TicFitRecord& record) {
  const int count = input.Extent(160);
  const int window = input.HostileInt(1, 12);
  Curve curve = MakeCurve(input, count);
  // A moving window yields count - window + 1 values: 160 samples and a window of 12 leave 149. A
  // window that does not fit leaves empty buffers.
  std::vector<double> times(window >= 1 && window <= count ? count - window + 1 : 0);
  std::vector<double> intensities = times;
  std::vector<double> fitted = times;
  std::int32_t decimatedCount = 0;
  TicFitResults results;
  const auto span = [&] { return input.HostileReal(0, 20); };
  QEF_NonLinearRegressionExecute(
      input.RarelyNull(curve.times.data()), input.RarelyNull(curve.intensities.data()), window,
      count, span(), span(), span(), span(), span(), input.RarelyNull(times.data()),
      input.RarelyNull(intensities.data()), input.RarelyNull(fitted.data()),
      input.RarelyNull(&decimatedCount), input.RarelyNull(&results), input.RarelyNull(&record),
      input.HostileInt(0, 4));
}

void Update(Input& input, TicFitRecord& record) {
  const int count = input.Extent(60);
  Curve curve = MakeCurve(input, count);
  // Half the updates first overwrite part of the record: one of the five parameter rows, the
  // baseline and the start index, which may lie past the curve's end. The changes stay for later
  // updates.
  if (input.Flag()) {
    for (double& parameter : record.parameters[input.Int(0, 4)]) {
      parameter = input.HostileReal(0, 20);
    }
    record.baseline = input.HostileReal(0, 20);
    record.startIndex = input.HostileInt(0, 60);
  }
  // Copied for its length, one value a sample.
  std::vector<double> fitted = curve.times;
  TicFitResults results;
  QEF_UpdateFitLine(input.HostileReal(0, 100), input.RarelyNull(curve.times.data()),
                    input.RarelyNull(curve.intensities.data()), input.RarelyNull(fitted.data()),
                    count, input.RarelyNull(&results), input.RarelyNull(&record),
                    input.HostileInt(0, 4));
}

// A fit is slow, so there is one at most.
void TimeIntensityCurves(Input& input) {
  // Both settings are made before the first library call and hold for the whole input.
  const host::ScopedSetting rate(kSettings, "CBIAnalysisExpectedFrameFreq",
                                 std::to_string(input.HostileInt(1, 10)));
  const host::ScopedSetting smoothing(kSettings, "CBIAnalysisFirFilterMidNum",
                                      std::to_string(input.HostileInt(0, 9)));
  // Zeroed, because without a fit the first update starts from this record.
  TicFitRecord record{};
  if (input.Flag()) Fit(input, record);
  while (input.AnotherCall()) Update(input, record);
}

const Driver kDriver("tic", TimeIntensityCurves);

}  // namespace
}  // namespace qef::fuzz
