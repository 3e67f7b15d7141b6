/*
 * Tests the fit of time-intensity curves from raw samples to reported figures. A run decimates the
 * samples, subtracts a baseline, fits a model and leaves a record; the fit line call evaluates a
 * model from that record on the decimated curve. The helpers below feed both with a synthetic
 * bolus or with ramps whose decimated values follow from the index. Output buffers start at -1,
 * which tells a call that refused its input from one that cleared or wrote its results. Filters,
 * trimming and optimiser are also checked on their own.
 */
#include <bit>
#include <cmath>

#include <gmock/gmock.h>

#include "contrast/tic/curve.h"
#include "contrast/tic/optimiser.h"
#include "phantoms/contrasthost.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::CurveFit;
using phantom::Bolus;
using testing::DoubleNear;
using testing::Each;
using testing::ElementsAre;
using testing::Pointwise;

constexpr char kSettings[] = "Product-GeneralSpecification";

// The intensity of each sample is its index.
Bolus Ramp(int count, double rateHz) {
  Bolus ramp;
  for (int i = 0; i < count; ++i) {
    // A negative rate gives times that run backwards, which one of the refusals relies on.
    ramp.times.push_back(i / rateHz);
    ramp.intensities.push_back(i);
  }
  return ramp;
}

int Evaluate(const Bolus& curve, CurveFit& fit, int model) {
  // The fill shows whether the call touched the line: refused input leaves -1, an invalid model
  // leaves 0.
  fit.fitted.assign(curve.times.size(), -1);
  return QEF_UpdateFitLine(16, curve.times.data(), curve.intensities.data(), fit.fitted.data(),
                           static_cast<int>(curve.times.size()), &fit.results, &fit.record, model);
}

TEST(TicCurveFit, RecoversANoisyBolus) {
  const Bolus bolus = phantom::MakeBolus();
  CurveFit fit;
  ASSERT_EQ(fit.Run(bolus, 0), 0);
  EXPECT_GT(fit.results.adjustedR2, 0.98);
  EXPECT_NEAR(fit.results.peakTime, Bolus::kPeakSeconds, 1);
  EXPECT_NEAR(fit.results.peak, Bolus::kHeight, 0.03 * Bolus::kHeight);
  EXPECT_NEAR(fit.record.baseline, Bolus::kBaseline, 0.5);

  // The trend gives way to the fit over 30 s, which are 100 decimated samples.
  TicCurve decimated = TicDecimate({bolus.times, bolus.intensities}, 3, 3);
  // Decimation yields one sample more than the count that the fit reports, so the last one goes.
  decimated.times.pop_back();
  decimated.values.pop_back();
  std::vector<double> above = decimated.values;
  for (double& value : above) value -= fit.record.baseline;
  const std::vector<double> trend = TicMovingAverage(TicMedianFilter(above, 5), 9);
  for (int i = 0; i < fit.count; ++i) {
    // At share 0 the sample stays as measured; at 1 it becomes the fitted value plus the sample's
    // distance from the trend. 50 samples after the start the share is 0.5.
    const double share = std::clamp((i - fit.record.startIndex) / 100.0, 0.0, 1.0);
    ASSERT_NEAR(fit.intensities[i], above[i] - share * (trend[i] - fit.fitted[i]), 1e-9) << i;
  }

  for (const int model : {1, 2, 3}) {
    // The run above asked for model 0, yet its record also serves these models, so no new fit is
    // needed.
    EXPECT_EQ(Evaluate({decimated.times, decimated.values}, fit, model), 0);
    EXPECT_GT(fit.results.adjustedR2, 0.9) << model;
  }
}

