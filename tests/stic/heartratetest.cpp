/*
 * Checks the steps that turn a sweep into volumes: finding the heart region, filtering signals,
 * picking a heart rate and grouping slices by phase. The tests feed each step small synthetic
 * input whose result can be worked out by hand. Frequencies are in cycles a second but kBand is in
 * beats a minute, hence the factors of 60.
 */
#include <cmath>
#include <numbers>

#include <gmock/gmock.h>

#include "stic/heartrate.h"
#include "stic/heartregion.h"

namespace qef::test {
namespace {

using std::numbers::pi;
using testing::ElementsAre;

constexpr HeartRateBand kBand{110, 190};

Signal Cosine(int length, double cyclesPerSample) {
  Signal signal(length);
  for (int i = 0; i < length; ++i) signal[i] = std::cos(2 * pi * cyclesPerSample * i);
  return signal;
}

cv::Rect2f HeartIn(const cv::Mat1b& slice) {
  const uint8_t* pixels = slice.data;
  return SticDetectRoi({{&pixels, 1}, slice.size()});
}

TEST(SticHeartRegion, GrowsAroundTheDarkestRegion) {
  cv::Mat1b slice(80, 120, 200);
  slice(cv::Rect(50, 30, 21, 11)) = 71;
  slice(35, 60) = 20;
  slice(cv::Rect(71, 30, 9, 11)) = 72;  // one grey too bright
  // Greys up to 71 join the seed of 20. The patch spans columns 50 to 70 and rows 30 to 40, so its
  // sides count as 20 and 10, a ratio of 2.
  const cv::Rect2f heart = HeartIn(slice);
  EXPECT_NEAR(heart.area(), 0.6 * 120 * 80, 0.01);
  EXPECT_NEAR(heart.width / heart.height, 2, 1e-5);
  EXPECT_NEAR(heart.x + heart.width / 2, 61, 1e-4);
  EXPECT_NEAR(heart.y + heart.height / 2, 36, 1e-4);

  // All of an even slice joins but its first two rows and columns.
  EXPECT_NEAR(HeartIn(cv::Mat1b(80, 120, 9)).width, 0.6 * 120 * 80 / 77, 1e-4);
  // A seed at (2, 3) does not spread.
  EXPECT_EQ(HeartIn(cv::Mat1b(8, 9, 9)), cv::Rect2f(1, 4, 9, 0));
}

TEST(SticHeartRegion, PatternsHoldThePositionsWorkedOutByHand) {
  const auto patterns = SticSamplingPatterns({8, 4}, {6, 2, 1, 1});
  EXPECT_THAT(patterns[0], ElementsAre(28, 27, 26, 27));
  EXPECT_THAT(patterns[1], ElementsAre(26, 27));
  EXPECT_THAT(patterns[3], ElementsAre(5, 6, 7, 8));
  // Asserted, because end() - 8 below needs at least eight entries.
  ASSERT_EQ(patterns[2].size(), 256u);
  EXPECT_THAT(std::vector(patterns[2].end() - 8, patterns[2].end()),
              ElementsAre(4, 4, 4, 20, 32, 32, 32, 20));
}

TEST(SticHeartRate, TheWindowCoversTheMiddleOfTheSweep) {
  // Of 51 slices 46 stay, after skipping (51 - 46) / 2 = 2; the range's end is exclusive.
  EXPECT_EQ(AnalysisWindow(51, 20), cv::Range(2, 48));
  EXPECT_EQ(AnalysisWindow(1200, 20), cv::Range(343, 857));
}

TEST(SticHeartRate, TheBandPassHasButterworthGainsAt3And7Hertz) {
  constexpr double kRate = 50;
  for (const double hertz : {1.0, 3.0, 7.0, 15.0}) {
    Signal signal = Cosine(1000, hertz / kRate);
    BandPass(signal, kBand, kRate);
    const auto ratio = [&](double cutOff) {
      // The fourth power makes each edge second order. At 3 Hz, ratio(3) is 1 and ratio(7) is
      // 0.027, so the gain is 0.698.
      return std::pow(std::tan(pi * hertz / kRate) / std::tan(pi * cutOff / kRate), 4);
    };
    // The first 500 samples let the filter settle. The rest hold whole periods, over which a
    // cosine of amplitude A has a square sum of 250 A^2.
    const double amplitude = cv::norm(cv::Mat(signal).rowRange(500, 1000)) / std::sqrt(250);
    EXPECT_NEAR(amplitude, 1 / std::sqrt((1 + ratio(7)) * (1 + 1 / ratio(3))), 1e-4) << hertz;
  }
  Signal slow = Cosine(10, 0.1);
  // At 14 samples a second the 7 Hz cut-off sits at half the rate, where the tangent has no finite
  // value, so the signal must stay untouched.
  BandPass(slow, kBand, 14);
  EXPECT_EQ(slow, Cosine(10, 0.1));
}

TEST(SticHeartRate, LongSignalsAreAveragedOverSegments) {
  // An impulse has a flat spectrum, and only the first segment sees it, under the window's edge.
  for (const auto& [length, segments] : {std::pair(46, 1), {1024, 1}, {1027, 3}, {1200, 10}}) {
    Signal impulse(length);
    impulse[0] = 1;
    EXPECT_NEAR(SticAveragedSpectrum(impulse)[100], (0.53836 - 0.46164) / segments, 1e-6) << length;
  }
}

TEST(SticHeartRate, TheStrongestPeakInTheBandIsRefinedBetweenBins) {
  constexpr double kRate = 32;  // 32 bins to the hertz: the band is bins 59 to 101
  Spectrum spectrum{};
  for (int bin = 0; bin < kSpectrumBins; ++bin) spectrum[bin] = 1e-4f * (600 - bin) * (600 - bin);
  // Bin 58 is higher still, so bin 59 is no true peak and must come back unrefined.
  EXPECT_EQ(SticDominantFrequency(spectrum, kBand, kRate).frequency, 59 / 32.0f);

  spectrum = {};
  spectrum[40] = spectrum[110] = 9;
  spectrum[65] = 2;
  spectrum[80] = 3;
  spectrum[81] = 2;
  // The parabola through 0, 3 and 2 peaks 0.25 bins past bin 80.
  EXPECT_EQ(SticDominantFrequency(spectrum, kBand, kRate).frequency, 80.25f / 32);
}

TEST(SticHeartRate, UnusualRatesNeedTheOtherSignalsSupport) {
  const struct {
    float strongest, others[3], chosen;
  } cases[] = {{140, {120, 170, 180}, 140}, {170, {130, 140, 180}, 135},
               {170, {171, 175, 180}, 170}, {170, {80, 90, 180}, 170},
               {115, {130, 140, 150}, 135}, {115, {111, 112, 113}, 115}};
  for (const auto& c : cases) {
    const float chosen = ChooseHeartFrequency({{{c.others[0] / 60, 1},
                                                {c.strongest / 60, 2},
                                                {c.others[1] / 60, 2},
                                                {c.others[2] / 60, 1}}});
    // In the second case 170 yields to 135, the mean of 130 and 140.
    EXPECT_NEAR(chosen * 60, c.chosen, 1e-3);
  }
}

TEST(SticHeartRate, FastSweepsAreThinnedTo50VolumesASecond) {
  const VolumeTable table = GroupByPhase(130, 100, 2.5f);
  // A beat lasts 100 / 2.5 = 40 slices, so 130 hold three, and the 10 left over put the start at
  // 5. Every second slice is taken, giving 20 rows.
  ASSERT_EQ(table.size(), cv::Size(3, 20));
  EXPECT_EQ(table(0, 0), 5);
  EXPECT_EQ(table(7, 2), 5 + 2 * 40 + 2 * 7);
  EXPECT_EQ(GroupByPhase(60, 2, 2.5f).size(), cv::Size(60, 1));
  EXPECT_EQ(GroupByPhase(60, 600, 60.0f).size(), cv::Size(6, 1));
}

TEST(SticHeartRate, APeriodOfNoWholeSlicesLetsThePhaseDrift) {
  const float frequency = 150.017f / 60;
  const double period = 60 / frequency;  // 23.997 slices
  const VolumeTable table = GroupByPhase(336, 60, frequency);
  ASSERT_EQ(table.size(), cv::Size(14, 19));
  // The step is the period rounded down, so each cycle starts 0.997 slices earlier in the beat.
  for (int cycle = 1; cycle < 14; ++cycle) EXPECT_EQ(table(0, cycle) - table(0, cycle - 1), 23);
  // How much earlier in the beat the last cycle's slice lies than the first cycle's.
  EXPECT_NEAR(13 * period - (table(0, 13) - table(0, 0)), 13, 0.05);
}

}  // namespace
}  // namespace qef::test
