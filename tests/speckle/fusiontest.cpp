/*
 * Feeds small synthetic frame sets through the fusion filter and checks the fused grey, the log
 * and what the filter remembers between calls. A test alters the fields of a set, Init sets the
 * filter up from them, and CentreGrey runs Combine and reads one pixel. The filter keeps state
 * across Combine calls, so the order of Init, UpdateOnly and Combine decides which frames are read
 * and which are remembered. Bad input goes through ExpectHarmlessFailure, which lends a running
 * filter to a spoilt set and then checks that it still works.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "phantoms/compound.h"
#include "phantoms/measures.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using phantom::CompoundSet;
using testing::IsEmpty;

const cv::Size kSize(21, 15);
const cv::Point kCentre(2, 7);  // every frame has its full weight here

// The greys have the mean 100 and the maximum 180. Leaving one out changes their sum of 300 to
// 120, 210 or 270, so a single output grey tells which frames went into the mean.
CompoundSet FlatFrames(const char* mode = "") {
  CompoundSet set(kSize, {0, -0.1, 0.1});
  set.SetMode(mode);
  set.frames[0] = 30;
  set.frames[1] = 90;
  set.frames[2] = 180;
  return set;
}

// An empty result becomes -1, which no 8-bit grey can equal.
int CentreGrey(CompoundSet& set) {
  const cv::Mat1b fused = set.Combine();
  return fused.empty() ? -1 : fused(kCentre);
}

TEST(Fusion, IsCreatedByItsExactName) {
  LogCapture log;
  // A wrong case, a trailing space and an empty name return null without a report. A null pointer
  // is reported too, hence the check for an empty log comes before that call.
  for (const char* name : {"xremean", "XreMean ", ""})
    EXPECT_EQ(QEF_KFusionFilter_Create(name), nullptr);
  EXPECT_THAT(log.TakeReports(), IsEmpty());
  EXPECT_EQ(QEF_KFusionFilter_Create(nullptr), nullptr);
  EXPECT_TRUE(log.Refused("name"));
  EXPECT_EQ(QEF_GetNeedleEnhanceAngle(nullptr), -9999);
  EXPECT_TRUE(log.Refused("handle"));
}

TEST(Fusion, FiveIndependentFramesCutTheSpeckleByRootFive) {
  CompoundSet set({256, 256}, {0, -0.1, 0.1, -0.2, 0.2});
  set.FillWithSpeckle(1);
  ASSERT_TRUE(set.Init());
  // Where fewer than five frames meet, less is averaged and the ratio would rise above 1 / sqrt(5)
  // = 0.447.
  const cv::Rect overlap(0, 92, 256, 72);
  EXPECT_NEAR(phantom::StandardDeviation(set.Combine()(overlap)) /
                  phantom::StandardDeviation(set.frames[0](overlap)),
              1 / std::sqrt(5.0), 0.04);
}

TEST(Fusion, EachModeHasItsFormula) {
  // Frame 0 squared and the three pair products: 900 + 2700 + 5400 + 16200 = 25200, a quarter of
  // it is 6300, and the root is 79.4.
  const double correlation = std::sqrt((30 * 30 + 30 * 90 + 30 * 180 + 90 * 180) / 4.0);
  const std::pair<std::string, double> cases[] = {{"Brightness", 100},
                                                  {"max", 100},
                                                  {std::string(128, 'M'), 100},
                                                  {"Max", 180},
                                                  {"Cor", correlation}};
  for (const auto& [mode, grey] : cases) {
    CompoundSet set = FlatFrames(mode.c_str());
    ASSERT_TRUE(set.Init());
    EXPECT_NEAR(CentreGrey(set), grey, 0.5) << mode;
  }
}

TEST(Fusion, TheMeanRemembersOldFramesAndTheMaximumDoesNot) {
  for (const auto& [mode, first, second] : {std::tuple("", 100, 90), std::tuple("Max", 180, 60)}) {
    CompoundSet set = FlatFrames(mode);
    ASSERT_TRUE(set.Init());
    // The first Combine after Init takes in all three frames despite this mark, hence 100 and 180.
    // The second reads frame 1 alone, so the others may be empty by then: the mean swaps 90 for 60
    // and gives (30 + 60 + 180) / 3 = 90, while the maximum keeps nothing old and gives 60.
    set.UpdateOnly(1);
    EXPECT_EQ(CentreGrey(set), first);
    set.frames = {{}, cv::Mat1b(kSize, 60), {}};
    EXPECT_EQ(CentreGrey(set), second);
  }
}

TEST(Fusion, TheWindowStretchesANarrowerOutput) {
  CompoundSet set({260, 2}, {0});
  set.params.outputWidth = 256;
  set.settings.windowLow = 6;
  set.settings.windowHigh = 220;
  cv::Mat1d expected(2, 256);
  for (int grey = 0; grey < 256; ++grey) {
    set.frames[0].col(grey) = grey;
    // The window 6 to 220 is 214 greys wide and is stretched to 255: grey 113 becomes 107 * 255 /
    // 214 = 127.5.
    expected.col(grey) = (std::clamp(grey, 6, 220) - 6) * 255.0 / 214;
  }
  ASSERT_TRUE(set.Init());
  EXPECT_TRUE(Matches(set.Combine(), expected, 0.5));
}

TEST(Fusion, BrightnessLevelsGoToTheFramesBySteerAngle) {
  // With the level -5, grey 100 loses 18 and grey 10 stops at 0. With the level 10, the gain grows
  // up to the knee (59 at grey 100, 71 at 150) and drops to 36 just past it, at 151; 250 stops at
  // 255.
  struct Case {
    int frame;
    int grey;
    float knee;
    int expected;
  };
  // Frame 1 gets the level -5, frame 0 the level 0 and frame 2 the level 10.
  for (const Case& c : {Case{1, 100, 150, 82},
                        {1, 10, 150, 0},
                        {0, 100, 150, 100},
                        {2, 100, 150, 159},
                        {2, 150, 150, 221},
                        {2, 151, 150, 187},
                        {2, 250, 150, 255},
                        {2, 1, 0.5f, 72}}) {
    CompoundSet set = FlatFrames("Max");
    set.levels = {-5, 0, 10};
    set.settings.brightnessKnee = c.knee;
    set.params.compensateBrightness = true;
    // This Combine uses up the first one after Init, which reads all frames. The next output then
    // shows the marked frame alone.
    ASSERT_TRUE(set.Init() && !set.Combine().empty());
    set.UpdateOnly(c.frame);
    set.frames[c.frame] = c.grey;
    EXPECT_EQ(CentreGrey(set), c.expected) << "frame " << c.frame << ", grey " << c.grey;
  }
}

TEST(Fusion, TheMeanTakesOutAFrameAsItWasCompensated) {
  CompoundSet set = FlatFrames();
  set.levels = {-5, -5, -5};
  set.params.compensateBrightness = true;
  ASSERT_TRUE(set.Init());
  // The compensated greys are 12, 72 and 162, with the sum 246 and the mean 82. The next Combine
  // has to take out these values: subtracting the raw 300 and adding 300 would leave the output at
  // 82 instead of 100.
  EXPECT_EQ(CentreGrey(set), 82);
  set.params.compensateBrightness = false;
  EXPECT_EQ(CentreGrey(set), 100);
}

TEST(Fusion, AnIncompleteSetShowsTheReferenceUntilItIsComplete) {
  LogCapture log;
  CompoundSet set = FlatFrames();
  set.params.outputWidth = 10;
  set.frames[1] = RandomFrame(kSize, 1);
  set.records[2].compound = false;
  ASSERT_TRUE(set.Init());
  set.params.referenceFrame = 1;
  EXPECT_TRUE(Matches(set.Combine(), set.frames[1].colRange(0, 10)));
  // Frame 2 is the one not to be compounded, so as the reference it gives a black image. The index
  // 3 below is past the last frame and is refused.
  set.params.referenceFrame = 2;
  EXPECT_EQ(cv::countNonZero(set.Combine()), 0);
  set.params.referenceFrame = 3;
  EXPECT_EQ(CentreGrey(set), -1);
  EXPECT_TRUE(log.Refused("referenceFrame"));

  // Resuming is no restart: only the updated frame is read.
  set.records[2].compound = true;
  set.UpdateOnly(2);
  ASSERT_TRUE(set.Init());
  // This is 180 / 3: frames 0 and 1 were not taken into the mean while the reference was shown,
  // yet the divisor is three.
  EXPECT_EQ(CentreGrey(set), 60);
}

TEST(Fusion, ASteadyFilterFusesAPartialSetAndRestartsAfterIt) {
  CompoundSet set = FlatFrames();
  ASSERT_TRUE(set.Init() && CentreGrey(set) == 100 && CentreGrey(set) == 100);
  // Equal order keys make the set partial. A filter that has already fused does not fall back to
  // the reference: it leaves out frame 2 and still divides by three, (30 + 90) / 3 = 40.
  set.records[2].orderKey = set.records[1].orderKey;
  ASSERT_TRUE(set.Init());
  EXPECT_EQ(CentreGrey(set), 40);

  set.records[2].orderKey = 2;
  set.UpdateOnly(0);
  ASSERT_TRUE(set.Init());
  EXPECT_EQ(CentreGrey(set), 100);

  set.frames[1] = 0;
  set.params.forcePartial = true;
  // Frame 1 is black now but not marked, so its old 90 still counts. Clearing forcePartial
  // restarts the mean, which reads the 0: (30 + 0 + 180) / 3 = 70.
  EXPECT_EQ(CentreGrey(set), 100);
  set.params.forcePartial = false;
  EXPECT_EQ(CentreGrey(set), 70);
}

struct BadInput {
  const char* culprit;  // null if the call fails silently
  std::function<void(CompoundSet&)> spoil;
};

// The call fails, leaves the host's records alone, and the filter goes on where it was.
void ExpectHarmlessFailure(const BadInput& bad, const std::function<bool(CompoundSet&)>& call) {
  LogCapture log;
  CompoundSet good = FlatFrames();
  ASSERT_TRUE(good.Init() && CentreGrey(good) == 100);
  CompoundSet set = FlatFrames();
  // The needle angle is the steer angle of frame 2, whose marked record is checked after the call.
  // Both values are set before `spoil`, so that a case can overwrite them.
  set.params.detectedNeedleMode = true;
  set.params.detectedNeedleSteerAngle = 0.1;
  bad.spoil(set);
  // The spoilt set gets a filter that has already fused the good frames, so there is state for the
  // failing call to damage.
  set.filter.swap(good.filter);
  EXPECT_FALSE(call(set));
  EXPECT_TRUE(set.marked[2].compound);
  if (bad.culprit != nullptr) {
    EXPECT_TRUE(log.Refused(bad.culprit));
  }
  EXPECT_THAT(log.TakeReports(), IsEmpty());
  EXPECT_THAT(log.TakeErrors(), IsEmpty());
  set.filter.swap(good.filter);
  // With only frame 0 marked, 100 needs the remembered 90 and 180; without them the mean would be
  // 30 / 3 = 10.
  good.UpdateOnly(0);
  EXPECT_EQ(CentreGrey(good), 100);
}

TEST(Fusion, ABadInitChangesNothing) {
  // The first case also sets a width of 999. Had the failed call kept it, the good set's next
  // Combine would be refused, as its width is 21.
  const BadInput cases[] = {
      {nullptr, [](auto& set) { set.params.width = 999, set.settings.windowHigh = 256; }},
      {nullptr, [](auto& set) { set.settings.windowLow = -1; }},
      {nullptr, [](auto& set) { set.settings.windowLow = 255; }},
      {"frameCount", [](auto& set) { set.params.frameCount = 0; }},
      {"frameCount", [](auto& set) { set.params.frameCount = 10; }},
      {"params.width", [](auto& set) { set.params.width = 0; }},
      {"params.height", [](auto& set) { set.params.height = 1 << 30; }},
      {"outputWidth", [](auto& set) { set.params.outputWidth = 22; }},
      {"positionCount", [](auto& set) { set.positionCount = 14; }},
      {"positionCount", [](auto& set) { set.params.positionMode = 2; }},
      {"validCounts[1]", [](auto& set) { set.validCounts[1].clear(); }}};
  for (const BadInput& bad : cases) ExpectHarmlessFailure(bad, &CompoundSet::Init);
}

// A value that is not a number in any of these would drop frames, blacken the output or make it
// meaningless. `spoil` sets one to the value; each is refused only where the set-up reads it.
struct SpoiltValue {
  const char* culprit;
  std::function<void(CompoundSet&, double)> spoil;
};

std::vector<BadInput> WithEachNonNumber(std::initializer_list<SpoiltValue> values) {
  std::vector<BadInput> cases;
  for (const SpoiltValue& value : values) {
    // The lambda copies `value`, because the list that it refers to is gone by the time the cases
    // run.
    for (const double number : {double{NAN}, double{INFINITY}, -double{INFINITY}})
      cases.push_back({value.culprit, [=](CompoundSet& set) { value.spoil(set, number); }});
  }
  return cases;
}

void MakeSector(CompoundSet& set) {
  set.params.linearArray = false;
  set.params.radius = 0;
  set.SpreadLines(-0.5, 0.5);
}

// Call it once per set: the count goes from 15 to 45, and a second call would triple it again.
void OffsetFrames(CompoundSet& set) {
  set.params.positionMode = QEF_FUSION_POSITIONS_FROM_OFFSET;
  set.positionCount *= 3;  // the linear array's positions count all frames
}

TEST(Fusion, AnInitValueThatIsNotFiniteIsRefusedWhereItIsRead) {
  const std::vector<BadInput> cases = WithEachNonNumber({
      {"params.radius", [](auto& set, double v) { set.params.radius = v; }},
      {"params.startDepth", [](auto& set, double v) { set.params.startDepth = v; }},
      {"params.endDepth", [](auto& set, double v) { set.params.endDepth = v; }},
      {"params.originDepth", [](auto& set, double v) { set.params.originDepth = v; }},
      {"params.detectedNeedleSteerAngle",
       [](auto& set, double v) { set.params.detectedNeedleSteerAngle = v; }},
      {"records[1].steerAngle", [](auto& set, double v) { set.records[1].steerAngle = v; }},
      {"records[0].referenceSteerAngle",
       [](auto& set, double v) { OffsetFrames(set), set.records[0].referenceSteerAngle = v; }},
      {"records[1].lateralOffset",
       [](auto& set, double v) { OffsetFrames(set), set.records[1].lateralOffset = v; }},
      {"records[1].apexOffset",
       [](auto& set, double v) { MakeSector(set), set.records[1].apexOffset = v; }},
      {"positions[3]", [](auto& set, double v) { set.positions[3] = v; }},
      {"positions[17]", [](auto& set, double v) { MakeSector(set), set.positions[17] = v; }},
      {"settings.brightnessScale",
       [](auto& set, double v) { set.settings.brightnessScale = static_cast<float>(v); }},
      {"settings.brightnessKnee",
       [](auto& set, double v) { set.settings.brightnessKnee = static_cast<float>(v); }},
      {"levels[1]", [](auto& set, double v) { set.levels[1] = static_cast<float>(v); }},
      {"settings.rampStart", [](auto& set, double v) { set.settings.rampStart = v; }},
      {"settings.rampWidth", [](auto& set, double v) { set.settings.rampWidth = v; }},
      {"settings.depthGainsEdge[2]",
       [](auto& set, double v) { set.params.radius = 60, set.settings.depthGainsEdge[2] = v; }},
      {"settings.depthKnots[1]",
       [](auto& set, double v) { set.params.radius = 60, set.settings.depthKnots[1] = v; }},
      {"settings.motionRiseFactor",
       [](auto& set, double v) {
         set.SetMode("Motion"), set.settings.motionRiseFactor = static_cast<float>(v);
       }},
  });
  for (const BadInput& bad : cases) ExpectHarmlessFailure(bad, &CompoundSet::Init);
  // Only NaN is tried here, because an infinite order key still sorts and is accepted.
  ExpectHarmlessFailure({"records[0].orderKey", [](auto& set) { set.records[0].orderKey = NAN; }},
                        &CompoundSet::Init);
  // Both factors are finite, but their product of 9e38 exceeds the largest float, about 3.4e38.
  ExpectHarmlessFailure(
      {"levels[2] x settings.brightnessScale",
       [](auto& set) { set.levels[2] = 1e38f, set.settings.brightnessScale = 9; }},
      &CompoundSet::Init);
}

// Where nothing reads them, they change nothing.
TEST(Fusion, AValueThatTheSetUpDoesNotReadMayBeAnything) {
  // Each value belongs to a mode or geometry that FlatFrames does not use. The infinite order key
  // is the exception: it is read, but it differs from the other two, so the set stays complete.
  const std::function<void(CompoundSet&)> unread[] = {
      [](auto& set) { set.records[1].apexOffset = set.records[2].lateralOffset = NAN; },
      [](auto& set) { set.records[0].referenceSteerAngle = NAN; },
      [](auto& set) { set.params.detectedNeedleSteerAngle = set.params.needleGainDb = NAN; },
      [](auto& set) { set.settings.motionCeiling = set.settings.depthGainsCentre[0] = NAN; },
      [](auto& set) { set.settings.depthKnots[3] = set.params.needleSigma = NAN; },
      [](auto& set) { set.records[2].orderKey = INFINITY; }};
  CompoundSet good = FlatFrames();
  ASSERT_TRUE(good.Init());
  const cv::Mat1b expected = good.Combine();
  for (const auto& spoil : unread) {
    CompoundSet set = FlatFrames();
    spoil(set);
    ASSERT_TRUE(set.Init());
    EXPECT_TRUE(Matches(set.Combine(), expected));
  }

  // A frame that covers the region needs no ramp.
  CompoundSet unsteered(kSize, {0});
  unsteered.frames[0] = 40;
  unsteered.settings.rampStart = unsteered.settings.rampWidth = NAN;
  ASSERT_TRUE(unsteered.Init());
  EXPECT_EQ(CentreGrey(unsteered), 40);
}

TEST(Fusion, ABadCombineChangesNothing) {
  // Init would accept a narrower output, but Combine must get the sizes that the filter was set up
  // with. An empty frame is refused here because it is marked as updated.
  const BadInput cases[] = {{"params.width", [](auto& set) { set.params.width = 22; }},
                            {"params.height", [](auto& set) { set.params.height = 14; }},
                            {"outputWidth", [](auto& set) { set.params.outputWidth = 20; }},
                            {"frameCount", [](auto& set) { set.params.frameCount = 2; }},
                            {"frames[1]", [](auto& set) { set.frames[1].release(); }},
                            {"frames[2]", [](auto& set) { set.frames[2].release(); }}};
  // The needle mode blends frame 2 with needleGainDb.
  const std::vector<BadInput> notFinite = WithEachNonNumber(
      {{"records[0].steerAngle", [](auto& set, double v) { set.records[0].steerAngle = v; }},
       {"params.detectedNeedleSteerAngle",
        [](auto& set, double v) { set.params.detectedNeedleSteerAngle = v; }},
       {"params.needleGainDb", [](auto& set, double v) { set.params.needleGainDb = v; }}});
  // All the failing calls share this image, so a write by any one of them shows in the check at
  // the end.
  cv::Mat1b dst(kSize, 7);
  for (const auto& table : {std::vector<BadInput>(std::begin(cases), std::end(cases)), notFinite}) {
    for (const BadInput& bad : table)
      ExpectHarmlessFailure(bad, [&](auto& set) { return set.CombineInto(dst); });
  }
  EXPECT_TRUE(Matches(dst, cv::Mat1b(kSize, 7)));
}

}  // namespace
}  // namespace qef::test