TEST(TicCurveFit, DecimatesByRateAndLength) {
  struct Case {
    int samples, window;
    double rateHz;
    int step, count, result;
  };
  // Steps of 3 at 10 Hz and 6 at 20 Hz both span 0.3 s. At 100 Hz that would take 30 samples, more
  // than the 27 given, so the step drops to 5. Result 1 with a count of -1 means nothing was
  // written; with a count of 4 the curve was decimated but is too short to fit.
  for (const Case c : {Case{14, 1, 10, 0, -1, 1},
                       {20, 0, 10, 0, -1, 1},
                       {20, 18, 10, 0, -1, 1},
                       {15, 1, 10, 3, 4, 1},
                       {16, 1, 10, 3, 5, 0},
                       {60, 4, 20, 6, 9, 0},
                       {27, 1, 100, 5, 5, 0}}) {
    CurveFit fit;
    fit.window = c.window;
    EXPECT_EQ(fit.Run(Ramp(c.samples, c.rateHz), 4), c.result) << c.samples;
    ASSERT_EQ(fit.count, c.count) << c.samples;
    EXPECT_EQ(fit.times[c.count + 1], -1);
    for (int i = 0; i <= c.count; ++i) {
      // A decimated sample carries the time of the last raw sample in its window and the window's
      // mean. With window 4 and step 6, i = 2 covers samples 12 to 15: time 15 / 20 s, mean 13.5.
      const int last = c.window - 1 + i * c.step;
      // The sample just past the count is written too, but without the baseline taken off.
      const double baseline = i < c.count ? fit.record.baseline : 0;
      EXPECT_EQ(fit.times[i], last / c.rateHz);
      EXPECT_NEAR(fit.intensities[i] + baseline, last - (c.window - 1) / 2.0, 1e-9);
    }
  }
}

TEST(TicCurveFit, FiltersAndTrimsShortCurves) {
  const std::vector<double> values = {9, 3, 6, 12, 15};
  // A width of 4 acts like 3, one neighbour on each side. The ends average what is there: 9 and 3
  // give 6, 12 and 15 give 13.5.
  EXPECT_THAT(TicMovingAverage(values, 4), ElementsAre(6, 6, 7, 11, 13.5));
  // The ends come out as if the missing neighbour were 0: the middle one of 0, 9 and 3 is 3.
  EXPECT_THAT(TicMedianFilter(values, 3), ElementsAre(3, 6, 6, 12, 12));
  // An even width looks at the sample and the one before it and takes the larger: 9 and 3 give 9.
  EXPECT_THAT(TicMedianFilter(values, 2), ElementsAre(9, 9, 6, 12, 15));
  // Samples below zero still give a baseline above zero.
  EXPECT_DOUBLE_EQ(TicBaseline(std::vector<double>(20, -1)), 1e-5 / 15);

  std::vector<double> pulse(60);
  // The plateau covers samples 22 to 31, with its peak at 26; the other two expected positions lie
  // outside it on either side.
  std::fill_n(pulse.begin() + 22, 10, 90);
  pulse[26] = 100;
  EXPECT_THAT(TicTrim(pulse), testing::FieldsAre(15, 26, 34));
}

TEST(TicCurveFit, TheOptimiserFindsAPositiveMinimum) {
  const auto bowl = [](const TicParameters& p) {
    const TicParameters d = p - TicParameters(30, 2, 0.5, 1);
    // The mixed term ties two parameters together, so the minimum cannot be found by treating each
    // on its own.
    return d[0] * d[0] + 9 * d[1] * d[1] + 3 * std::pow(d[2] + d[1], 2) + d[3] * d[3];
  };
  EXPECT_LT(cv::norm(TicMinimize(bowl, {1, 1, 1, 5}) - TicParameters(30, 2, 0.5, 1)), 0.01);
  const TicParameters start(-1, 0, 2, 3);
  // Without any gain the start comes back unchanged, even its -1 and 0.
  EXPECT_EQ(TicMinimize([](const TicParameters&) { return 1.0; }, start), start);
  // This function falls without end; the floor of 1e-10 stops it and keeps the result positive.
  EXPECT_EQ(TicMinimize([](const TicParameters& p) { return p[0]; }, start)[0], 1e-10);
}

TEST(TicCurveFit, RefusesAWindowThatLeavesNoStepButNotAShortCurve) {
  LogCapture log;
  CurveFit fit;
  // 20 samples: a window of 17 still leaves a step of 1, 18 leaves none.
  for (const int window : {0, -5, 18, 20, 21, INT32_MAX}) {
    fit.window = window;
    EXPECT_EQ(fit.Run(Ramp(20, 10), 0), 1) << window;
    EXPECT_TRUE(log.Refused("window")) << window;
    EXPECT_EQ(fit.count, -1);
    EXPECT_THAT(fit.times, Each(-1));
  }

  // A curve too short to fit yet is no fault of the host's.
  fit.window = 0;
  EXPECT_EQ(fit.Run(Ramp(14, 10), 0), 1);
  fit.window = 17;
  EXPECT_EQ(fit.Run(Ramp(20, 10), 0), 1);
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
  // Step 1 leaves four windows of 17 in 20 samples, which makes a count of 3: decimated, but not
  // fitted.
  EXPECT_EQ(fit.count, 3);
}

