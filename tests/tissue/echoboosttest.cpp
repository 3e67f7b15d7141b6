/*
 * Checks the echo boost filter against a slow reference and against greys worked out by hand.
 * SlowGainMap asks SlowBlockGain for the gain of each whole block and interpolates between them,
 * SlowBorders rewrites the bands outside the outermost block centres, and the first test adds that
 * map to the source and compares. The other tests build presets, run frames through the filter and
 * read the outcome from the output, from filter.result and from the log. An output that still
 * holds 77 marks a refused frame. Taking log entries also removes them, so the order of the log
 * checks matters.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"
#include "phantoms/tissuefilters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::EchoBoostFilter;
using host::Filtered;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr char kGeneral[] = "EchoBoostFilter";

// A convex probe at level 2 with every rule on, and bounds of 50 and 180.
double SlowBlockGain(const cv::Mat1b& src, const cv::Mat1b& mask, cv::Rect block) {
  const double mean = cv::mean(src(block))[0];
  // The limits are 180 - 52 = 128 and 50 + 19.5 = 69.5; block means between them get no gain. A
  // mean of 130 gives -60 and one of 60 gives -56.
  double gain = mean >= 180 - 130 * 0.4 ? 70 - mean : mean < 50 + 130 * 0.15 ? 4 - mean : 0;
  // This term can only dim, by 6 at most, before the factor raises it with the block's distance
  // from the top. A mean of 3 gives 4 - 3 = 1 and so 0, which leaves black blocks alone here.
  gain = std::clamp(gain, -6.0, 0.0) * (5.0 / src.cols * block.y + 1);
  // The mask holds only 0 and 255, so this asks whether more than half of the block is masked.
  const bool masked = cv::mean(mask(block))[0] > 127.5;
  // One addend for each grey set, from dark to bright. The two darkest are raised only in masked
  // blocks; the other three are lowered by 0.7 x (255 - 180) = 52.5 whatever the mask says.
  const double rules[] = {masked * (20.0 + 5), masked * (20.0 + 7), -52.5, -52.5, -52.5};
  double total = 0;
  for (const int grey : cv::Mat1b(src(block))) {
    // The sets are triangles with peaks at 0, 63.75, 127.5, 191.25 and 255, and their weights add
    // up to 1 for every grey, so the block's gain counts in full. Grey 102 lies at 1.6, which is
    // 0.4 of set 1 and 0.6 of set 2.
    for (int set = 0; set < 5; ++set)
      total += (gain + rules[set]) * std::max(0.0, 1 - std::abs(grey / 63.75 - set));
  }
  return total / block.area();
}

cv::Mat1d SlowGainMap(const cv::Mat1b& src, cv::Size block) {
  cv::Mat1b mask;
  // With THRESH_OTSU the threshold comes from the frame's histogram and the 0 is ignored.
  cv::threshold(src, mask, 0, 255, cv::THRESH_OTSU);
  // Opening drops bright spots that cannot hold 2 rows by 9 columns; the dilation then widens what
  // is left.
  cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::Mat1b(2, 9, 1));
  cv::dilate(mask, mask, cv::Mat1b(2, 9, 1));
  // Division drops a partial block at the right or bottom, so its pixels take their gain from the
  // last whole blocks.
  const cv::Size grid(src.cols / block.width, src.rows / block.height);
  // The weight of one block centre at a pixel, along one axis. For blocks of 10, pixel 4 is at
  // knot 0 and pixel 14 at knot 1, so pixel 9 takes half of each. The clamp holds the outermost
  // gain constant up to the frame's edge.
  const auto tent = [](int pixel, int size, int count, int knot) {
    return std::max(
        0.0,
        1 - std::abs(std::clamp((pixel + 1.0 - (size + 1) / 2) / size, 0.0, count - 1.0) - knot));
  };
  cv::Mat1d map = cv::Mat1d::zeros(src.size());
  for (int b = 0; b < grid.area(); ++b) {
    const cv::Point knot(b % grid.width, b / grid.width);
    const double gain =
        SlowBlockGain(src, mask, {{knot.x * block.width, knot.y * block.height}, block});
    for (int i = 0; i < src.size().area(); ++i) {
      map(i) += gain * tent(i % src.cols, block.width, grid.width, knot.x) *
                tent(i / src.cols, block.height, grid.height, knot.y);
    }
  }
  return map;
}

// The bands start after the centres of the last whole block row and column.
void SlowBorders(cv::Mat1d& g, cv::Size block) {
  const int hh = block.height / 2;
  const int hw = block.width / 2;
  // For 61 rows in blocks of 10 the last centre is row 5 x 10 + 5 = 55, and the band is rows 56 to
  // 60.
  const int l = (g.rows / block.height - 1) * block.height + hh;
  const int c = (g.cols / block.width - 1) * block.width + hw;
  // The first pass fills the side bands from the three nearest rows or columns inside them, the
  // second fills the corners.
  for (const bool corners : {false, true}) {
    for (int i = 0; i < g.size().area(); ++i) {
      const int x = i % g.cols;
      const int y = i / g.cols;
      // Zero means outside the bands. Otherwise this is the shift that brings a corner pixel
      // inside: with 97 columns and c = 85 it is -11, so column 96 copies column 85.
      const int dx = x < hw ? hw : x > c ? c + 1 - g.cols : 0;
      const int dy = y < hh ? hh : y > l ? l + 1 - g.rows : 0;
      if (corners && dx != 0 && dy != 0) g(y, x) = g(y + dy, x + dx);
      if (!corners && dx == 0 && dy != 0)
        g(y, x) = cv::mean(g(cv::Rect(x, dy > 0 ? hh : l - 2, 1, 3)))[0];
      if (!corners && dx != 0 && dy == 0)
        g(y, x) = cv::mean(g(cv::Rect(dx > 0 ? hw : c - 2, y, 3, 1)))[0];
    }
  }
}

TEST(EchoBoost, FollowsTheFuzzyRulesAndTheirInterpolation) {
  // The first size leaves 7 columns and 1 row beyond the whole blocks, the others divide evenly. A
  // block height of 1 has no top or bottom band, as half of it is 0.
  for (const auto& [size, block] :
       {std::pair(cv::Size(97, 61), cv::Size(10, 10)), {{30, 21}, {3, 7}}, {{64, 48}, {8, 1}}}) {
    // The width comes from the general section and the height from the level's own, so both must
    // be read for the blocks to fit.
    host::Presets presets(
        kGeneral,
        {{"eb_on", "1"}, {"uler", "1"}, {"ube", "1"}, {"blockWidth", std::to_string(block.width)}});
    presets.Set("EchoBoostFilter:Convex2",
                {{"tissue", "1"}, {"blockHeight", std::to_string(block.height)}});
    cv::Mat1b src = phantom::MakeBModeScene({.size = size, .attenuationDb = 30}).image;
    // The black corner gives blocks with a mean of 0, where the gain's upper limit of 0 applies.
    src(cv::Rect(0, 0, 20, 14)) = 0;
    cv::Mat1d gains = SlowGainMap(src, block);
    SlowBorders(gains, block);
    // The sum is limited to the range of a byte but not rounded; the tolerance of 0.5001 then
    // accepts only the nearest grey.
    const cv::Mat1d expected = cv::min(cv::max(gains + cv::Mat1d(src), 0), 255);
    EXPECT_TRUE(
        Matches(Filtered(EchoBoostFilter(presets, "Convex", 2), src, 30, 195), expected, 0.5001));
  }
}

// Blocks of 20 rows and 10 columns keep their greys of 40, but for the last whole block row and
// column, where the greys of 200 are suppressed by 0.7 x (255 - 230) x 1.5 = 26.25.
TEST(EchoBoost, TheLastBlocksKeepTheirGainsWhereTheyEndTheFrame) {
  const host::Presets presets(kGeneral, {{"eb_on", "1"}, {"cavity", "0"}, {"blockHeight", "20"}});
  EchoBoostFilter filter(presets, "Sector");
  const auto boosted = [&](cv::Size size) {
    cv::Mat1b src(size, 40);
    // Row 580 starts block row 29 and column 630 starts block column 63, so the bright blocks are
    // uniform.
    src.rowRange(580, size.height) = 200;
    src.colRange(630, size.width) = 200;
    return Filtered(filter, src);
  };
  // The same 30 x 64 blocks, once ending the frame and once followed by a band of their own.
  const cv::Mat1b whole = boosted({640, 600});
  const cv::Mat1b banded = boosted({645, 610});
  for (const cv::Mat1b& dst : {whole, banded}) {
    // 200 - 26.25 = 173.75, which rounds to 174.
    EXPECT_EQ(dst(589, 300), 174);  // the centre of block row 29
    EXPECT_EQ(dst(300, 634), 174);  // of block column 63
    EXPECT_EQ(dst(589, 634), 174);
    // Row 588 is a twentieth of a block before the centre and gets 0.95 x 26.25 = 24.9375, while
    // the other two get 26.25.
    EXPECT_EQ(dst(599, 300), 174);  // the mean of its centre's rows 588 to 590, -25.8125
  }
  // The gains agree but in the three corners beside the bottom and right bands, each of which
  // copies a region as large as itself: the block rows and columns, and the bands between corners.
  for (const cv::Rect same : {cv::Rect(0, 0, 636, 591), {5, 591, 631, 9}, {636, 10, 4, 581}})
    EXPECT_TRUE(Matches(whole(same), banded(same)));
}

TEST(EchoBoost, RefusesABoundThatIsNotANumberWhereARuleUsesIt) {
  LogCapture log;
  const cv::Mat1b src = phantom::MakeBModeScene({.size = {640, 480}}).image;
  const host::Presets all(kGeneral, {{"eb_on", "1"}});  // suppression and cavities
  const host::Presets suppression(kGeneral, {{"eb_on", "1"}, {"cavity", "0"}});
  const host::Presets none(kGeneral, {{"eb_on", "1"}, {"uhss", "0"}, {"cavity", "0"}});
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const host::Presets& presets;
    double lowOffset;
    double highGray;
    const char* culprit;
    double sameHighGray = 0;  // without a culprit: the result is that of this and a lowOffset of 0
  };
  // Each bad bound is paired with presets that use it, where it must be named in the log, or with
  // presets that don't, where it must change nothing.
  const Case cases[] = {
      {all, 0, kNaN, "highGray is nan"},
      {all, 0, -kInf, "highGray is -inf"},
      {suppression, 0, kInf, "highGray is inf"},
      {all, kNaN, 254, "lowOffset is nan"},
      {all, kInf, 200, "lowOffset is inf"},
      {all, kNaN, 255, nullptr, 255},  // the offset counts only below 255
      {suppression, kNaN, 200, nullptr, 200},
      {none, -kInf, kNaN, nullptr, 255},
  };
  for (const Case& c : cases) {
    EchoBoostFilter filter(c.presets, "Sector");
    const cv::Mat1b dst = Filtered(filter, src, c.lowOffset, c.highGray);
    if (c.culprit != nullptr) {
      EXPECT_FALSE(filter.result) << c.culprit;
      EXPECT_EQ(cv::countNonZero(dst != 77), 0) << c.culprit;
      EXPECT_TRUE(log.Refused(c.culprit));
    } else {
      // The result has to be checked before the next line runs the same filter again.
      EXPECT_TRUE(filter.result) << c.lowOffset << ", " << c.highGray;
      EXPECT_TRUE(Matches(dst, Filtered(filter, src, 0, c.sameHighGray)));
      EXPECT_THAT(log.TakeReports(), IsEmpty());
    }
  }
}

// Every real preset of a convex probe, the level's own among them. A creator that reads one which
// is not finite gives no filter; a frame that reads one fails, and the loaded level stays in force.
TEST(EchoBoost, RefusesARealPresetThatIsNotFiniteWhereItIsRead) {
  LogCapture log;
  const cv::Mat1b src = phantom::MakeBModeScene({.size = {640, 480}}).image;
  const host::Presets::Entries allRulesOn{{"eb_on", "1"}, {"uhss", "1"},   {"uler", "1"},
                                          {"ube", "1"},   {"tissue", "1"}, {"cavity", "1"}};
  const char* const keys[] = {"calTissueRate", "calNoiseRate",    "calDeltaI",      "tissuefactor",
                              "cavityfactor",  "ulerfactor",      "ubefactor",      "changeDB",
                              "defultLB",      "TgtTisIntensity", "TgtNsIntensity", "uhssfactor",
                              "defultUB"};
  const char* const values[] = {"nan", "inf", "-inf"};
  for (const char* key : keys) {
    for (const char* value : values) {
      const std::string culprit = std::string(key) + " is " + value;
      host::Presets presets(kGeneral, allRulesOn);
      presets.Set("EchoBoostFilter:Convex1", key, value);
      // Created at level 1, the filter reads the bad value at once and there is no handle.
      EXPECT_EQ(EchoBoostFilter(presets, "Convex", 1).handle, nullptr) << culprit;
      EXPECT_TRUE(log.Refused(culprit));

      // Level 2 does not see the section of level 1, so creation succeeds and the failure moves to
      // the first frame after the change of level.
      EchoBoostFilter filter(presets, "Convex", 2);
      const cv::Mat1b before = Filtered(filter, src);
      ASSERT_TRUE(filter.result) << culprit;
      QEF_EchoBoost_UpdateLevel(filter.handle.get(), 1);
      EXPECT_TRUE(Matches(Filtered(filter, src), cv::Mat1b(src.size(), 77))) << culprit;
      EXPECT_FALSE(filter.result) << culprit;
      EXPECT_TRUE(log.Refused(culprit));
      // Going back to level 2 must give the earlier output exactly, which shows that the failed
      // read left nothing behind.
      QEF_EchoBoost_UpdateLevel(filter.handle.get(), 2);
      EXPECT_TRUE(Matches(Filtered(filter, src), before)) << culprit;
      EXPECT_TRUE(filter.result) << culprit;
    }
  }
  // The qualified section's value is the one that counts.
  const host::Presets plain(kGeneral, allRulesOn);
  host::Presets overridden(kGeneral, allRulesOn);
  overridden.Set(kGeneral, "defultLB", "nan").Set("EchoBoostFilter:Convex1", "defultLB", "20");
  EchoBoostFilter filter(overridden, "Convex");
  EXPECT_TRUE(Matches(Filtered(filter, src), Filtered(EchoBoostFilter(plain, "Convex"), src)));
  EXPECT_TRUE(filter.result);
  EXPECT_THAT(log.TakeReports(), IsEmpty());
}

TEST(EchoBoost, BesideABlackRegionGainsStayWithinTheirLimits) {
  const host::Presets presets(kGeneral, {{"eb_on", "1"}, {"uhss", "0"}, {"calDeltaI", "1"}});
  cv::Mat1b src = RandomFrame({60, 40}, 1, 10, 70);
  src.colRange(0, 30) = 0;
  const cv::Mat1b dst = Filtered(EchoBoostFilter(presets, "Sector"), src);
  // Equality checks both sides: no pixel moves by more than 6, and at least one does reach it.
  EXPECT_EQ(cv::norm(dst, src, cv::NORM_INF), 6);
}

TEST(EchoBoost, CopiesTheFrameWhenOffOrForAnUnknownProbe) {
  const cv::Mat1b src = RandomFrame({41, 33}, 1);
  // The first case lacks eb_on although a rule is set; in the second the probe's name differs only
  // in case.
  for (const auto& [entry, probe] :
       {std::pair(std::pair("uler", "1"), "Sector"), {{"eb_on", "1"}, "sector"}}) {
    const host::Presets presets(kGeneral, {entry});
    EchoBoostFilter filter(presets, probe);
    EXPECT_TRUE(Matches(Filtered(filter, src), src));
    EXPECT_TRUE(filter.result) << probe;
  }
}

// A value that cannot be read is reported once for each section that has it, in the order of
// reading.
TEST(EchoBoost, ReadsEveryKeyFromBothSections) {
  LogCapture log;
  const host::Presets::Entries unreadable{
      {"ulerfactor", "x"}, {"changeDB", "x"}, {"defultLB", "x"}};
  host::Presets presets(kGeneral, unreadable);
  presets.Set("EchoBoostFilter:Sector1", unreadable);
  EchoBoostFilter filter(presets, "Sector");
  // Six messages: for each key the general section comes first, then the level's own.
  std::vector<std::string> expected;
  for (const char* key : {"ulerfactor", "changeDB", "defultLB"}) {
    for (const char* section : {kGeneral, "EchoBoostFilter:Sector1"}) {
      expected.push_back("Platform: cannot read the value \"x\" of key \"" + std::string(key) +
                         "\" in section \"" + section + "\"");
    }
  }
  EXPECT_EQ(log.TakeErrors(), expected);
}

TEST(EchoBoost, TheNextFrameReadsANewLevel) {
  LogCapture log;
  const host::Presets presets(kGeneral, {{"eb_on", "1"}});
  EchoBoostFilter filter(presets, "Sector", 9);
  // Changing the level must log nothing by itself; the reading, and its messages, wait for the
  // frame. The first call drops whatever creation logged.
  const auto whiteAt = [&](int level) {
    log.TakeInfos();
    QEF_EchoBoost_UpdateLevel(filter.handle.get(), level);
    EXPECT_THAT(log.TakeInfos(), IsEmpty());
    return Filtered(filter, cv::Mat1b(30, 30, 255), 99, 255)(15, 15);
  };
  // The filter already holds level 9, so the frame after this update reads nothing again.
  EXPECT_EQ(whiteAt(9), 229);  // less 0.7 * (255 - 230) * 1.5, as at level 1
  EXPECT_THAT(log.TakeInfos(), IsEmpty());
  EXPECT_EQ(whiteAt(3), 233);  // less 0.7 * (255 - 210) * 0.7
  EXPECT_THAT(log.TakeInfos(),
              ElementsAre("EchoBoost:  readResource ", "EchoBoost Sector:  eb_on =  1"));
  EXPECT_EQ(whiteAt(4), 233);
}

TEST(EchoBoost, FailsWithoutThreeBlocksEachWay) {
  LogCapture log;
  host::Presets presets("EchoBoostFilter:Linear2", {{"blockHeight", "0"}});
  EchoBoostFilter filter(presets, "Linear");
  // Nine columns and 30 rows are just enough, for blocks of 3 x 10; one column or row less is
  // refused. No preset here turns the filter on, so an accepted frame comes back as 5.
  for (const auto& [size, accepted] :
       {std::pair(cv::Size(9, 30), true), {{8, 30}, false}, {{9, 29}, false}}) {
    EXPECT_EQ(Filtered(filter, cv::Mat1b(size, 5))(0, 0), accepted ? 5 : 77);
    EXPECT_EQ(filter.result, accepted);
  }
  QEF_EchoBoost_UpdateLevel(filter.handle.get(), 2);
  Filtered(filter, cv::Mat1b(30, 30, 5));
  EXPECT_TRUE(log.Refused("blockHeight is 0"));
  EXPECT_FALSE(QEF_EchoBoost_doFilterFrame(nullptr, nullptr, nullptr, 0, 0, 0, 255));
}

}  // namespace
}  // namespace qef::test
