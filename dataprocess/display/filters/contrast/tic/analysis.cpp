/*
 * Fits a gamma variate to an intensity curve over time and corrects the curve with it.
 * TicRegressionExecute decimates the samples, and TicAnalyze smooths them, takes off a baseline,
 * finds the bolus and chooses how many samples to fit. The fit fills the record, from which the
 * model evaluation writes the fitted curve. Correct needs that curve as well as the trend and the
 * record, so it comes last before delivery. Analysis and correction leave out the last decimated
 * sample.
 */
#include "contrast/tic/analysis.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <vector>

#include "common/checks.h"
#include "common/saturate.h"
#include "contrast/tic/curve.h"
#include "kcl/resourcemgr.h"

namespace qef {
namespace {

constexpr char kSettings[] = "Product-GeneralSpecification";
constexpr int kMinInputSamples = 15;
constexpr int kMinDecimatedSamples = 5;
constexpr double kMinStep = 3;
constexpr double kUsualCurveSeconds = 120;
constexpr double kMinSeconds = 1e-5;
constexpr double kMinRateHz = 1e-5;

// Needs a window of at most count - 3; otherwise the step is 0 and TicDecimate would not advance.
// 15 samples and a window of 1 give 16 / 5 = 3.
int LongestStep(int count, int window) { return (count - window + 2LL) / kMinDecimatedSamples; }

int DecimationStep(std::span<const double> times, int window) {
  constexpr char kRateKey[] = "CBIAnalysisExpectedFrameFreq";
  const int expectedRate = AtLeast(kRateKey, ResourceMgr::GetValue(kSettings, kRateKey, 3), 1);
  // Written as a negation so that a NaN is refused as well. The rate below divides by this
  // difference.
  if (!(times[1] > times[0])) {
    Refuse("times[1] is ", times[1], "; it must lie after times[0], ", times[0]);
  }
  // The first two times stand for the whole curve's rate. At 20 Hz and an expected rate of 3, this
  // is ceil(6.67) - 1 = 6.
  const double step = std::max(kMinStep, std::ceil(1 / (times[1] - times[0]) / expectedRate) - 1);
  // The cap comes last, so on a short curve it overrides the minimum step of 3.
  return std::min(TruncateTo<int>(step), LongestStep(static_cast<int>(times.size()), window));
}

// Any span longer than the curve acts alike, so one sample more than the curve stands for them all.
int WashInSamples(double seconds, double lastTime, std::span<const double> times) {
  // The wash-in grows with curves longer than the usual 120 seconds: 10 seconds become 20 if the
  // last time is 240, but stay 10 if it is 60.
  const double scaled = std::max(seconds, std::ceil(lastTime / kUsualCurveSeconds * seconds));
  // These are the decimated times, so the result counts decimated samples: 20 seconds at a spacing
  // of 0.5 seconds are 40.
  const double samples = std::round(std::max(kMinRateHz, 1 / (times[1] - times[0])) * scaled);
  if (!(samples >= 0)) Refuse("washInSeconds is ", seconds, "; it must span at least 0 samples");
  return TruncateTo<int>(std::min(samples, static_cast<double>(times.size()) + 1));
}

// The gamma variate that peaks where and as high as the bolus does.
TicParameters GammaVariateStart(const TicSamples& curve, const TicBolus& bolus) {
  const double startTime = curve.times[bolus.start];
  const double duration = std::max(curve.times[bolus.end] - startTime, kMinSeconds);
  // The lower limits keep the divisions and the power finite when the peak is the first or last
  // sample of the bolus.
  const double rise = std::max(curve.times[bolus.peak] - startTime, kMinSeconds);
  const double decay = std::max(duration - rise, kMinSeconds);
  // The curve a * t^shape * exp(-t / decay) peaks at shape * decay, which is the rise. A rise of 4
  // in a duration of 6 gives a decay of 2 and a shape of 2. The first parameter scales the value
  // there to the bolus's peak.
  const double shape = rise / decay;
  return {std::pow(rise, -shape) * curve.values[bolus.peak] * std::exp(shape), shape, decay, 0};
}

// The first sample after the wash-in at which the trend's slope is near its set fraction.
std::optional<int> FitEnd(const std::vector<double>& trend, int start, int washIn,
                          const TicOptions& options) {
  std::vector<double> differences(trend.size());
  std::adjacent_difference(trend.begin(), trend.end(), differences.begin());
  // adjacent_difference copies the first value here, which is a level and not a slope.
  differences[0] = 0;
  const std::vector<double> slopes = TicMovingAverage(differences, options.slopeWindow);
  const double steepest = std::accumulate(slopes.begin() + start, slopes.end(), 0.0,
                                          [](double a, double b) { return std::max(a, b); });
  // With a steepest slope of 8 and a divisor of 4, a slope between 1.5 and 2.5 ends the fit. If no
  // slope is positive, the tolerance is 0 and the strict comparison finds nothing.
  const double target = steepest / options.slopeDivisor;
  const double tolerance = steepest / (4 * options.slopeDivisor);
  for (int i = start + 1 + washIn; i < std::ssize(slopes); ++i) {
    if (std::abs(slopes[i] - target) < tolerance) return i;
  }
  return std::nullopt;
}

// `count` samples from the start of the bolus, which is time 0. Those after its end are 0.
TicCurve Segment(const TicSamples& curve, const TicBolus& bolus, int count) {
  TicCurve segment;
  for (int i = bolus.start; i < bolus.start + count; ++i) {
    // The first time would be 0; the lower limit keeps it positive.
    segment.times.push_back(std::max(kMinSeconds, curve.times[i] - curve.times[bolus.start]));
    segment.values.push_back(i <= bolus.end ? curve.values[i] : 0);
  }
  return segment;
}

// Fills the record and returns the trend, which is empty if the wash-in outlasts the curve.
std::vector<double> TicAnalyze(const TicSamples& decimated, int washIn, const TicOptions& options,
                               TicFitRecord& record) {
  const int smoothing = ResourceMgr::GetValue(kSettings, "CBIAnalysisFirFilterMidNum", 1);
  std::vector<double> values = TicMovingAverage(decimated.values, smoothing);
  record.baseline = TicBaseline(values);
  // TicTrim compares with fractions of the peak, so the baseline has to be off before it runs.
  for (double& value : values) value -= record.baseline;
  const TicSamples curve{decimated.times, values};
  const TicBolus bolus = TicTrim(values);
  record.startIndex = bolus.start;

  std::vector<double> trend;
  // One past the last sample to fit; it stands if FitEnd finds nothing or the wash-in outlasts the
  // curve.
  int fitEnd = bolus.end + 1;
  int retryCount = 0;
  // This also bounds Segment, which reads up to bolus.start + washIn.
  if (bolus.start + washIn <= std::ssize(values)) {
    trend = TicMovingAverage(TicMedianFilter(values, options.medianWindow), options.trendWindow);
    fitEnd = FitEnd(trend, bolus.start, washIn, options).value_or(fitEnd);
    retryCount = washIn;
  }
  const int fitCount = fitEnd - bolus.start;
  // Holds enough samples for either count. The retry count is the larger one only if FitEnd found
  // nothing, since an end it finds lies more than washIn samples after the start.
  const TicCurve segment = Segment(curve, bolus, std::max(fitCount, retryCount));
  TicFit(GammaVariateStart(curve, bolus), segment.Samples(), fitCount, retryCount, record);
  return trend;
}

// Takes the baseline off, and over the wash-in swaps the trend for the fitted curve.
void Correct(std::span<double> intensities, std::span<const double> trend,
             std::span<const double> fitted, const TicFitRecord& record, int washIn) {
  // This implies the condition under which TicAnalyze fills the trend, so an empty trend is not
  // read.
  const bool ramps = record.startIndex + washIn < std::ssize(intensities);
  for (int i = 0; i < std::ssize(intensities); ++i) {
    const int elapsed = i - record.startIndex;
    double excess = 0;
    if (ramps && elapsed > 0) {
      // With a wash-in of 4, the samples after the start get shares of 0.25, 0.5, 0.75 and then 1.
      // A wash-in of 0 goes straight to 1 without dividing.
      const double share = elapsed < washIn ? static_cast<double>(elapsed) / washIn : 1;
      excess = (trend[i] - fitted[i]) * share;
    }
    intensities[i] -= excess + record.baseline;
  }
}

// The last sample is written but not counted.
void Deliver(const TicCurve& decimated, const TicOutputs& outputs) {
  std::copy(decimated.times.begin(), decimated.times.end(), outputs.decimatedTimes);
  std::copy(decimated.values.begin(), decimated.values.end(), outputs.decimatedIntensities);
  *outputs.decimatedCount = static_cast<int>(decimated.times.size()) - 1;
}

}  // namespace

bool TicIsLongEnough(int count) { return count >= kMinInputSamples; }

// The step is (count - window + 2) / 5, which is 0 beyond this.
int TicLongestWindow(int count) { return count - 3; }

TicStatus TicRegressionExecute(const TicSamples& samples, const TicOptions& options,
                               const TicOutputs& outputs) {
  TicCurve decimated =
      TicDecimate(samples, options.window, DecimationStep(samples.times, options.window));
  const int count = static_cast<int>(decimated.times.size()) - 1;
  // The capped step does not rule this out: 15 samples with a window of 1 and a step of 3 give
  // five samples, of which four count. The decimated curve is then delivered uncorrected, and the
  // fitted curve, results and record are left untouched.
  if (count < kMinDecimatedSamples) {
    Deliver(decimated, outputs);
    return kTicTooFewSamples;
  }

  const TicSamples counted = decimated.Samples().First(count);
  const int washIn = WashInSamples(options.washInSeconds, samples.times.back(), counted.times);
  TicFitRecord record = *outputs.record;  // which keeps the reserved bytes
  const std::vector<double> trend = TicAnalyze(counted, washIn, options, record);

  const double duration = samples.times.back() - samples.times.front();
  const std::span fitted(outputs.fitted, count);
  const TicStatus status =
      TicEvaluateModel(duration, counted, record, options.model, fitted, *outputs.results);
  // Overwrites the intensities that `counted` views, so the analysis and the model evaluation must
  // be done by now. It runs whatever their status is.
  Correct(std::span(decimated.values).first(count), trend, fitted, record, washIn);
  Deliver(decimated, outputs);
  *outputs.record = record;
  return status;
}

}  // namespace qef
