/*
 * Runs the automatic brightness optimiser on synthetic frames and compares column means, because
 * its gains vary along the columns. Most tests adjust a record from OptimiserRecord, build a
 * DynamicRange from it and pass frames through. The filter keeps state from frame to frame, so the
 * number and order of calls are part of what is tested. The last tests call the cutting into
 * blocks, the depth gain and the histogram statistics directly, with results worked out by hand.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/dynamicrange.h"
#include "phantoms/measures.h"
#include "tests/support/fields.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tissue/dynamicrange/depthgain.h"
#include "tissue/dynamicrange/framestatistics.h"

namespace qef::test {
namespace {

using host::DynamicRange;
using host::OptimiserRecord;
using phantom::ColumnMeans;
using testing::ElementsAre;

// Averaging down each column smooths out the speckle, so the deviation that remains is mostly the
// trend from column to column.
double Unevenness(const cv::Mat1b& frame) { return phantom::StandardDeviation(ColumnMeans(frame)); }

TEST(Optimiser, EvensOutAttenuationAtAnyWidth) {
  for (const cv::Size size : {cv::Size(512, 256), {4000, 64}}) {
    const cv::Mat1b frame = phantom::AttenuatedSpeckle(size, 12, 1);
    DynamicRangeParam record = OptimiserRecord(size.width / 2);
    EXPECT_LT(Unevenness(DynamicRange(record, size)(frame)), Unevenness(frame) * 2 / 3);
    // With no boundary the depth correction is off, and the frame must pass through unchanged.
    record.bandBoundaryCount = 0;
    EXPECT_TRUE(Matches(DynamicRange(record, size)(frame), frame));
  }
}

TEST(Optimiser, AnalysesOnlyTheFirstFramesAfterAStart) {
  const cv::Mat1b sloping = phantom::AttenuatedSpeckle({200, 80}, 12, 1);
  const cv::Mat1b even(sloping.size(), 100);
  DynamicRangeParam record = OptimiserRecord(100);
  record.autoStartMode = 0;
  record.autoStartDelay = 2;
  // The skipped width equals the frame's, which leaves the lateral compensation no region, so the
  // gain seen below is the depth gain alone.
  record.AGskipWidth = 200;
  const DynamicRange filter(record, sloping.size());
  // Eight even frames pass unchanged, which makes the sloping frame below the ninth.
  for (int frame = 1; frame < 1 + 6 + 2; ++frame) EXPECT_TRUE(Matches(filter(even), even));
  const cv::Mat1d gain = ColumnMeans(filter(sloping)) - ColumnMeans(sloping);
  EXPECT_GT(gain(150) - gain(50), 5);
  // The even tenth frame gets the gain found on the sloping one. Had it been analysed itself, it
  // would have called for no slope.
  EXPECT_TRUE(Matches(ColumnMeans(filter(even)), gain + 100, 0.2));

  // Stopping drops the stored gain as well: the sloping frame now comes back as it went in.
  EXPECT_EQ(QEF_DynamicRange_StartAuto(filter.Handle(), 0, 0), 1);
  EXPECT_TRUE(Matches(filter(sloping), sloping));
}

TEST(Optimiser, ACurveThatIsNotFiniteIsNotApplied) {
  const cv::Mat1b frame = phantom::AttenuatedSpeckle({200, 80}, 12, 1);
  DynamicRangeParam record = OptimiserRecord(100);
  record.ATimageBrightnessDb = std::numeric_limits<float>::max();  // an infinite target grey
  const DynamicRange filter(record, frame.size());
  EXPECT_TRUE(Matches(filter(frame), frame));
  // The second pass shows that the first left no bad gain behind in the filter's state.
  EXPECT_TRUE(Matches(filter(frame), frame));
}

TEST(Optimiser, FieldsThatCannotWorkAreRefusedOnlyAtItsStart) {
  LogCapture log;
  DynamicRangeParam record = OptimiserRecord(10);
  record.autoOn = false;
  record.ATblockHeight = 0;
  DynamicRange filter;
  // With autoOn false the block height of 0 does not matter yet, so initialising succeeds.
  // Starting the optimiser needs it and is refused, after which the filter still passes frames
  // unchanged.
  EXPECT_EQ(filter.Initialize(record, {40, 30}), 1);
  EXPECT_EQ(QEF_DynamicRange_StartAuto(filter.Handle(), 1, 0), 0);
  EXPECT_TRUE(log.Refused("ATblockHeight is 0"));
  const cv::Mat1b frame = RandomFrame({40, 30}, 1);
  EXPECT_TRUE(Matches(filter(frame), frame));
}

TEST(Optimiser, RefusesARealFieldThatIsNotFiniteWhereItReadsIt) {
  using Record = DynamicRangeParam;
  // Each case first brings the record into a state with edit, then spoils one field with set. The
  // same field can be read in one state and ignored in another, as ATgrayDarkNF is.
  struct Case {
    void (*edit)(Record&);  // of the optimiser's record, with a boundary and a lateral region
    const char* name;
    void (*set)(Record&, double);
  };
  const auto plain = [](Record&) {};
  const auto nearField = [](Record& r) { r.ATnumOfBlocks = 100; };
  const auto defaults = [](Record& r) { r.ATisBlockHoleInterp = false; };
  const auto histogram = [](Record& r) { r.ATisChangeHist = true, r.outputScale = 85; };
  // The frames below are 512 columns wide, so this skips all of them. ATskipHeightRatio is tried
  // with either correction off, since each reads it by itself.
  const auto noLateral = [](Record& r) { r.AGskipWidth = 512; };
  const auto noDepth = [](Record& r) { r.bandBoundaryCount = 0; };
  const Case read[] = {
      {plain, "ATgrayBright", SetField<&Record::ATgrayBright>},
      {plain, "ATgrayDark", SetField<&Record::ATgrayDark>},
      {plain, "ATimgBrightFactor", SetField<&Record::ATimgBrightFactor>},
      {plain, "ATimgDarkFactor", SetField<&Record::ATimgDarkFactor>},
      {plain, "ATtissueUpperDb", SetField<&Record::ATtissueUpperDb>},
      {plain, "ATimageBrightnessDb", SetField<&Record::ATimageBrightnessDb>},
      {plain, "ATfadeSlope", SetField<&Record::ATfadeSlope>},
      {plain, "ATblockBrightPercent", SetField<&Record::ATblockBrightPercent>},
      {plain, "ATblockDarkPercent", SetField<&Record::ATblockDarkPercent>},
      {nearField, "ATgrayDarkNF", SetField<&Record::ATgrayDarkNF>},
      {nearField, "ATimgBrightFactorNF", SetField<&Record::ATimgBrightFactorNF>},
      {nearField, "ATimgDarkFactorNF", SetField<&Record::ATimgDarkFactorNF>},
      {defaults, "ATblockBrightDefault", SetField<&Record::ATblockBrightDefault>},
      {defaults, "ATblockDarkDefault", SetField<&Record::ATblockDarkDefault>},
      {histogram, "outputOffset", SetField<&Record::outputOffset>},
      {histogram, "outputScale", SetField<&Record::outputScale>},
      {noLateral, "ATskipHeightRatio", SetField<&Record::ATskipHeightRatio>},
      {noDepth, "ATskipHeightRatio", SetField<&Record::ATskipHeightRatio>},
      {noDepth, "AGwidthDownRatio", SetField<&Record::AGwidthDownRatio>},
      {noDepth, "AGvarianceThresh", SetField<&Record::AGvarianceThresh>},
      {noDepth, "AGcompSlope", SetField<&Record::AGcompSlope>},
  };
  const Case ignored[] = {
      {plain, "ATgrayDarkNF", SetField<&Record::ATgrayDarkNF>},
      {plain, "ATblockDarkDefault", SetField<&Record::ATblockDarkDefault>},
      {plain, "outputOffset", SetField<&Record::outputOffset>},
      {plain, "ATgrayLevel", SetField<&Record::ATgrayLevel>},
      {noDepth, "ATgrayBright", SetField<&Record::ATgrayBright>},
      {noLateral, "AGcompSlope", SetField<&Record::AGcompSlope>},
  };
  LogCapture log;
  const cv::Mat1b frame = phantom::AttenuatedSpeckle({512, 256}, 12, 1);
  DynamicRange filter(OptimiserRecord(256), frame.size());
  const cv::Mat1b before = filter(frame);
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    for (const auto& [edit, name, set] : read) {
      Record record = OptimiserRecord(256);
      edit(record);
      set(record, value);
      const auto culprit = testing::Message() << name << " is " << value << "; it must be";
      EXPECT_EQ(filter.Initialize(record, frame.size()), 0);
      EXPECT_TRUE(log.Refused(culprit.GetString()));
      // Without autoOn the same record can be initialised, and the refusal has to come from the
      // later start instead.
      record.autoOn = false;
      const DynamicRange stopped(record, frame.size());
      EXPECT_EQ(QEF_DynamicRange_StartAuto(stopped.Handle(), 1, 0), 0);
      EXPECT_TRUE(log.Refused(culprit.GetString()));
    }
    for (const auto& [edit, name, set] : ignored) {
      Record record = OptimiserRecord(256);
      edit(record);
      // The expected frame must be made before set spoils the record.
      const cv::Mat1b expected = DynamicRange(record, frame.size())(frame);
      set(record, value);
      EXPECT_TRUE(Matches(DynamicRange(record, frame.size())(frame), expected)) << name << value;
    }
  }
  // After all the refused calls to Initialize, the filter still works with its first record.
  EXPECT_TRUE(Matches(filter(frame), before));
}

TEST(Optimiser, TheBandCorrectionFollowsItsProfile) {
  cv::Mat1b frame(100, 200, 100);
  frame.colRange(80, 200) = 90;
  frame(0, 0) = 0;  // widens the deviation's greys to both sides of the step
  DynamicRangeParam record = OptimiserRecord(80);
  record.ATgrayDark = 0;
  record.ATimgDarkFactor = -100;  // no block is tissue, which leaves the band correction alone
  const cv::Mat1b without = DynamicRange(record, frame.size())(frame);
  record.ATisCalcBandCorr = true;
  const DynamicRange filter(record, frame.size());

  // Left of the boundary the correction sinks to -9, climbs by 3 a column from 78 to 84, then
  // fades from 9 to 0 at 119; column 59 gets -9 * 19 / 38 = -4.5. Subtracting the means of without
  // leaves just this part, and the tolerance allows for rounding to whole greys.
  cv::Mat1d profile(1, 200, 0.0);
  for (int x = 40; x < 78; ++x) profile(x) = -9.0 * (x - 40) / 38;
  for (int x = 78; x < 84; ++x) profile(x) = -9 + 3 * (x - 78);
  for (int x = 84; x < 119; ++x) profile(x) = 9 - 9.0 * (x - 84) / 35;
  // The second turn shows that the correction does not add up from frame to frame.
  for (int turn = 0; turn < 2; ++turn) {
    EXPECT_TRUE(Matches(ColumnMeans(filter(frame)) - ColumnMeans(without), profile, 0.501));
  }

  // The profile above reaches about 40 columns to either side, which does not fit at column 6 or
  // 188, and no correction is expected there.
  for (const int nearAnEdge : {6, 188}) {
    frame.colRange(0, nearAnEdge) = 100;
    frame.colRange(nearAnEdge, 200) = 90;
    record.bandBoundaries[0] = nearAnEdge;
    EXPECT_TRUE(Matches(DynamicRange(record, frame.size())(frame), frame));
  }
}

TEST(Optimiser, TheLateralCompensationStartsWhereTheNoiseDoes) {
  DynamicRangeParam record = OptimiserRecord(0);
  record.bandBoundaryCount = 0;
  record.AGskipWidth = 20;
  record.AGminWidthThresh = 40;
  record.AGcompSlope = 1;
  cv::Mat1b frame = RandomFrame({420, 60}, 0, 50, 200);
  const DynamicRange filter(record, frame.size());

  cv::Mat1d ramp(1, 420);
  // The reduction starts at column 270, where the changing part begins, and grows by one grey a
  // column up to 40. Greys are at least 50, so the subtraction is not clipped at 0.
  for (int x = 0; x < 420; ++x) ramp(x) = std::clamp(x - 270, 0, 40);
  for (int turn = 1; turn <= 6; ++turn) {
    // New values go into the right part before each pass while columns 0 .. 269 stay still; this
    // difference between frames is the noise. The compensation first shows on the fifth frame.
    RandomFrame({150, 60}, turn, 50, 200).copyTo(frame.colRange(270, 420));
    EXPECT_TRUE(Matches(ColumnMeans(frame - filter(frame)), ramp * (turn < 5 ? 0 : 1), 1e-9))
        << turn;
  }

  // A still scene has no noise; and a region narrower than a bin is one bin.
  record.AGbinNum = 1000;
  const DynamicRange still(record, frame.size());
  for (int turn = 1; turn <= 6; ++turn) EXPECT_TRUE(Matches(still(frame), frame));
}

TEST(Optimiser, BlocksAreShortAroundABoundary) {
  using S = Stretch;
  // Whole blocks share their end column with the next, as in 0 .. 10 and 10 .. 15, while short
  // ones hold six columns of their own. The stretch 28 .. 30 fills the gap up to column 30, where
  // whole blocks resume.
  EXPECT_THAT(
      CutIntoBlocks(46, std::array{14}, 10, 6),
      ElementsAre(S{0, 10}, S{10, 15}, S{16, 21}, S{22, 27}, S{28, 30}, S{30, 40}, S{40, 45}));
  EXPECT_THAT(CutIntoBlocks(25, std::array{11}, 10, 9), ElementsAre(S{0, 8}, S{9, 17}, S{18, 24}));
  // A block height of INT32_MAX must not overflow when added to a position; the single block ends
  // at the last column.
  EXPECT_THAT(CutIntoBlocks(5, std::array{3}, INT32_MAX, 1), ElementsAre(S{0, 4}));
}

TEST(Optimiser, TheDepthGainJoinsTheTissueBlocks) {
  // Ten columns a block; a digit is tissue that needs that gain, '.' is dark and '*' is bright.
  const struct {
    // In these cases the gain behind the last tissue block falls by half of fadeSlope a block: 4,
    // 2, 0 for a slope of 4. Without interpolation a single dark gap takes -1 and a bright one 9,
    // but the run of three between 2 and 6 is still bridged with 3, 4, 5. One tissue block alone
    // gives no gain anywhere.
    std::string blocks;
    bool interpolates;
    float fadeSlope;
    std::vector<float> gains;  // at the blocks' middles
  } cases[] = {
      {"..8.4..", true, 4, {0, 0, 8, 6, 4, 2, 0}},
      {"48..", true, 1, {4 + 4 / 3.0f, 8, 7.5, 7}},
      {".24.", true, 0, {2 / 3.0f, 2, 4, 4}},
      {"..8..", true, 4, {0, 0, 0, 0, 0}},
      {".4.4*4", false, 4, {4 / 3.0f, 4, -1, 4, 9, 4}},
      {".2...6", false, 4, {2 / 3.0f, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    std::vector<Stretch> blocks;
    std::vector<BlockContent> contents;
    for (const char block : c.blocks) {
      const int first = 10 * static_cast<int>(blocks.size());
      blocks.push_back({first, first + 10});
      // Tissue gets the brightness 100 less its digit, so that reaching the target of 100 takes
      // exactly that gain: '8' stands for 92.
      contents.push_back(block == '.' ? BlockContent{BlockClass::kDark}
                         : block == '*'
                             ? BlockContent{BlockClass::kBright}
                             : BlockContent{BlockClass::kTissue, 100.0f - (block - '0')});
    }
    const ColumnGain gain = BuildDepthGain(
        blocks, contents, {100, c.interpolates, -1, 9, 3, 1, c.fadeSlope}, blocks.back().last + 1);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_NEAR(gain[blocks[i].Middle()], c.gains[i], 1e-5) << c.blocks << " " << i;
    }
  }
}

TEST(Optimiser, HistogramStatisticsLeaveOutABlackSurround) {
  cv::Mat1f image(10, 10, 8.0f);
  image.rowRange(0, 2) = 90;
  image.rowRange(2, 4) = 110;
  const FrameStatistics statistics = HistogramStatistics(image, 0, 1);
  // Sixty pixels of 8 fall below the floor of 11, leaving twenty each of 90 and 110. Their mean is
  // 100 before the 255 / 256 scaling, and the deviation divides by 40 - 1.
  EXPECT_EQ(statistics.floor, 11);
  EXPECT_NEAR(statistics.mean, 100 * 255 / 256.0, 1e-9);
  EXPECT_NEAR(AboveFloor(image, statistics).deviation, 10 * std::sqrt(40 / 39.0), 1e-9);
  // Without the rows of 8 there is no surround to leave out, and the floor is 0.
  EXPECT_EQ(HistogramStatistics(image.rowRange(0, 4), 0, 1).floor, 0);
}

}  // namespace
}  // namespace qef::test
