/*
 * Checks the dynamic range filter against slow formulas in doubles. SlowCurve picks the formula by
 * curveMode, from Amplitude, SlowPowerLaw and SlowMap, and tests that feed AllGreys read the
 * filter's curve down a column. A record starts from DynamicRangeRecord or OptimiserRecord and is
 * edited per case; Initialize takes it, and later frames use it. Since a refused record must leave
 * the former one in force, several tests keep one filter through many refusals and compare its
 * frame from before with one from after.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"
#include "phantoms/dynamicrange.h"
#include "tests/support/fields.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::DynamicRange;
using host::DynamicRangeRecord;
using Record = DynamicRangeParam;
using Edit = std::function<void(Record&)>;
using testing::ElementsAre;

// Row y holds grey y.
cv::Mat1b AllGreys(int width) {
  cv::Mat1b greys(256, width);
  for (int y = 0; y < 256; ++y) greys.row(y) = y;
  return greys;
}

// Undoes the log law: grey 0 gives 1 and grey 255 gives 1 + fullScale. Between them it climbs
// exponentially, so that the middle, 127.5, holds only 0.021 of the full scale.
double Amplitude(double grey, double fullScale) {
  return 1 + (std::pow(2172.34 + 1, grey / 255) - 1) * fullScale / 2172.34;
}

double SlowPowerLaw(const Record& r, int grey, double factor) {
  // Levels 0 to 6 step the base from 3.4 down to 2.8; a higher one takes e.
  const double base = r.exponentLevel <= 6 ? 3.4 - 0.1 * r.exponentLevel : std::exp(1);
  // The factor multiplies the logarithm, not the amplitude, so gain stretches the curve here
  // instead of shifting it.
  const double db =
      12.8 * factor * std::log(1 + Amplitude(grey, std::pow(2, 19.5)) / 100) / std::log(base);
  const double slope = 255.0 / r.outputRangeDb;
  // One line, which meets grey 70 at 34 dB; the form below meets it at 35 dB.
  if (r.outputRangeDb > r.ContrastDycThresh) return slope * (db + 1 - 35) + 70;
  // Above 70 dB the slope is a fixed 2.2174. Over 100 dB, an echo of 80 dB shows as 2.55 x 35 +
  // 22.174 + 70 = 181.4.
  return slope * (std::min(db, 70.0) - 35) + 2.2174 * std::max(db - 70, 0.0) + 70;
}

double SlowMap(const Record& r, double grey) {
  const double range = r.outputRangeDb + 20;
  if (r.curveMode == 2) {
    // The 255 greys span 120 dB here, so this is 255 / range greys a dB with 35 dB at grey 74.
    const auto line = [&](double x) { return (120 * x - 255 * 35) / range + 74; };
    const double knee = 70 * 255 / 120.0;
    if (range > r.ContrastDycThresh || grey <= knee) return line(grey);
    // From the knee at 70 dB, which is grey 148.75, a second line runs to 255 at grey 255, so
    // white stays white.
    return std::lerp(line(knee), 255, (grey - knee) / (255 - knee));
  }
  const double knee = r.DycPivotOutValueE;
  // With the pivot at 0, grey 0 would come to 0 / 0 below.
  if (grey == knee) return knee;
  const double t = grey > knee ? (255 - grey) / (255 - knee) : grey / knee;
  const double c = 120 / range - 1;
  // Black, the pivot and white stay put, since t is 0 at both ends. At the pivot t is 1 and the
  // slope is 120 / range: 1.2 for a range of 100, which includes the 20 added above. For a range
  // wider than 120, c is negative and the root applies.
  return knee + (grey - knee) * (1 + c * (c < 0 ? std::sqrt(t) : t));
}

// For the default presets.
double SlowCurve(const Record& r, int grey, double gainDb) {
  const double maxAmplitude = std::pow(2, 15.5);
  if (r.curveMode == 1) return SlowPowerLaw(r, grey, std::exp(gainDb / 20));
  if (r.curveMode >= 2) {
    // In these modes gain is added in greys before the map: 2 dB adds 1.1 and so one grey after
    // the cut, and -6 dB adds 0.74, which the cut drops. A gain of 0 dB still adds 1, so having no
    // points must be told apart from it.
    const double added = r.depthGainCount > 0 ? std::exp(gainDb / 20) : 0;
    return std::floor(SlowMap(r, std::floor(std::min(grey + added, 255.0))));
  }
  if (r.logInput) {
    // Puts 30 dB at grey 60, with 255 / outputRangeDb greys a dB; gain shifts the whole line.
    return (20 * std::log10(Amplitude(grey, maxAmplitude)) + gainDb - 30) * 255 / r.outputRangeDb +
           60;
  }
  const double db =
      std::max((grey - r.inputPivotGray) * r.inputCompression / 255.0 + r.inputPivotDb, 0.0);
  // The - 1 makes 0 dB no amplitude, and the cap keeps gain from passing full scale. The next line
  // undoes Amplitude, so outputRangeDb plays no part for this input.
  const double amplitude = std::clamp(std::pow(10, (db + gainDb) / 20) - 1, 0.0, maxAmplitude);
  return 255 * std::log(1 + amplitude * 2172.34 / maxAmplitude) / std::log(2172.34 + 1);
}

// Incoming greys linear in dB: 100 dB over the 255 greys, with grey 90 at 32 dB.
void DbLinearInput(Record& r) {
  r.logInput = false;
  r.dbLinearInput = true;
  r.inputCompression = 100;
  r.inputPivotGray = 90;
  r.inputPivotDb = 32;
}

TEST(DynamicRange, EveryCurveFollowsItsFormulaWithAndWithoutGain) {
  const std::pair<int, Edit> cases[] = {
      {0, [](Record&) {}},
      {0, DbLinearInput},
      {1, [](Record& r) { r.exponentLevel = 2; }},
      {1, [](Record& r) { r.exponentLevel = 7, r.outputRangeDb = 120; }},
      {2, [](Record&) {}},
      {2, [](Record& r) { r.outputRangeDb = 110; }},
      {3, [](Record&) {}},
      {4, [](Record& r) { r.outputRangeDb = 150, r.DycPivotOutValueE = 0; }},
  };
  // Two points over 9 columns.
  const double gainsDb[] = {-6, -6, -6, -2, 2, 6, 10, 10, 10};
  for (const auto& [mode, edit] : cases) {
    for (const int points : {0, 2}) {
      Record record = DynamicRangeRecord(mode);
      edit(record);
      record.depthGainCount = points;
      record.depthGainDb[0] = -6;
      record.depthGainDb[1] = 10;
      cv::Mat1d expected(256, 9);
      for (int i = 0; i < 256 * 9; ++i) {
        // Row i / 9 is the grey and column i % 9 picks the gain. The value stays unrounded, and
        // the tolerance of 1 allows for the filter's own way to whole greys.
        expected(i) =
            std::clamp(SlowCurve(record, i / 9, points > 0 ? gainsDb[i % 9] : 0), 0.0, 255.0);
      }
      const cv::Mat dst = WithRowGaps(cv::Mat1b::zeros(256, 9), 2);
      EXPECT_TRUE(DynamicRange(record, {9, 256}).Filter(WithRowGaps(AllGreys(9), 5), dst));
      EXPECT_TRUE(Matches(dst, expected, 1)) << "mode " << mode << ", points " << points;
    }
  }
}

// The least-squares slope of the greys shown against the dB of the echoes that greys first .. last
// of the log law of 2172.34 stand for, on the amplitude scale of `fullScale`.
double GreysADb(const cv::Mat1b& shown, int first, int last, double fullScale) {
  // The second column of ones lets the fit have an offset, so fit(0) is the slope alone.
  cv::Mat1d db(last - first + 1, 2, 1.0);
  for (int grey = first; grey <= last; ++grey)
    db(grey - first, 0) = 20 * std::log10(Amplitude(grey, fullScale));
  cv::Mat1d fit;
  cv::solve(db, cv::Mat1d(shown.rowRange(first, last + 1)), fit, cv::DECOMP_SVD);
  return fit(0);
}

// With one gain point of 0 dB and over 100 dB, the log law shows 255 / 100 greys a dB, and the
// power law, below its second knee, 255 / 100 x 12.8 ln 10 / (20 ln base) for strong echoes. An
// echo of amplitude A rises by A / (A + 100) of that: greys 100 .. 140 stand for A of 6600 to
// 23000, and greys 10 .. 20 for 120 to 280, where that share is 0.55 to 0.74.
TEST(DynamicRange, ThePowerLawShowsMoreGreysADbThanTheLogLawAsItsBaseIsSmaller) {
  Record record = DynamicRangeRecord(QEF_CURVE_POWER);
  record.outputRangeDb = 100;
  record.depthGainCount = 1;
  const double logLaw = 255 / 100.0;
  const double powerScale = std::pow(2, 19.5);
  for (const auto& [level, base] : {std::pair(0, 3.4), {3, 3.1}, {6, 2.8}, {7, std::exp(1.0)}}) {
    record.exponentLevel = level;
    const cv::Mat1b shown = DynamicRange(record, {1, 256})(AllGreys(1));
    // For base e this is 2.55 x 1.474 = 3.76 greys a dB, and for 3.4 it is 3.07.
    const double expected = logLaw * 12.8 * std::log(10) / (20 * std::log(base));
    EXPECT_NEAR(GreysADb(shown, 100, 140, powerScale) / expected, 1, 0.02) << "level " << level;
    EXPECT_NEAR(GreysADb(shown, 10, 20, powerScale) / expected, 0.65, 0.05) << "level " << level;
  }
  record.curveMode = QEF_CURVE_LOG;
  const cv::Mat1b shown = DynamicRange(record, {1, 256})(AllGreys(1));
  EXPECT_NEAR(GreysADb(shown, 10, 240, std::pow(2, 15.5)) / logLaw, 1, 0.01);
}

// The log law shows 255 / outputRangeDb greys a dB of 1 + a, where a is the echo's own amplitude (0
// at grey 0, 2^15.5 at grey 255): of a dB of a itself, a / (a + 1) of that, which weak echoes lack.
TEST(DynamicRange, TheLogLawShowsWeakEchoesWithFewerGreysADb) {
  const auto echo = [](int grey) { return Amplitude(grey, std::pow(2, 15.5)) - 1; };
  const auto share = [&](int grey) { return echo(grey) / (echo(grey) + 1); };
  // The least-squares slope of greys against the echoes' dB over greys 8 .. 19.
  const auto slope = [&](const std::function<double(int)>& shown) {
    cv::Mat1d db(12, 2, 1.0);
    cv::Mat1d greys(12, 1);
    for (int grey = 8; grey <= 19; ++grey) {
      db(grey - 8, 0) = 20 * std::log10(echo(grey));
      greys(grey - 8) = shown(grey);
    }
    cv::Mat1d fit;
    cv::solve(db, greys, fit, cv::DECOMP_SVD);
    return fit(0);
  };
  EXPECT_NEAR(echo(8), 5.8, 0.05);
  EXPECT_NEAR(echo(19), 16.5, 0.05);
  EXPECT_NEAR(share(8), 0.85, 0.005);
  EXPECT_NEAR(share(19), 0.94, 0.005);
  // A share of 0.99 needs an echo of 99; greys 57 and 58 stand for about 97.5 and 101.
  EXPECT_LT(share(57), 0.99);
  EXPECT_GE(share(58), 0.99);
  // The law's own slope, in shown dB for a dB of echo; the fits below must agree with it.
  const double formula = slope([&](int grey) { return 20 * std::log10(1 + echo(grey)); });
  EXPECT_NEAR(formula, 0.91, 0.005);

  // At 40 dB the pivot moves up, so that greys 8 .. 19 are not clipped.
  for (const auto& [range, pivotGrey] : {std::pair(60.0f, 60.0f), {40.0f, 120.0f}}) {
    Record record = DynamicRangeRecord(QEF_CURVE_LOG);
    record.outputRangeDb = range;
    record.DycPivotOutValue = pivotGrey;
    const cv::Mat1b shown = DynamicRange(record, {1, 256})(AllGreys(1));
    // A grey 8 clipped to black would flatten the fit. It stands for about 16.7 dB, 13.3 below the
    // 30 dB of the pivot: over 40 dB that is 85 greys, more than a pivot of 60 has to give but
    // less than 120.
    ASSERT_GT(shown(8), 0) << range;
    const double measured = slope([&](int grey) { return shown(grey); }) / (255 / range);
    EXPECT_NEAR(measured, formula, 0.01) << range;
  }
}

TEST(DynamicRange, ReportsWhereTheMapLeavesBlackAndReachesWhite) {
  Record record = host::OptimiserRecord(0);
  record.grayMapSlope = 2;
  record.grayMapOffset = -41;
  DynamicRange filter(record, {4, 4});
  // Grey 20 maps to 2 x 20 - 41 = -1 and 21 to 1, so 20 is the last black; 148 maps to exactly
  // 255, the first white.
  EXPECT_EQ(std::pair(filter.low, filter.high), std::pair(20, 148));
  record.grayMapSlope = 0.5;
  record.grayMapOffset = 5;
  filter.Initialize(record, {4, 4});
  // This map runs from 5 to 132.5 and meets neither end, so the whole range is reported.
  EXPECT_EQ(std::pair(filter.low, filter.high), std::pair(0, 255));
}

// outLow: the first grey shown black whose next is brighter; outHigh: the last shown white whose
// previous is darker.
std::pair<int, int> BlackAndWhitePoints(const cv::Mat1b& shown) {
  std::pair points(0, 255);
  for (int grey = 0; grey < 255; ++grey) {
    if (shown(grey) == 0 && shown(grey + 1) > 0) {
      points.first = grey;
      break;
    }
  }
  for (int grey = 255; grey > 0; --grey) {
    if (shown(grey) == 255 && shown(grey - 1) < 255) {
      points.second = grey;
      break;
    }
  }
  return points;
}

TEST(DynamicRange, ReportsTheBlackAndWhitePointsThatFramesShow) {
  const std::pair<int, Edit> cases[] = {
      {0, [](Record& r) { r.outputRangeDb = 50; }},
      {0, DbLinearInput},
      {1, [](Record& r) { r.outputRangeDb = 50, r.exponentLevel = 4; }},
      {1, [](Record& r) { r.outputRangeDb = 120; }},  // one line, raised by 1 dB
      {1, [](Record& r) { r.exponentLevel = 7, r.ContrastDycPivotPtOut = 20; }},
      {2, [](Record& r) { r.outputRangeDb = 30; }},
      {3, [](Record& r) { r.outputRangeDb = 10; }},
  };
  for (const auto& [mode, edit] : cases) {
    Record record = DynamicRangeRecord(mode);
    edit(record);
    DynamicRange filter(record, {1, 256});
    const cv::Mat1b shown = filter(AllGreys(1));
    EXPECT_EQ(std::pair(filter.low, filter.high), BlackAndWhitePoints(shown)) << "mode " << mode;
    // The pair 0 and 255 also stands for no points found, so a case that gave it would prove
    // nothing.
    EXPECT_NE(BlackAndWhitePoints(shown), std::pair(0, 255)) << "mode " << mode;
  }

  // From the formula, the power law shows greys up to 30 black and those from 167 on white, where a
  // truncated map would put both points one grey later.
  Record record = DynamicRangeRecord(1);
  record.outputRangeDb = 50;
  record.exponentLevel = 4;
  EXPECT_LT(SlowPowerLaw(record, 30, 1), 0.5);
  EXPECT_GT(SlowPowerLaw(record, 31, 1), 0.5);
  EXPECT_LT(SlowPowerLaw(record, 166, 1), 254.5);
  EXPECT_GT(SlowPowerLaw(record, 167, 1), 254.5);
  const DynamicRange filter(record, {1, 1});
  EXPECT_EQ(std::pair(filter.low, filter.high), std::pair(30, 167));
}

TEST(DynamicRange, TakesNewGainPointsOnlyWhenDirtyOrAtANewWidth) {
  Record record = DynamicRangeRecord(0);
  record.outputRangeDb = 51;  // 5 greys a dB
  DynamicRange filter(record, {4, 1});
  // Each call edits the same record and hands it to the same filter, so what one call leaves
  // behind is what the next starts from.
  const auto greyAt = [&](int width, float gainDb, bool dirty) {
    record.depthGainCount = 1;
    record.depthGainDb[0] = gainDb;
    record.gainCurveDirty = dirty;
    filter.Initialize(record, {width, 1});
    return filter(cv::Mat1b(1, width, 60))(width - 1);
  };
  const int plain = filter(cv::Mat1b(1, 4, 60))(0);
  // Neither dirty nor a new width, so the 2 dB are ignored.
  EXPECT_EQ(greyAt(4, 2, false), plain);
  EXPECT_EQ(greyAt(4, 2, true), plain + 10);
  // A new width takes the points even when clean: 4 dB at 5 greys each.
  EXPECT_EQ(greyAt(30000, 4, false), plain + 20);
}

TEST(DynamicRange, TheMedianPathMapsTheMedianAndKeepsTheDetail) {
  const cv::Mat1b src = RandomFrame({21, 13}, 1);
  Record record = host::OptimiserRecord(0);
  record.autoOn = false;
  record.grayMapSlope = 0.5;
  record.medianOn = true;
  record.detailWeight = 0.75;
  record.depthGainCount = 1;
  record.depthGainDb[0] = 60;  // which this path drops
  for (const cv::Size mask : {cv::Size(1, 1), {3, 3}, {7, 7}, {5, 3}, {2, 9}}) {
    record.medianWidth = mask.width;
    record.medianHeight = mask.height;
    cv::Mat1b expected(src.size());
    // An even side counts as one less: a width of 2 reaches 0 columns to each side.
    const cv::Point reach((mask.width - 1) / 2, (mask.height - 1) / 2);
    for (int i = 0; i < src.size().area(); ++i) {
      const cv::Point at(i % src.cols, i / src.cols);
      const cv::Rect window(at - reach, at + reach + cv::Point(1, 1));
      const cv::Mat1b inside = src(window & cv::Rect({}, src.size()));
      std::vector<int> greys(inside.begin(), inside.end());
      // Places outside the frame count as black. A 3 x 3 window in a corner holds 4 pixels and 5
      // such zeros, so its median, the fifth of nine, is 0.
      greys.resize(window.area());
      std::sort(greys.begin(), greys.end());
      const int median = greys[greys.size() / 2];
      // Only the median goes through the map, cut to a whole grey; the detail comes on top by its
      // weight. A median of 101 under a pixel of 121 gives 50 + 15 = 65.
      expected(i) = cv::saturate_cast<uint8_t>(std::floor(median / 2.0) + 0.75 * (src(i) - median));
    }
    EXPECT_TRUE(Matches(DynamicRange(record, src.size())(WithRowGaps(src, 3)), expected)) << mask;
  }
}

TEST(DynamicRange, TheGammaDarkensPixelsInDarkSurroundings) {
  cv::Mat1b src = RandomFrame({33, 17}, 2, 1);
  // Black pixels tell the mean of the nonzero pixels, which the base uses, from the plain mean.
  src(cv::Rect(3, 4, 6, 2)) = 0;
  cv::Mat1b darkness;
  cv::GaussianBlur(255 - src, darkness, {5, 5}, 1, 1, cv::BORDER_REPLICATE);
  const double nonZeroMean = cv::sum(src)[0] / cv::countNonZero(src);
  Record record = host::OptimiserRecord(0);
  record.autoOn = false;
  record.gammaOn = 1;
  struct Case {
    int divisor;
    float gammaMax;
    int scale;
  };
  // A gammaMax of 0 makes every gamma but that of no darkness 0, so black turns white too. A
  // negative scale inverts the base, which then brightens.
  const Case cases[] = {{10, 2, 100},   {60, 2, 100}, {200, 2, 100}, {10, 0, 100},
                        {10, 2, -1000}, {10, 2, -50}, {10, 2, -1},   {10, 0.5f, -100}};
  for (const auto& [divisor, gammaMax, scale] : cases) {
    record.gammaMeanDivisor = divisor;
    record.gammaMax = gammaMax;
    record.gammaExponentScale = scale;
    const double root = std::sqrt(nonZeroMean / divisor);
    // A root below 1 gives base 1, a gamma of 1 and so an unchanged frame; otherwise gammaMax is
    // the cap.
    const double base = root < 1 ? 1 : std::min<double>(gammaMax, root);
    cv::Mat1b expected(src.size());
    for (int i = 0; i < src.size().area(); ++i) {
      // With base 2 and scale 100, a darkness of 100 gives gamma 2, which takes grey 128 to 64.
      // The 1e-9 keeps a product that should be whole from falling one grey short under cvFloor.
      expected(i) = cvFloor(
          255 * std::pow(src(i) / 255.0, std::pow(base, darkness(i) / double(scale))) + 1e-9);
    }
    const cv::Mat1b frame = WithRowGaps(src, 4);
    DynamicRange(record, src.size()).Filter(frame, frame);
    const auto label = testing::Message() << divisor << ", " << gammaMax << ", " << scale;
    EXPECT_TRUE(Matches(frame, expected)) << label;
    // A base above 1 to a negative power is at most 1, so no pixel darkens and black stays black.
    if (scale < 0 && base > 1) {
      EXPECT_EQ(cv::countNonZero(frame < src), 0) << label;
      EXPECT_EQ(cv::countNonZero(frame), cv::countNonZero(src)) << label;
    }
    // The darkness counts in full here, so gamma nearly vanishes and any nonzero pixel turns
    // white.
    if (scale == -1) {
      EXPECT_EQ(cv::countNonZero((frame > 0) & (frame < 255)), 0);
    }
  }
}

TEST(DynamicRange, CopiesFramesOfAnySizeUnlessItIsEnabled) {
  const cv::Mat src = RandomFrame({12, 3}, 3).cv::Mat::reshape(3);
  Record record = DynamicRangeRecord(0);
  const auto copies = [&](const DynamicRange& filter) {
    const cv::Mat dst = WithRowGaps(cv::Mat::zeros(src.size(), src.type()), 1);
    return filter.Filter(src, dst) && Matches(dst, src);
  };
  EXPECT_TRUE(copies({}));
  record.bypass = 2;
  // The size 50 x 50 does not fit the frame of 4 x 3 pixels with 3 bytes each, which copying does
  // not mind.
  EXPECT_TRUE(copies({record, {50, 50}}));
  // With bypass off again, enable2 alone must cause the copy.
  record.bypass = record.enable2 = false;
  EXPECT_TRUE(copies({record, {50, 50}}));

  // A power law without logInput has no curve, which is no matter while frames are copied.
  record = DynamicRangeRecord(QEF_CURVE_POWER);
  record.logInput = false;
  record.enable1 = false;
  const DynamicRange copier(record, {50, 50});
  EXPECT_TRUE(copies(copier));
  EXPECT_EQ(std::pair(copier.low, copier.high), std::pair(0, 255));

  // The source alone gives the bytes per pixel.
  const cv::Mat dst = cv::Mat::zeros(src.size(), src.type());
  const ImageFrame from = host::FrameOf(src);
  ImageFrame to = host::FrameOf(dst);
  to.bytesPerPixel = 1;
  EXPECT_TRUE(QEF_DynamicRange_FilterFrame(DynamicRange().Handle(), &from, &to));
  EXPECT_TRUE(Matches(dst, src));
}

TEST(DynamicRange, ReadsItsPresetsAndNothingElse) {
  Record record{};
  record.AGskipWidth = 17;
  const host::Presets presets(
      "DynamicControl",
      {{"ATblockHeight", "12.9"}, {"ATgrayDarkNF", "41.5"}, {"ATisUseBlockMean", "false"}});
  QEF_DynamicRange_ReadAutoOptDataFromResource(presets, &record);
  // Fractions are cut for whole fields, and keys without a preset get defaults, as the 1 and 0.02
  // below show; AGskipWidth keeps its 17 because it is not read.
  EXPECT_EQ(record.ATblockHeight, 12);
  EXPECT_EQ(record.ATgrayDarkNF, 41.5f);
  EXPECT_EQ(record.ATisUseBlockMean, 0);
  EXPECT_EQ(record.ATisBlockHoleInterp, 1);
  EXPECT_EQ(record.AGvarianceThresh, 0.02f);
  EXPECT_EQ(record.AGskipWidth, 17);

  LogCapture log;
  DynamicRange filter;
  // The record began as zeros and the presets do not fill in its mask, so Initialize refuses it
  // and low reads -1.
  EXPECT_EQ(filter.Initialize(record, {8, 8}), 0);
  EXPECT_EQ(filter.low, -1);
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre("Cat_10: Invalid data mask, please check struct definition"));
}

// Pairs a field with a curve that does or does not read it: mode prepares the record, then set
// puts the bad value in, and name is what the refusal calls it.
struct FieldCase {
  Edit mode;
  const char* name;
  void (*set)(Record&, double);
};

// 120 dB chooses the form with a single line, which has no use for the second knee's fields.
void PowerLawOfOneLine(Record& r) { r.curveMode = 1, r.outputRangeDb = 120; }
void LinearMap(Record& r) { r.curveMode = 2; }
// Without logInput and with a slope, the linear mode takes the host's own slope and offset.
void HostsLine(Record& r) { r.curveMode = 2, r.logInput = false, r.grayMapSlope = 1; }
void SCurve(Record& r) { r.curveMode = 3; }

// A field that the curve reads is refused by name if it is nan or infinite; one that it does not
// read must leave the frame as it was. The same field can fall on either side: outputRangeDb
// counts for the log law but not for input linear in dB.
TEST(DynamicRange, RefusesARealFieldThatIsNotFiniteWhereItsCurveReadsIt) {
  const Edit logLaw = [](Record&) {};
  const Edit power = [](Record& r) { r.curveMode = 1; };
  // detailWeight is read here because the median is on; the plain S curve below ignores it.
  const Edit median = [](Record& r) { r.curveMode = 3, r.medianOn = true; };
  const FieldCase read[] = {
      {logLaw, "inputCompression", SetField<&Record::inputCompression>},
      {logLaw, "outputRangeDb", SetField<&Record::outputRangeDb>},
      {logLaw, "DycPivotOutValue", SetField<&Record::DycPivotOutValue>},
      {logLaw, "DycDesiredPivotValue", SetField<&Record::DycDesiredPivotValue>},
      {DbLinearInput, "inputCompression", SetField<&Record::inputCompression>},
      {DbLinearInput, "inputPivotGray", SetField<&Record::inputPivotGray>},
      {DbLinearInput, "inputPivotDb", SetField<&Record::inputPivotDb>},
      {DbLinearInput, "DycFELogExpValue2D", SetField<&Record::DycFELogExpValue2D>},
      {power, "inputCompression", SetField<&Record::inputCompression>},
      {power, "outputRangeDb", SetField<&Record::outputRangeDb>},
      {power, "ContrastDycPivotPtOut", SetField<&Record::ContrastDycPivotPtOut>},
      {power, "ContrastDycPivotPt", SetField<&Record::ContrastDycPivotPt>},
      {power, "ContrastDycPivotPt2", SetField<&Record::ContrastDycPivotPt2>},
      {power, "ContrastDycCoeff", SetField<&Record::ContrastDycCoeff>},
      {power, "ContrastDycThresh", SetField<&Record::ContrastDycThresh>},
      {LinearMap, "outputRangeDb", SetField<&Record::outputRangeDb>},
      {LinearMap, "DycPivotOutValueD", SetField<&Record::DycPivotOutValueD>},
      {LinearMap, "DycDesiredPivotValueD", SetField<&Record::DycDesiredPivotValueD>},
      {LinearMap, "ContrastDycPivotPt2", SetField<&Record::ContrastDycPivotPt2>},
      {LinearMap, "ContrastDycThresh", SetField<&Record::ContrastDycThresh>},
      {HostsLine, "grayMapOffset", SetField<&Record::grayMapOffset>},
      {HostsLine, "grayMapSlope", SetField<&Record::grayMapSlope>},
      {SCurve, "outputRangeDb", SetField<&Record::outputRangeDb>},
      {SCurve, "DycPivotOutValueE", SetField<&Record::DycPivotOutValueE>},
      {median, "detailWeight", SetField<&Record::detailWeight>},
  };
  // Hosts leave the fields that their mode does not read as they are.
  const FieldCase ignored[] = {
      {logLaw, "DycPivotOutValueD", SetField<&Record::DycPivotOutValueD>},
      {logLaw, "grayMapSlope", SetField<&Record::grayMapSlope>},
      {logLaw, "inputOffset", SetField<&Record::inputOffset>},
      {logLaw, "ContrastDycCoeff", SetField<&Record::ContrastDycCoeff>},
      {DbLinearInput, "outputRangeDb", SetField<&Record::outputRangeDb>},
      {PowerLawOfOneLine, "ContrastDycPivotPt2", SetField<&Record::ContrastDycPivotPt2>},
      {PowerLawOfOneLine, "ContrastDycCoeff", SetField<&Record::ContrastDycCoeff>},
      {LinearMap, "inputCompression", SetField<&Record::inputCompression>},
      {LinearMap, "DycPivotOutValueE", SetField<&Record::DycPivotOutValueE>},
      {SCurve, "ContrastDycThresh", SetField<&Record::ContrastDycThresh>},
      {SCurve, "detailWeight", SetField<&Record::detailWeight>},
      {[](Record& r) { r.enable2 = false; }, "outputRangeDb", SetField<&Record::outputRangeDb>},
  };
  LogCapture log;
  const cv::Mat1b frame = phantom::AttenuatedSpeckle({512, 256}, 12, 1);
  // Starts with a power law that works, while the records below start from mode 0, so a refused
  // one that leaked in would change the frame checked at the end.
  DynamicRange filter(DynamicRangeRecord(1), frame.size());
  const cv::Mat1b before = filter(frame);
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    for (const auto& [mode, name, set] : read) {
      Record record = DynamicRangeRecord(0);
      mode(record);
      set(record, value);
      EXPECT_EQ(filter.Initialize(record, frame.size()), 0);
      const auto culprit = testing::Message() << name << " is " << value << "; it must be";
      EXPECT_TRUE(log.Refused(culprit.GetString()));
    }
    for (const auto& [mode, name, set] : ignored) {
      Record record = DynamicRangeRecord(0);
      mode(record);
      const cv::Mat1b expected = DynamicRange(record, frame.size())(frame);
      set(record, value);
      EXPECT_TRUE(Matches(DynamicRange(record, frame.size())(frame), expected)) << name << value;
    }
  }
  EXPECT_TRUE(Matches(filter(frame), before));
}

TEST(DynamicRange, RefusesGainPointsThatAreNotFiniteWhenItTakesThem) {
  LogCapture log;
  const cv::Mat1b frame = phantom::AttenuatedSpeckle({512, 256}, 12, 1);
  Record record = DynamicRangeRecord(0);
  record.depthGainCount = 2;
  record.depthGainDb[1] = 6;
  DynamicRange filter(record, frame.size());
  const cv::Mat1b before = filter(frame);
  for (const float value : {NAN, INFINITY, -INFINITY}) {
    Record failing = record;
    failing.depthGainDb[1] = value;
    const auto culprit = testing::Message() << "depthGainDb[1] is " << value;
    // At the same width and clean, the points are not taken.
    EXPECT_EQ(filter.Initialize(failing, frame.size()), 1);
    EXPECT_TRUE(Matches(filter(frame), before));
    // Marks the points as new, so that they are read and refused at the same width.
    failing.gainCurveDirty = true;
    EXPECT_EQ(filter.Initialize(failing, frame.size()), 0);
    EXPECT_TRUE(log.Refused(culprit.GetString()));
    // Copied frames keep the points for later ones.
    failing.bypass = true;
    EXPECT_EQ(DynamicRange().Initialize(failing, frame.size()), 0);
    EXPECT_TRUE(log.Refused(culprit.GetString()));
  }
  EXPECT_TRUE(Matches(filter(frame), before));
}

TEST(DynamicRange, APresetThatIsNotFiniteReachesItsFieldAndIsRefusedWhereItIsRead) {
  LogCapture log;
  Record record = DynamicRangeRecord(0);
  const host::Presets presets("DynamicControl",
                              {{"DycPivotOutValue", "nan"}, {"ContrastDycCoeff", "-inf"}});
  QEF_DynamicRange_ReadAutoOptDataFromResource(presets, &record);
  // Reading presets does not judge them; Initialize does, and only for the fields of its mode.
  // That is why the linear mode below accepts the same record.
  EXPECT_TRUE(std::isnan(record.DycPivotOutValue));
  EXPECT_EQ(record.ContrastDycCoeff, -INFINITY);
  EXPECT_EQ(DynamicRange().Initialize(record, {512, 256}), 0);
  EXPECT_TRUE(log.Refused("DycPivotOutValue is nan"));
  record.curveMode = QEF_CURVE_LINEAR;
  EXPECT_EQ(DynamicRange().Initialize(record, {512, 256}), 1);
}

TEST(DynamicRange, ARefusedRecordOrFrameChangesNothing) {
  const std::pair<const char*, Edit> cases[] = {
      {"depthGainCount is 17", [](Record& r) { r.depthGainCount = 17; }},
      {"bandBoundaryCount is 18", [](Record& r) { r.bandBoundaryCount = 18; }},
      {"bandPairCount is -1", [](Record& r) { r.bandPairCount = -1; }},
      {"outputRangeDb is 0", [](Record& r) { r.outputRangeDb = 0; }},
      {"outputRangeDb is -20", [](Record& r) { r.curveMode = 3, r.outputRangeDb = -20; }},
      {"inputCompression is 0", [](Record& r) { r.logInput = false, r.dbLinearInput = true; }},
      {"logInput and dbLinearInput are 0", [](Record& r) { r.logInput = false; }},
      {"logInput is 0",
       [](Record& r) {
         // The power law works only from log input. The dB input is fully set up here, so that
         // nothing but logInput can be at fault.
         r.curveMode = 1;
         r.logInput = false;
         r.dbLinearInput = true;
         r.inputCompression = 60;
       }},
      {"gammaMeanDivisor is 0", [](Record& r) { r.gammaOn = 1, r.gammaMeanDivisor = 0; }},
      {"gammaMax is nan", [](Record& r) { r.gammaOn = 1, r.gammaMax = NAN; }},
      {"gammaMax is inf", [](Record& r) { r.gammaOn = 1, r.gammaMax = INFINITY; }},
      {"gammaMax is -inf", [](Record& r) { r.gammaOn = 1, r.gammaMax = -INFINITY; }},
      {"gammaMax is -1", [](Record& r) { r.gammaOn = 1, r.gammaMax = -1; }},
      {"medianWidth is 0", [](Record& r) { r.curveMode = 2, r.medianOn = true; }},
      {"AGrecentBufferNum is 6", [](Record& r) { r.autoOn = true, r.AGrecentBufferNum = 6; }},
  };
  LogCapture log;
  const cv::Mat1b src = AllGreys(3);
  DynamicRange filter(DynamicRangeRecord(1), src.size());
  const cv::Mat1b before = filter(src);
  for (const auto& [culprit, edit] : cases) {
    Record record = DynamicRangeRecord(0);
    edit(record);
    // The size differs from the filter's 3 x 256 too, so a refusal that kept only the new size
    // would show in the last comparison.
    EXPECT_EQ(filter.Initialize(record, {2, 2}), 0);
    EXPECT_TRUE(log.Refused(culprit));
  }
  EXPECT_EQ(filter.Initialize(DynamicRangeRecord(0), {2, 0}), 0);
  EXPECT_TRUE(log.Refused("height is 0"));
  // One row too few; the report gives width before height.
  EXPECT_FALSE(filter.Filter(src, cv::Mat1b(255, 3)));
  EXPECT_TRUE(log.Refused("dst is 3 x 255"));

  QEF_DynamicRange_Clear(filter.Handle());
  QEF_DynamicRange_ClearOverRide(filter.Handle());
  EXPECT_TRUE(Matches(filter(src), before));
}

}  // namespace
}  // namespace qef::test
