/*
 * Two entry points turn raw pointers, counts and numbers into checked spans and structures and
 * hand those on. The first runs the whole regression on a curve; the second evaluates one model
 * from the parameters already in a record. Both work inside Guarded with kTicFailed as the
 * fallback result. The checks come first because TicEvaluateModel uses the model and the start
 * index as array indices without testing them.
 */
#include <span>
#include <string_view>

#include "common/checks.h"
#include "common/guard.h"
#include "common/saturate.h"
#include "contrast/tic/analysis.h"
#include "contrast/tic/fit.h"
#include "qef/contrast.h"

using namespace qef;

namespace {

TicModel Model(int model) {
  // The value later selects a row of the record's parameters, so the range check has to precede
  // the cast: 4 is the last model and 5 is refused.
  return static_cast<TicModel>(InRange("model", model, 0, kTicModelCount - 1));
}

// A sample that is not finite would spoil the baseline, the fit or its figures.
std::span<const double> FiniteArray(std::string_view name, const double* values, int count) {
  const std::span<const double> array = Array(name, values, count);
  FiniteEntries(name, array);
  return array;
}

TicSamples Samples(const double* times, const double* intensities, int count) {
  // Checked before the spans are built, because an empty curve has no peak to measure and would
  // leave no valid start index.
  AtLeast("count", count, 1);
  return {FiniteArray("times", times, count), FiniteArray("intensities", intensities, count)};
}

// A window that leaves no decimation step is reported, and the curve then counts as too short.
bool WindowFits(int window, int count) {
  // This inner guard keeps a bad window from ending the outer call as kTicFailed; the caller gets
  // false and can answer kTicTooFewSamples.
  return Guarded(false, [&] {
    InRange("window", window, 1, TicLongestWindow(count));
    return true;
  });
}

}  // namespace

int32_t QEF_NonLinearRegressionExecute(const double* times, const double* intensities,
                                       int32_t window, int32_t count, double washInSeconds,
                                       double medianWindow, double trendWindow, double slopeWindow,
                                       double slopeDivisor, double* decimatedTimes,
                                       double* decimatedIntensities, double* fitted,
                                       int32_t* decimatedCount, TicFitResults* results,
                                       TicFitRecord* record, int32_t model) {
  return Guarded(kTicFailed, [&] {
    const TicOptions options{.window = window,
                             .washInSeconds = washInSeconds,
                             .medianWindow = TruncateTo<int>(medianWindow),
                             .trendWindow = TruncateTo<int>(trendWindow),
                             .slopeWindow = TruncateTo<int>(slopeWindow),
                             .slopeDivisor = Finite("slopeDivisor", slopeDivisor),
                             .model = Model(model)};
    // The length is tested first, so the longest window is worked out only for a curve that is
    // long enough. A short curve returns here before the output pointers are checked, and nothing
    // is written.
    if (!TicIsLongEnough(count) || !WindowFits(window, count)) return kTicTooFewSamples;
    const TicOutputs outputs{NotNull("decimatedTimes", decimatedTimes),
                             NotNull("decimatedIntensities", decimatedIntensities),
                             NotNull("fitted", fitted),
                             NotNull("decimatedCount", decimatedCount),
                             NotNull("results", results),
                             NotNull("record", record)};
    return TicRegressionExecute(Samples(times, intensities, count), options, outputs);
  });
}

int32_t QEF_UpdateFitLine(double duration, const double* times, const double* intensities,
                          double* fitted, int32_t count, TicFitResults* results,
                          const TicFitRecord* record, int32_t model) {
  return Guarded(kTicFailed, [&] {
    const TicSamples samples = Samples(times, intensities, count);
    // Samples has already ensured a count of at least 1, so the range 0 .. count - 1 is not empty.
    // The null check here also covers the uses of the record below.
    InRange("startIndex", NotNull("record", record)->startIndex, 0, count - 1);
    Finite("baseline", record->baseline);
    return TicEvaluateModel(Finite("duration", duration), samples, *record, Model(model),
                            Array("fitted", fitted, count), *NotNull("results", results));
  });
}
