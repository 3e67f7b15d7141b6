/*
 * Checks the dehaze filter, called through its C interface, against a slow model in doubles.
 * SlowDehaze is that model: SlowWiener denoises, SlowBlur estimates the illumination, and a share
 * of the clamped reflectance is taken off the denoised frame. Dehazer holds one filter for a test,
 * and presets reach it as text, a level's section before the general one. Beyond comparing
 * results, the tests follow state over several calls: which level is loaded, what a refusal leaves
 * untouched and what is logged.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kGeneral[] = "deHazeFilter";

// The filter's defaults.
struct Formula {
  // At 0 the frame serves as its own illumination; below 0 only the denoised frame is returned.
  double sigma = 10;
  cv::Size kernel{3, 3};
  double lower = -0.8;
  double upper = 1.4;
  double reflectanceWeight = 0.6;
  double frameWeight = 1.1;
  // A share of 255 squared, so 0.02 is a variance of 1300.5; at 0 the mean of the local variances
  // serves instead.
  double noise = 0;
  cv::Size mask{};
};

cv::Mat1d SlowBlur(const cv::Mat1d& frame, const Formula& f) {
  // The centre tap would be 0 / 0 for this sigma.
  if (f.sigma == 0) return frame;
  cv::Mat1d blurred(frame.size());
  for (int y = 0; y < frame.rows; ++y) {
    for (int x = 0; x < frame.cols; ++x) {
      double sum = 0;
      double taps = 0;
      // Halves are cut to whole numbers on both sides, so a height of 3 runs from -1 to 1, and 4
      // runs from -2 to 2, which is five taps.
      for (int dy = -f.kernel.height / 2; dy <= f.kernel.height / 2; ++dy) {
        for (int dx = -f.kernel.width / 2; dx <= f.kernel.width / 2; ++dx) {
          const double tap = std::exp(-(dx * dx + dy * dy) / (2 * f.sigma * f.sigma));
          sum += tap * Replicated(frame, x + dx, y + dy);
          taps += tap;
        }
      }
      blurred(y, x) = sum / taps;
    }
  }
  return blurred;
}

cv::Mat1d SlowWiener(const cv::Mat1d& frame, const Formula& f) {
  if (f.mask.empty()) return frame;
  cv::Mat1d mean(frame.size());
  cv::Mat1d variance(frame.size());
  for (int i = 0; i < frame.size().area(); ++i) {
    std::vector<double> window;
    for (int k = 0; k < f.mask.area(); ++k) {
      // An even mask reaches one further to the left and top: a width of 4 covers x - 2 to x + 1.
      window.push_back(Replicated(frame, i % frame.cols + k % f.mask.width - f.mask.width / 2,
                                  i / frame.cols + k / f.mask.width - f.mask.height / 2));
    }
    cv::Scalar localMean;
    cv::Scalar deviation;
    cv::meanStdDev(window, localMean, deviation);
    mean(i) = localMean[0];
    variance(i) = deviation[0] * deviation[0];
  }
  const double noise = f.noise == 0 ? cv::mean(variance)[0] : f.noise * 255 * 255;
  cv::Mat1d denoised = mean.clone();
  for (int i = 0; i < frame.size().area(); ++i) {
    const double power = std::max(variance(i), noise);
    // A variance of 400 over a noise of 100 keeps 300 / 400 of the pixel's distance from its mean;
    // a variance at or below the noise leaves the mean. The test on power spares flat windows
    // without noise a 0 / 0.
    if (power > 0) denoised(i) += std::max(0.0, variance(i) - noise) / power * (frame(i) - mean(i));
  }
  return denoised;
}

// Takes the formula by value because automatic limits overwrite its lower and upper.
cv::Mat1b SlowDehaze(const cv::Mat1b& src, Formula f) {
  const cv::Mat1d frame = src;
  const cv::Mat1d denoised = SlowWiener(frame, f);
  // Conversion to bytes rounds here, whereas the last step below truncates.
  if (f.sigma < 0) return denoised;

  const cv::Mat1d illumination = SlowBlur(frame, f);
  cv::Mat1d reflectance(frame.size());
  for (int i = 0; i < frame.size().area(); ++i) {
    // Amounts to (frame + 1) / (illumination + 1) - 1, which is 0 where both agree; adding 1 keeps
    // the logarithm finite at black.
    reflectance(i) = std::exp(std::log(frame(i) + 1) - std::log(illumination(i) + 1)) - 1;
  }
  if (f.upper - f.lower < 0.1) cv::minMaxIdx(reflectance, &f.lower, &f.upper);
  // Stretches the span of the limits to the mean illumination. A uniform frame with automatic
  // limits has no span, and the 0 avoids the division.
  const double scale = f.upper > f.lower ? cv::mean(illumination)[0] / (f.upper - f.lower) : 0;

  cv::Mat1b dst(frame.size());
  for (int i = 0; i < frame.size().area(); ++i) {
    const double scaled = (std::clamp(reflectance(i), f.lower, f.upper) - f.lower) * scale;
    const double grey = denoised(i) * f.frameWeight - scaled * f.reflectanceWeight;
    dst(i) = static_cast<uint8_t>(std::clamp(grey, 0.0, 255.0));
  }
  return dst;
}

// Owns a filter from its creation to its deletion, so the release is logged when the object ends.
class Dehazer {
 public:
  explicit Dehazer(Tovrand* presets) : m_filter(QEF_deHazeFilter_Create(presets)) {}
  ~Dehazer() { QEF_deHazeFilter_Delete(m_filter); }

  // Pixels that the filter leaves alone come back as 77.
  cv::Mat1b operator()(const cv::Mat1b& src, int level = 1) const {
    cv::Mat1b dst(src.size(), 77);
    QEF_deHazeFilter_filter(m_filter, src.data, dst.data, src.cols, src.rows, level);
    return dst;
  }

  QEF_deHazeFilter* handle() const { return m_filter; }

 private:
  QEF_deHazeFilter* m_filter;
};

cv::Mat1b Uniform(int grey) { return cv::Mat1b(23, 37, static_cast<uint8_t>(grey)); }

TEST(Dehaze, FollowsTheFormulaAtEverySize) {
  // Each level's text is paired with the formula it should amount to. A retinex_ker of 4,0 means
  // two taps either side and one row, hence 5 x 1. The limits 0 and 0.09 lie less than 0.1 apart,
  // so the frame's own extremes replace them.
  const struct {
    host::Presets::Entries level;
    Formula formula;
  } cases[] = {
      {{}, {}},
      {{{"retinex_ker", "7,5"}, {"retinex_sigma", "1.5"}}, {.sigma = 1.5, .kernel = {7, 5}}},
      {{{"retinex_ker", "4,0"}, {"reflectlimit", "-0.2,0.3"}},
       {.kernel = {5, 1}, .lower = -0.2, .upper = 0.3}},
      {{{"reflectlimit", "0,0.09"}}, {.lower = 0, .upper = 0.09}},
      {{{"retinex_sigma", "0"}}, {.sigma = 0}},
      {{{"wiener_ker", "5,3"}}, {.mask = {5, 3}}},
      {{{"retinex_sigma", "-1"}, {"wiener_ker", "4,2"}, {"wiener_noise", "0.02"}},
       {.sigma = -1, .noise = 0.02, .mask = {4, 2}}},
      {{{"retinex_sigma", "-1"}}, {.sigma = -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(&c - cases);
    const host::Presets presets("deHazeFilter:level_1", c.level);
    const Dehazer dehaze(presets);
    for (const cv::Size size : {cv::Size(1, 1), {1, 9}, {9, 1}, {3, 3}, {67, 31}}) {
      const cv::Mat1b src = RandomFrame(size, size.area());
      EXPECT_TRUE(Matches(dehaze(src), SlowDehaze(src, c.formula), 1));
    }
  }
}

// The reflectance of a uniform frame is 0, which lies 0.8 above the lower limit in a span of 2.2.
// Grey 200 thus gives 200 x 1.18 - 200 x 0.8 / 2.2 x 0.7 = 236 - 50.9, cut to 185; grey 100 gives
// 118 - 25.5, cut to 92.
TEST(Dehaze, UniformFramesGiveTheGreysWorkedOutByHand) {
  host::Presets presets(kGeneral, {{"retinex_r_weight", "0.7"}, {"retinex_l_weight", "1.18"}});
  presets.Set("deHazeFilter:level_2", {{"reflectlimit", "0,0"}, {"retinex_ker", "7,5"}});
  const Dehazer dehaze(presets);
  EXPECT_TRUE(Matches(dehaze(Uniform(200)), Uniform(185)));
  EXPECT_TRUE(Matches(dehaze(Uniform(100)), Uniform(92)));
  EXPECT_TRUE(Matches(dehaze(Uniform(0)), Uniform(0)));

  // With automatic limits there is no reflectance to take off.
  for (int grey = 1; grey < 50; ++grey) {
    // The integer division cuts like the filter: 49 x 1.18 = 57.82 gives 57. Grey 50 would land on
    // exactly 59, where a rounding error in the weight could tip the cut.
    EXPECT_TRUE(Matches(dehaze(Uniform(grey), 2), Uniform(grey * 118 / 100))) << grey;
  }
}

TEST(Dehaze, ReadsPresetsOnlyWhenTheLevelChanges) {
  host::Presets presets(kGeneral, {{"wiener_noise", "0.9"}});  // a whole number here, so 0
  // One limit alone sets the lower one and leaves the upper at 1.4.
  presets.Set("deHazeFilter:level_1", {{"reflectlimit", "-0.2"}, {"wiener_ker", "3,3"}});
  presets.Set("deHazeFilter:level_3", "deHazeMode", "2");
  const Dehazer dehaze(presets);
  const cv::Mat1b src = RandomFrame({33, 17}, 1);
  const cv::Mat1b first = SlowDehaze(src, {.lower = -0.2, .mask = {3, 3}});

  EXPECT_TRUE(Matches(dehaze(src, -1), src));
  EXPECT_TRUE(Matches(dehaze(src, 1), first, 1));
  // Level 1 is already loaded, so this change stays unseen until another level is asked for.
  presets.Set(kGeneral, "retinex_l_weight", "0.9");
  EXPECT_TRUE(Matches(dehaze(src, 1), first, 1));

  // The limits and the mask outlast their level.
  const Formula second{.lower = -0.2, .frameWeight = 0.9, .mask = {3, 3}};
  EXPECT_TRUE(Matches(dehaze(src, 2), SlowDehaze(src, second), 1));
  EXPECT_TRUE(Matches(dehaze(src, 3), src));
}

TEST(Dehaze, WorksInPlaceAndLogsItsLife) {
  LogCapture log;
  const host::Presets presets;
  cv::Mat1b frame = RandomFrame({19, 7}, 2);
  const cv::Mat1b expected = SlowDehaze(frame, {});
  // The temporary lives to the end of this statement, so the release is logged before the log is
  // read.
  QEF_deHazeFilter_filter(Dehazer(presets).handle(), frame.data, frame.data, 19, 7, 4);
  EXPECT_TRUE(Matches(frame, expected, 1));
  EXPECT_THAT(log.TakeInfos(),
              ElementsAre("Dehaze:  create dehaze", "Dehaze:  do dehaze ,level = 4",
                          "Dehaze:  release dehaze"));
}

TEST(Dehaze, RefusesBadInputAndStaysUsable) {
  LogCapture log;
  const host::Presets presets("deHazeFilter:level_2", {{"retinex_ker", "-3,3"}});
  const Dehazer dehaze(presets);
  const cv::Mat1b src = Uniform(100);
  cv::Mat1b dst = Uniform(77);

  QEF_deHazeFilter_filter(nullptr, src.data, dst.data, src.cols, src.rows, 1);
  QEF_deHazeFilter_filter(dehaze.handle(), src.data, dst.data, 0, src.rows, 1);
  QEF_deHazeFilter_Delete(nullptr);
  EXPECT_THAT(log.TakeReports(), IsEmpty());

  EXPECT_EQ(QEF_deHazeFilter_Create(nullptr), nullptr);
  EXPECT_TRUE(log.Refused("source"));
  QEF_deHazeFilter_filter(dehaze.handle(), nullptr, dst.data, src.cols, src.rows, 1);
  EXPECT_TRUE(log.Refused("src"));
  QEF_deHazeFilter_filter(dehaze.handle(), src.data, dst.data, src.cols, -4, 1);
  EXPECT_TRUE(log.Refused("-4"));
  // A refused level does not count as loaded, so the second call reads it and refuses again.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QEF_deHazeFilter_filter(dehaze.handle(), src.data, dst.data, src.cols, src.rows, 2);
    EXPECT_TRUE(log.Refused("retinex_ker[0] is -3"));
  }
  EXPECT_TRUE(Matches(dst, Uniform(77)));
  EXPECT_TRUE(Matches(dehaze(src), SlowDehaze(src, {})));
}

// Every real preset, a limit of either end among them. A level that reads one which is not finite
// writes nothing, and the level loaded before stays in force.
TEST(Dehaze, RefusesARealPresetThatIsNotFiniteWhereItIsRead) {
  LogCapture log;
  const cv::Mat1b src = phantom::MakeBModeScene({.size = {640, 480}}).image;
  // The formula uses the noise only with a mask, so these filters get one.
  const host::Presets::Entries denoised{{"wiener_ker", "3,3"}};
  const struct {
    const char* key;
    const char* culprit;
    std::string value;
  } cases[] = {
      {"retinex_sigma", "retinex_sigma", "*"},       {"retinex_r_weight", "retinex_r_weight", "*"},
      {"retinex_l_weight", "retinex_l_weight", "*"}, {"wiener_noise", "wiener_noise", "*"},
      {"reflectlimit", "reflectlimit[0]", "*,1.4"},  {"reflectlimit", "reflectlimit[1]", "-0.8,*"}};
  for (const auto& [key, culprit, pattern] : cases) {
    for (const std::string value : {"nan", "inf", "-inf"}) {
      std::string text = pattern;
      text.replace(text.find('*'), 1, value);
      const std::string refusal = std::string(culprit) + " is " + value;
      host::Presets presets(kGeneral, denoised);
      presets.Set("deHazeFilter:level_1", key, text);
      const Dehazer dehaze(presets);
      // Level 2 has no section of its own and loads the general one, where all is finite; its
      // result is the yardstick after the refusals.
      const cv::Mat1b before = dehaze(src, 2);
      EXPECT_THAT(log.TakeReports(), IsEmpty());
      for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_TRUE(Matches(dehaze(src, 1), cv::Mat1b(src.size(), 77))) << refusal;
        EXPECT_TRUE(log.Refused(refusal));
      }
      EXPECT_TRUE(Matches(dehaze(src, 2), before)) << refusal;
      EXPECT_THAT(log.TakeReports(), IsEmpty());
    }
  }
  // The level's value is the one that counts.
  host::Presets overridden(kGeneral, {{"retinex_r_weight", "nan"}});
  overridden.Set("deHazeFilter:level_1", "retinex_r_weight", "0.6");
  EXPECT_TRUE(Matches(Dehazer(overridden)(src), Dehazer(host::Presets())(src)));
  EXPECT_THAT(log.TakeReports(), IsEmpty());
}

// "wiener_noise" is a whole number in the general section, as stored presets have it, and a real in
// a level's. There a text that is no int, "nan" among them, cannot be read: the default 0 serves,
// with an error line, and the frame is written.
TEST(Dehaze, TheWienerNoiseIsWholeInTheGeneralSectionAndRealInALevels) {
  struct Case {
    const char* general;
    // Whether the general text reads as an int. If not, the error line is due even where the level
    // has a value of its own.
    bool readable;
    const char* level;
    double noise;
  };
  const Case cases[] = {{"nan", false, nullptr, 0},   {"inf", false, nullptr, 0},
                        {"-inf", false, nullptr, 0},  {"1e10", false, nullptr, 0},
                        {"0.9", true, nullptr, 0},    {"1.9", true, nullptr, 1},
                        {"nan", false, "0.02", 0.02}, {"3", true, "0.5", 0.5}};
  LogCapture log;
  const cv::Mat1b src = RandomFrame({41, 23}, 3);
  for (const auto& [general, readable, level, noise] : cases) {
    SCOPED_TRACE(testing::Message() << general << " " << (level ? level : "-"));
    host::Presets presets(kGeneral, {{"wiener_noise", general}});
    // A sigma below 0 leaves the Wiener stage alone to compare. A noise of 1 is 65025, more than
    // the 16256.25 that the variance of greys from 0 to 255 can reach, so each pixel becomes its
    // local mean.
    presets.Set("deHazeFilter:level_1", {{"retinex_sigma", "-1"}, {"wiener_ker", "3,3"}});
    if (level) presets.Set("deHazeFilter:level_1", "wiener_noise", level);
    EXPECT_TRUE(Matches(Dehazer(presets)(src),
                        SlowDehaze(src, {.sigma = -1, .noise = noise, .mask = {3, 3}}), 1));
    if (readable) {
      EXPECT_THAT(log.TakeErrors(), IsEmpty());
    } else {
      EXPECT_THAT(log.TakeErrors(), ElementsAre(testing::AllOf(testing::HasSubstr("wiener_noise"),
                                                               testing::HasSubstr(general))));
    }
    EXPECT_THAT(log.TakeReports(), IsEmpty());
  }
}

// A double beyond float's range acts as the largest float of its sign.
TEST(Dehaze, TakesARealBeyondFloatsRangeAsTheLargestFloat) {
  const cv::Mat1b src = phantom::MakeBModeScene({.size = {640, 480}}).image;
  const host::Presets::Entries denoised{{"wiener_ker", "3,3"}};
  for (const char* key :
       {"retinex_sigma", "retinex_r_weight", "retinex_l_weight", "wiener_noise"}) {
    // The second text of each pair is float's largest magnitude written out as a double.
    for (const auto& [beyond, largest] : {std::pair{"1e300", "3.4028234663852886e38"},
                                          std::pair{"-1e300", "-3.4028234663852886e38"}}) {
      host::Presets huge(kGeneral, denoised);
      host::Presets widest(kGeneral, denoised);
      huge.Set("deHazeFilter:level_1", key, beyond);
      widest.Set("deHazeFilter:level_1", key, largest);
      EXPECT_TRUE(Matches(Dehazer(huge)(src), Dehazer(widest)(src))) << key << " " << beyond;
    }
  }
}

}  // namespace
}  // namespace qef::test