TEST(TicFitLine, EvaluatesEveryModel) {
  CurveFit fit;
  // The curves start at sample 2, so sample 5 lies three seconds in. Model 0 then gives 2 * 3^3 *
  // exp(-3 / 4), which is 54 * exp(-0.75).
  fit.record = {
      {{2, 3, 4, 0}, {2, 1, 0.5, 1}, {9, 2, 0.1, 1}, {5, 2, 4, 0}, {7, 0.5, 1, 0}}, 3, 2, {}};
  const double atThreeSeconds[] = {
      54 * std::exp(-0.75), 4 * std::exp(-1) + 1, 4.5 * (1 + std::erf(1.5)) * std::exp(-0.3) - 1,
      5 * std::sqrt(8 / (6 * CV_PI)) * std::exp(0.5 - 4.0 / 3 - 0.75), 7 * (1 - std::exp(-1.5))};
  for (int model = 0; model < 5; ++model) {
    EXPECT_EQ(Evaluate(Ramp(8, 1), fit, model), 0);
    EXPECT_NEAR(fit.fitted[5], atThreeSeconds[model], 1e-12) << model;
    EXPECT_EQ(fit.fitted[0], 0) << model;
  }
  fit.record.parameters[4][2] = 0;
  EXPECT_EQ(Evaluate(Ramp(8, 1), fit, 4), -1);
  EXPECT_THAT(fit.fitted, Each(0));
  EXPECT_EQ(fit.results.peak, 0);
}

TEST(TicFitLine, MeasuresTheCurve) {
  // 27 t (2 / 3)^t from t = 0 at the third sample, every two seconds.
  CurveFit fit;
  // A decay time of 1 / ln 1.5 turns the exponential into powers of 2 / 3. At t = 2 the curve is
  // 27 * 2 * 4 / 9 = 24, its highest sample, though the continuous peak lies near 2.47.
  fit.record = {{{27, 1, 1 / std::log(1.5), 0}}, 10, 2, {}};
  const std::vector<double> above = {
      0, 0, 0, 24, 64.0 / 3, 128.0 / 9, 2048.0 / 243, 10240.0 / 2187};
  Bolus curve = Ramp(8, 0.5);
  // Residuals of plus and minus 1 make the sum of their squares exactly 8.
  for (int i = 0; i < 8; ++i) curve.intensities[i] = 10 + above[i] + (i % 2 == 0 ? 1 : -1);
  ASSERT_EQ(Evaluate(curve, fit, 0), 0);
  EXPECT_THAT(fit.fitted, Pointwise(DoubleNear(1e-9), above));

  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(curve.intensities, mean, deviation);
  // Both sums are divided by their degrees of freedom, 4 for the residuals and 7 for the samples.
  // The deviation divides by 8, hence the factor.
  const double r2 = 1 - (8.0 / 4) / (8 * deviation[0] * deviation[0] / 7);
  const std::vector<double> expected = {24, 4, 6, 12, 6, 2, 2 * cv::sum(above)[0], 3, 10, r2, 1};
  // The cast compiles only while the results are as large as eleven doubles, and the comparison
  // also pins their order.
  EXPECT_THAT((std::bit_cast<std::array<double, 11>>(fit.results)),
              Pointwise(DoubleNear(1e-9), expected));
}

TEST(TicCurveFit, LogsAModelThatStaysInvalid) {
  LogCapture log;
  Bolus curve = Ramp(30, 10);
  // Finite samples whose squared residuals lie beyond the range of doubles.
  for (int i = 0; i < 30; ++i) curve.intensities[i] = i % 2 * 1e300;
  CurveFit fit;
  fit.washInSeconds = 1;
  EXPECT_EQ(fit.Run(curve, 0), -1);
  EXPECT_THAT(log.TakeErrors(), testing::Contains("TicFit: FitMethod: 3, Invalid optimal vector."));
  // The result is the same, but this time no error is logged.
  fit.washInSeconds = 1e300;
  EXPECT_EQ(fit.Run(curve, 0), -1);
  EXPECT_THAT(log.TakeErrors(), testing::IsEmpty());
}

