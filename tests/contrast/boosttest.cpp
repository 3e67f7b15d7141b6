/*
 * Checks the contrast boost and log filters against formulas written out here, then at extreme
 * values and for refused parameters. Boost and Log wrap the library's entry points and return an
 * output prefilled with 7, so a call that wrote nothing can be recognised. The filters also change
 * the intensity frame in place, which is why many tests pass a clone and compare it afterwards.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/contrast.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/fields.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;

// The generator starts from a fixed seed, so each run tests the same values.
cv::Mat1f RandomIntensities(float lowest, float highest) {
  cv::Mat1f intensity(23, 37);
  cv::RNG(1).fill(intensity, cv::RNG::UNIFORM, lowest, highest);
  return intensity;
}

// Passing a cv::Mat1f by value copies the header and not the pixels, so the filter's changes reach
// the caller's frame.
cv::Mat1b Boost(cv::Mat1f intensity, const cv::Mat1b& image, const CbiBoostParams& params) {
  cv::Mat1b out(image.size(), 7);
  PDA_CBIboost_FilterFrame(nullptr, intensity[0], image.data, out.data, {out.cols, out.rows, {}},
                           &params);
  return out;
}

// The parameters of one log filter call. A test names the fields it changes and keeps the defaults
// for the rest. Each call creates its own handle, so nothing carries over from one call to the
// next.
struct Log {
  float percentile = 1;
  int minUpper = 0;
  int base = 0;
  float curvature = 20;
  float lowCut = 0;
  float gainDb = 0;

  cv::Mat1b operator()(cv::Mat1f intensity) const {
    const auto table = host::Own(PDA_CBIboost_Create(), PDA_CBIboost_Release);
    cv::Mat1b out(intensity.size(), 7);
    PDA_CBILog_FilterFrame(table.get(), intensity[0], out.data, {out.cols, out.rows, {}},
                           percentile, minUpper, base, curvature, lowCut, gainDb);
    return out;
  }
};

TEST(ContrastBoost, FollowsItsFormulaInEveryMode) {
  cv::Mat1f intensity = RandomIntensities(-50, 900);
  // A value equal to the threshold of 300 must count as below it. The random values stay under
  // 900, so the 1000 in the next line is the maximum, and the formula's span is 1000 - 300 = 700.
  intensity(0) = 300;
  intensity(1) = 1000;
  const cv::Mat1b image = RandomFrame(intensity.size(), 2, 0, 120);
  cv::Mat1d gain;
  // The gain at the maximum is exp(0.5 * 3 * (1 + 0.25) - 0.5) = exp(1.375), about 3.96.
  cv::exp(0.5 * (3 * ((cv::Mat1d(intensity) - 300) / 700 + 0.25)) - 0.5, gain);
  gain.setTo(0, intensity <= 300);
  cv::Mat1d mean;
  cv::blur(gain, mean, {5, 2});
  cv::Mat1d detail = gain.clone();
  // Detail mode keeps a gain only where it exceeds its local mean by more than 0.4.
  detail.setTo(0, gain - mean <= 0.4);
  cv::Mat1f thresholded = intensity.clone();
  thresholded.setTo(0, intensity <= 300);

  // The cases also fix which mode wins. Smoothing sizes of 5 x 0 and 0 x 3 mean no smoothing, and
  // in the second case 5 x 2 smoothing takes precedence although the detail flag is set.
  const std::pair<CbiBoostParams, cv::Mat1d> cases[] = {
      {{0, 300, 3, 0.25, 0.5, -0.5, 5, 0, 0, 0, 0, 0}, gain},
      {{0, 300, 3, 0.25, 0.5, -0.5, 5, 2, 1, 9, 0, 0}, mean},
      {{0, 300, 3, 0.25, 0.5, -0.5, 0, 3, 1, 0.4f, 5, 2}, detail}};
  for (const auto& [params, map] : cases) {
    const cv::Mat1f frame = intensity.clone();
    const cv::Mat1b expected = cv::Mat(map.mul(cv::Mat1d(image)));
    // The tolerance of one grey level absorbs differences in rounding.
    EXPECT_TRUE(Matches(Boost(frame, image, params), expected, 1));
    // The filter leaves its thresholded input behind: values up to 300 have become 0 in the
    // caller's frame.
    EXPECT_TRUE(Matches(frame, thresholded));
  }
}

TEST(ContrastBoost, TheBrightestProductsAreWhite) {
  const cv::Mat1b image = (cv::Mat1b(1, 8) << 9, 9, 0, 9, 9, 9, 9, 9);
  const cv::Mat1f intensity = (cv::Mat1f(1, 8) << NAN, 1e12, 1e12, 1, 2, 2, 2, 2);
  // exp(30) fits in a float and exp(1000) does not, yet both must give the same picture. The black
  // pixel under 1e12 must stay 0, although infinity times 0 is NaN.
  for (const float gain : {30.0f, 1000.0f}) {
    // NaN and the value at the threshold get no gain. A 2 lies so little above the threshold,
    // measured against 1e12, that its gain is 1 and the 9 stays.
    EXPECT_THAT(Boost(intensity, image, {0, 1, gain, 0, 1, 0, 0, 0, 0, 0, 0, 0}),
                ElementsAre(0, 255, 0, 0, 9, 9, 9, 9));
    // The 3 x 1 mean spreads the huge gains to both neighbours. Further right, gains of 0, 1 and 1
    // average to 2/3, which turns 9 into 6.
    EXPECT_THAT(Boost(intensity, image, {0, 1, gain, 0, 1, 0, 3, 1, 0, 0, 0, 0}),
                ElementsAre(255, 255, 0, 255, 6, 9, 9, 9));
  }
  // No value exceeds this threshold, so the whole picture is black.
  EXPECT_EQ(cv::countNonZero(Boost(intensity, image, {0, 2e12, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0})), 0);
}

TEST(ContrastLog, FollowsItsCurveUpToThePercentile) {
  const cv::Mat1f intensity = RandomIntensities(-90000, 90000);
  const cv::Mat1f magnitude = cv::abs(intensity);
  std::vector<float> sorted(magnitude.begin(), magnitude.end());
  std::sort(sorted.begin(), sorted.end());
  // A percentile of 1 would point one past the end, so the rank is capped at the last element. In
  // the third case the smallest magnitude gives way to minUpper, and the span is 50000 + 3000 =
  // 53000.
  for (const Log log : {Log{}, Log{0.6f, 0, 2000, 5, 700, 6}, Log{0, 50000, -3000, 100, 0, -3}}) {
    const int rank = std::min<int>(log.percentile * sorted.size(), sorted.size() - 1);
    const double span = std::max<int>(sorted[rank], log.minUpper) - log.base;
    cv::Mat1b expected(intensity.size());
    std::transform(magnitude.begin(), magnitude.end(), expected.begin(), [&](float x) {
      // The cut comes off first, then the gain applies as an amplitude ratio, where 6 dB is about
      // 2, and then the base is subtracted.
      const double level =
          std::max((x - log.lowCut) * std::pow(10, log.gainDb / 20) - log.base, 0.);
      return std::min(255 * std::log1p(log.curvature * level / span) / std::log1p(log.curvature),
                      255.0);
    });
    const cv::Mat1f frame = intensity.clone();
    EXPECT_TRUE(Matches(log(frame), expected, 1));
    // The filter leaves absolute values in the caller's frame.
    EXPECT_TRUE(Matches(frame, magnitude));
  }
}

TEST(ContrastLog, ThePercentileIsExact) {
  cv::Mat1f intensity(1, 4096);
  // 77 is odd and so shares no factor with 4096: each value from 0 to 4095 occurs once, and the
  // value at a rank is the rank itself.
  for (int i = 0; i < 4096; ++i) intensity(i) = i * 77 % 4096;
  for (const int rank : {300, 1023, 1024, 2500, 4095}) {
    const Log line{.percentile = rank / 4096.0f, .curvature = 0};
    // The value at the percentile stays just below 255, so only the larger ones are white: 3795 of
    // them for rank 300.
    EXPECT_EQ(cv::countNonZero(line(intensity) == 255), 4095 - rank);
  }
}

TEST(ContrastLog, DegenerateCurvesAndValues) {
  const cv::Mat1f intensity = (cv::Mat1f(1, 6) << NAN, 10, 11, -1011, 3e9, INFINITY);
  // This negative curvature gives a straight line: -1011 has magnitude 1011, which lies 1001 above
  // the base of a 2550 span and gives 100.
  EXPECT_THAT((Log{0, 2560, 10, -1})(intensity), ElementsAre(0, 0, 0, 100, 255, 255));
  // The frame was passed without a clone, so the NaN has been replaced by 0 in it.
  EXPECT_EQ(intensity(0), 0);
  // The upper end of 5 lies below the base of 10, so the curve becomes a step: 10 is black and 11
  // is white.
  EXPECT_THAT((Log{0, 5, 10})(intensity), ElementsAre(0, 0, 255, 255, 255, 255));
  // 3e9 and infinity share 254, the grey of the percentile itself.
  EXPECT_THAT((Log{1, 0, 0, 0})(intensity), ElementsAre(0, 0, 0, 0, 254, 254));
  // The span is 155 + 100 = 255. The 11 at the cut lies 100 above the base and gives 99, while 10,
  // below the cut, is black even though the base is negative.
  EXPECT_THAT((Log{0, 155, -100, 0, 11})(intensity), ElementsAre(0, 0, 99, 255, 255, 255));
}

TEST(ContrastBoost, RefusalsReportWithoutThrowingOrWriting) {
  LogCapture log;
  const cv::Mat1f intensity(2, 2, -1.0f);
  const cv::Mat1b untouched(2, 2, 7);
  EXPECT_TRUE(
      Matches(Boost(intensity, untouched, {0, 1, 1, 0, 1, 0, 0, 0, 1, 0, 0, 3}), untouched));
  // The call above sets the detail flag with a size of 0 x 3.
  EXPECT_TRUE(log.Refused("detailWidth"));
  EXPECT_TRUE(Matches(Log{.percentile = -1}(intensity), untouched));
  EXPECT_TRUE(log.Refused("percentile"));
  PDA_CBILog_FilterFrame(nullptr, intensity.clone()[0], untouched.data, {2, 2, {}}, 1, 0, 0, 1, 0,
                         0);
  EXPECT_TRUE(log.Refused("handle"));
  // The frames were passed without a clone, so this also shows that a refusal comes before any
  // change: the boost would have left 0 here and the log 1.
  EXPECT_EQ(intensity(0), -1);
}

TEST(ContrastBoost, RefusesAParameterThatIsNotFiniteWhereItIsRead) {
  struct Case {
    CbiBoostParams mode;
    const char* name;
    void (*set)(CbiBoostParams&, double);
  };
  // The three modes differ in what they read. Smoothing wins over the detail flag, so only the
  // second mode uses detailThreshold, and in the other two even NaN there must have no effect.
  const CbiBoostParams smooth{0, 400, 1, 0, 1, 0, 5, 5, 1, 0.1f, 5, 5};
  const CbiBoostParams detail{0, 400, 1, 0, 1, 0, 0, 5, 1, 0.1f, 5, 5};
  const CbiBoostParams plain{0, 400, 1, 0, 1, 0, 0, 0, 0, 0.1f, 0, 0};
  std::vector<Case> read;
  for (const CbiBoostParams& mode : {smooth, detail, plain}) {
    read.insert(read.end(), {{mode, "threshold", SetField<&CbiBoostParams::threshold>},
                             {mode, "gain", SetField<&CbiBoostParams::gain>},
                             {mode, "offset", SetField<&CbiBoostParams::offset>},
                             {mode, "exponentScale", SetField<&CbiBoostParams::exponentScale>},
                             {mode, "exponentOffset", SetField<&CbiBoostParams::exponentOffset>}});
  }
  read.push_back({detail, "detailThreshold", SetField<&CbiBoostParams::detailThreshold>});
  const Case ignored[] = {{smooth, "detailThreshold", SetField<&CbiBoostParams::detailThreshold>},
                          {plain, "detailThreshold", SetField<&CbiBoostParams::detailThreshold>},
                          {plain, "reserved", SetField<&CbiBoostParams::reserved>}};
  LogCapture log;
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion();
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    for (const auto& [mode, name, set] : read) {
      CbiBoostParams params = mode;
      set(params, value);
      const cv::Mat1f intensity = lesion.intensity.clone();
      EXPECT_EQ(cv::countNonZero(Boost(intensity, lesion.grey, params) != 7), 0) << name;
      const auto culprit = testing::Message() << name << " is " << value << "; it must be finite";
      EXPECT_TRUE(log.Refused(culprit.GetString()));
      EXPECT_TRUE(Matches(intensity, lesion.intensity)) << name;
    }
    for (const auto& [mode, name, set] : ignored) {
      CbiBoostParams params = mode;
      set(params, value);
      // An ignored field must give the same picture as the unchanged mode, and no report.
      EXPECT_TRUE(Matches(Boost(lesion.intensity.clone(), lesion.grey, params),
                          Boost(lesion.intensity.clone(), lesion.grey, mode)))
          << name;
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    }
  }
}

// The threshold must be positive, and small enough only while the mask's scale of 2 / threshold
// stays a finite float: below that every pixel would be black.
TEST(ContrastBoost, RefusesAThresholdThatIsNotPositiveOrTooSmallForItsMask) {
  // This is 2^-127 plus 2^-149, the smallest step between floats. At 2^-127 itself, 2 / threshold
  // would be 2^128, just beyond the largest float.
  const float least = 0x1.000004p-127f;
  LogCapture log;
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion();
  const auto params = [](float threshold) {
    return CbiBoostParams{0, threshold, 3, 0.25, 0.5, -0.5, 0, 0, 0, 0, 0, 0};
  };
  const std::pair<float, std::string> refused[] = {{0.0f, "0"},
                                                   {-0.0f, "-0"},
                                                   {-1.0f, "-1"},
                                                   {-1e30f, "-1e+30"},
                                                   {std::nextafter(least, 0.0f), "5.87747e-39"}};
  // In the last case value and limit are neighbouring floats that print alike, so the message
  // shows the same number twice.
  for (const auto& [threshold, text] : refused) {
    SCOPED_TRACE(text);
    const cv::Mat1f intensity = lesion.intensity.clone();
    EXPECT_EQ(cv::countNonZero(Boost(intensity, lesion.grey, params(threshold)) != 7), 0);
    EXPECT_TRUE(log.Refused("threshold is " + text + "; it must be at least 5.87747e-39"));
    EXPECT_TRUE(Matches(intensity, lesion.intensity));
  }
  const cv::Mat1b tiny = Boost(lesion.intensity.clone(), lesion.grey, params(least));
  // More than half of the pixels are not black, so the mask still works at the smallest accepted
  // threshold.
  EXPECT_GT(cv::countNonZero(tiny), lesion.grey.total() / 2);
  // Both thresholds are negligible beside the intensities, so the pictures must agree.
  EXPECT_TRUE(Matches(tiny, Boost(lesion.intensity.clone(), lesion.grey, params(1e-30f))));
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

TEST(ContrastLog, RefusesACutOrGainThatIsNotFiniteAndAGainBeyondFloat) {
  struct Case {
    Log log;
    const char* culprit;
  };
  // 780 dB is a factor of 10^39, above the largest float of about 3.4e38, which corresponds to
  // 770.6 dB.
  const Case cases[] = {{{.lowCut = NAN}, "lowCut is nan; it must be finite"},
                        {{.lowCut = INFINITY}, "lowCut is inf; it must be finite"},
                        {{.lowCut = -INFINITY}, "lowCut is -inf; it must be finite"},
                        {{.gainDb = NAN}, "gainDb is nan; it must be finite"},
                        {{.gainDb = INFINITY}, "gainDb is inf; it must be finite"},
                        {{.gainDb = -INFINITY}, "gainDb is -inf; it must be finite"},
                        {{.gainDb = 780}, "gainDb is 780; it must be at most 770.6"}};
  LogCapture log;
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion();
  for (const auto& [filter, culprit] : cases) {
    const cv::Mat1f intensity = lesion.intensity.clone();
    EXPECT_EQ(cv::countNonZero(filter(intensity) != 7), 0) << culprit;
    EXPECT_TRUE(log.Refused(culprit));
    EXPECT_TRUE(Matches(intensity, lesion.intensity)) << culprit;
  }
  // The largest gain that a float holds still maps a black frame to black.
  EXPECT_EQ(cv::countNonZero((Log{.gainDb = 770})(cv::Mat1f(lesion.intensity.size(), 0.0f))), 0);
  // An infinite percentile is accepted, unlike an infinite cut or gain, and acts like 1.
  EXPECT_TRUE(Matches((Log{.percentile = INFINITY})(lesion.intensity.clone()),
                      (Log{.percentile = 1})(lesion.intensity.clone())));
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

}  // namespace
}  // namespace qef::test