TEST(TicCurveFit, RefusesBadInput) {
  LogCapture log;
  CurveFit fit;
  const auto refused = [&](const Bolus& curve, int model, const char* culprit) {
    return fit.Run(curve, model) == -1 && log.Refused(culprit) && fit.times[0] == -1;
  };
  EXPECT_TRUE(refused(Ramp(40, 10), 5, "model"));
  EXPECT_TRUE(refused(Ramp(40, -10), 0, "times[1]"));
  fit.washInSeconds = -500;
  EXPECT_TRUE(refused(Ramp(400, 1), 0, "washInSeconds"));
  // The setting stays in force to the end of the test, so runs that must fail for another reason
  // come before it.
  const host::ScopedSetting rate(kSettings, "CBIAnalysisExpectedFrameFreq", "0");
  EXPECT_TRUE(refused(Ramp(40, 10), 0, "CBIAnalysisExpectedFrameFreq"));
  // Eight samples have indices 0 to 7, so 8 is the first one out of range.
  fit.record.startIndex = 8;
  EXPECT_EQ(Evaluate(Ramp(8, 1), fit, 0), -1);
  EXPECT_TRUE(log.Refused("startIndex"));
  EXPECT_THAT(fit.fitted, Each(-1));
}

// A sample that is not finite would spoil the baseline, the fit or the figures without a word.
TEST(TicCurveFit, RefusesASampleOrFigureThatIsNotFinite) {
  LogCapture log;
  const Bolus bolus = phantom::MakeBolus();
  const int last = static_cast<int>(bolus.times.size()) - 1;
  CurveFit fitted;
  ASSERT_EQ(fitted.Run(bolus, 0), 0);
  const int count = fitted.count;
  const TicFitRecord record = fitted.record;
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    // Builds the start of the expected report, such as "times[5] is nan; it must be finite", so
    // the name, the index and the value must all be right.
    const auto culprit = [&](const char* name, int index) {
      return testing::Message() << name << "[" << index << "] is " << value
                                << "; it must be finite";
    };
    for (const int index : {0, 5, 225, last}) {
      Bolus curve = bolus;
      curve.intensities[index] = value;
      // A fresh fit for each index: the checks below need a count and buffers that no earlier
      // success has filled.
      CurveFit fit;
      EXPECT_EQ(fit.Run(curve, 0), -1);
      EXPECT_TRUE(log.Refused(culprit("intensities", index).GetString()));
      EXPECT_THAT(fit.times, Each(-1));
      EXPECT_EQ(fit.count, -1);
      curve = bolus;
      curve.times[index] = value;
      EXPECT_EQ(fit.Run(curve, 0), -1);
      EXPECT_TRUE(log.Refused(culprit("times", index).GetString()));
      EXPECT_THAT(fit.fitted, Each(-1));
    }
    CurveFit fit;
    fit.slopeDivisor = value;
    EXPECT_EQ(fit.Run(bolus, 0), -1);
    EXPECT_TRUE(log.Refused("slopeDivisor"));

    // The fit line takes the decimated curve and the record of the fit.
    const auto evaluate = [&](double duration, std::vector<double> times,
                              std::vector<double> intensities, const TicFitRecord& fitRecord) {
      fit.fitted.assign(count, -1);
      return QEF_UpdateFitLine(duration, times.data(), intensities.data(), fit.fitted.data(), count,
                               &fit.results, &fitRecord, 0);
    };
    const std::vector<double> times(fitted.times.begin(), fitted.times.begin() + count);
    const std::vector<double> intensities(fitted.intensities.begin(),
                                          fitted.intensities.begin() + count);
    std::vector<double> spoilt = times;
    spoilt[count / 2] = value;
    EXPECT_EQ(evaluate(90, spoilt, intensities, record), -1);
    EXPECT_TRUE(log.Refused(culprit("times", count / 2).GetString()));
    spoilt = intensities;
    spoilt[count - 1] = value;
    EXPECT_EQ(evaluate(90, times, spoilt, record), -1);
    EXPECT_TRUE(log.Refused(culprit("intensities", count - 1).GetString()));
    EXPECT_EQ(evaluate(value, times, intensities, record), -1);
    EXPECT_TRUE(log.Refused("duration"));
    TicFitRecord withoutBaseline = record;
    withoutBaseline.baseline = value;
    EXPECT_EQ(evaluate(90, times, intensities, withoutBaseline), -1);
    EXPECT_TRUE(log.Refused("baseline"));
    EXPECT_THAT(fit.fitted, Each(-1));
    // The same arguments without a spoilt value succeed, so each refusal above was due to that
    // value alone.
    EXPECT_EQ(evaluate(90, times, intensities, record), 0);
    EXPECT_THAT(fit.fitted, Each(testing::Ge(0)));
  }
}

}  // namespace
}  // namespace qef::test
