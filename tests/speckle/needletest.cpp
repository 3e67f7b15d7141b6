// The needle from end to end, through the fusion filter.
#include <algorithm>
#include <cmath>

#include <gmock/gmock.h>

#include "phantoms/compound.h"
#include "speckle/needle/needleenhancement.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using phantom::CompoundSet;
using testing::ElementsAre;

const cv::Size kSize(320, 256);

// The speckle is drawn anew from the same seed, which wipes out any needle of an earlier call.
// Frames 6 to 8 are the ones that a NeedleSet keeps out of the compound.
void ShowNeedle(CompoundSet& set, double degrees) {
  set.FillWithSpeckle(1);
  for (const int frame : {6, 7, 8}) phantom::DrawNeedle(set.frames[frame], degrees);
}

// A failed call gives NAN, which equals nothing and is near nothing, so the comparison in the
// calling test fails too.
float AngleAfterCombine(CompoundSet& set) {
  return set.Combine().empty() ? NAN : set.NeedleAngle();
}

// The marks are there once Init has run; no Combine is needed before.
std::vector<int> LeftOut(const CompoundSet& set) {
  std::vector<int> frames;
  for (int i = 0; i < set.params.frameCount; ++i) {
    if (!set.marked[i].compound) frames.push_back(i);
  }
  return frames;
}

// Gives the plain compound as the base for an expected image. Both switches are needed, since a
// frame is still blended with needlePathOff alone. The caller's parameters are put back
// afterwards.
cv::Mat1b WithoutBlend(CompoundSet& set) {
  const FusionParams params = set.params;
  set.params.needlePathOff = set.params.needleBlendOff = true;
  cv::Mat1b fused = set.Combine();
  set.params = params;
  return fused;
}

// Rebuilds the blend by hand: the given frame is enhanced into the plain compound at an alpha of
// 0.75, and the outcome may differ from the real one by one grey level. Enhance writes into the
// pixels of `expected`, although its header is const.
testing::AssertionResult BlendsFrame(CompoundSet& set, int frame, double gainDb = -15) {
  const cv::Mat1b fused = set.Combine();
  const cv::Mat1b expected = WithoutBlend(set);
  CNeedleEnhancement().Enhance(set.frames[frame], expected, gainDb, 0.75);
  return Matches(fused, expected, 1);
}

TEST(Needle, IsFoundFromEitherSideWithEitherSmoothing) {
  for (const double degrees : {22, 33, 42, -22, -33, -42}) {
    for (const double sigma : {1, 0}) {
      CompoundSet set = phantom::NeedleSet(kSize, degrees > 0 ? 1 : -1);
      set.params.needleSigma = sigma;
      ShowNeedle(set, degrees);
      ASSERT_TRUE(set.Init());
      EXPECT_NEAR(AngleAfterCombine(set), degrees, 2) << "sigma " << sigma;
    }
  }
}

TEST(Needle, PlainSpeckleReportsTheDefaultsWithinLimits) {
  CompoundSet set = phantom::NeedleSet(kSize, 1);
  ASSERT_TRUE(set.Init());
  EXPECT_THAT(LeftOut(set), ElementsAre(6, 7, 8));
  // The size of a default angle is held within 12 to 45 degrees and its sign is kept, so -5
  // becomes -12. Only 0 passes as it is.
  for (const auto& [given, reported] : {std::pair(25, 25), {5, 12}, {50, 45}, {-5, -12}, {0, 0}}) {
    set.params.defaultNeedleAngle = given;
    EXPECT_EQ(AngleAfterCombine(set), reported);
  }
  EXPECT_TRUE(BlendsFrame(set, 7));
  set.params.defaultNeedleFrame = 3;
  EXPECT_TRUE(BlendsFrame(set, 6));

  ShowNeedle(set, -33);  // from the side to which no frame is steered
  EXPECT_EQ(AngleAfterCombine(set), 0);
}

// One set serves all the steps, since the angle lives on from call to call. A change of half a
// degree and a missing needle both leave it exactly as it was, while a change of 3 degrees
// replaces it. Another Init in between would put the default back in force.
TEST(Needle, TheAngleIgnoresSmallChangesAndOutlastsTheNeedle) {
  CompoundSet set = phantom::NeedleSet(kSize, 1);
  ASSERT_TRUE(set.Init());
  ShowNeedle(set, 33);
  const float first = AngleAfterCombine(set);
  ShowNeedle(set, 33.5);
  EXPECT_EQ(AngleAfterCombine(set), first);
  set.FillWithSpeckle(1);
  EXPECT_EQ(AngleAfterCombine(set), first);
  ShowNeedle(set, 36);
  EXPECT_NEAR(AngleAfterCombine(set), 36, 1);
}

TEST(Needle, TheChosenFrameMayStandAnywhereInTheSet) {
  // The steering is in radians: 0.7, 0.52 and 0.35 are about 40, 30 and 20 degrees. These three
  // stay out of the compound, while 0.19, about 11 degrees, stays in. The needle drawn at 30
  // degrees therefore belongs to frame 2.
  CompoundSet set(kSize, {0.7, 0, 0.52, -0.1, 0.35, 0.1, -0.19, 0.19, 0.05});
  set.params.detectedNeedleMode = true;
  set.FillWithSpeckle(1);
  ASSERT_TRUE(set.Init());
  EXPECT_THAT(LeftOut(set), ElementsAre(0, 2, 4));
  EXPECT_EQ(AngleAfterCombine(set), -45);  // neither a needle nor a default
  EXPECT_TRUE(BlendsFrame(set, 0));

  phantom::DrawNeedle(set.frames[2], 30);
  EXPECT_NEAR(AngleAfterCombine(set), 30, 2);
  EXPECT_TRUE(BlendsFrame(set, 2));
}

TEST(Needle, WithoutASearchTheLastFrameAtTheNeedleAngleIsBlended) {
  CompoundSet set({48, 32}, {0, 0.5, 0.5, 0.1});
  set.params.detectedNeedleMode = true;
  set.params.detectedNeedleSteerAngle = 0.5;
  // Frames 1 and 2 share the needle's angle. The higher key makes frame 1 the last in order,
  // though frame 2 has the higher index.
  set.records[1].orderKey = 9;
  set.FillWithSpeckle(1);
  ASSERT_TRUE(set.Init());
  EXPECT_THAT(LeftOut(set), ElementsAre(1, 2));
  EXPECT_TRUE(BlendsFrame(set, 1));
  set.params.needlePathOff = true;
  EXPECT_TRUE(BlendsFrame(set, 1, -18));
  set.params.forcePartial = true;
  EXPECT_TRUE(BlendsFrame(set, 1, -15));

  // The expected image is taken first, because the next call writes its output over frame 1, which
  // is also the frame being blended.
  const cv::Mat1b expected = set.Combine();
  ASSERT_TRUE(set.CombineInto(set.frames[1]));
  EXPECT_TRUE(Matches(set.frames[1], expected, 1));
}

TEST(Needle, TheGivenModeClearsTheAuxiliaryBuffer) {
  CompoundSet set = phantom::NeedleSet({8, 6}, 1);
  set.params.outputWidth = 5;
  ASSERT_TRUE(set.Init());
  // Of the 35 bytes the first becomes 1 and the next 33 become 0. The last keeps its 9, which
  // shows that nothing is written past byte 34.
  std::vector<std::uint8_t> aux(35, 9);
  ASSERT_TRUE(set.CombineInto(cv::Mat1b(6, 5), aux.data()));
  std::vector<std::uint8_t> expected(35, 0);
  expected.front() = 1;
  expected.back() = 9;
  EXPECT_EQ(aux, expected);
}

TEST(Needle, AnImpossibleSearchFailsTheCallAndKeepsTheAngle) {
  LogCapture log;
  CompoundSet set = phantom::NeedleSet({16, 16}, 1);
  ASSERT_TRUE(set.Init() && AngleAfterCombine(set) == 25);
  // The new default differs from the angle in force, so a call that took it over before failing
  // would report 30 instead of 25.
  set.params.defaultNeedleAngle = 30;
  set.params.needlePasses = 0;
  EXPECT_TRUE(set.Combine().empty());
  EXPECT_TRUE(log.Refused("!m_preprocess_img.empty() in function 'NeedleAngle::NeedleDir'"));
  set.params.needlePasses = INFINITY;
  EXPECT_TRUE(set.Combine().empty());
  EXPECT_TRUE(log.Refused("needlePasses"));
  EXPECT_EQ(set.NeedleAngle(), 25);
}

// A value that is not finite would see a needle in plain speckle (a threshold of -inf), lose every
// needle (+inf, or an infinite span), or make the angle NaN. The detector works in floats, so a
// value beyond their range does the same.
TEST(Needle, AParameterOfTheSearchThatIsNotFiniteFailsTheCallAndKeepsTheAngle) {
  CompoundSet set = phantom::NeedleSet(kSize, 1);
  set.FillWithSpeckle(1);
  ASSERT_TRUE(set.Init() && AngleAfterCombine(set) == 25);
  set.params.defaultNeedleAngle = 30;
  LogCapture log;
  struct Field {
    double FusionParams::*field;
    const char* name;
    bool narrowed;  // to a float, so that 1e300 is refused too
  };
  const Field fields[] = {
      {&FusionParams::needleThreshold, "params.needleThreshold", true},
      {&FusionParams::needleSigma, "params.needleSigma", true},
      {&FusionParams::lateralSpan, "params.lateralSpan", true},
      {&FusionParams::endDepth, "params.endDepth", true},
      {&FusionParams::startDepth, "params.startDepth", true},
      {&FusionParams::defaultNeedleAngle, "params.defaultNeedleAngle", true},
      {&FusionParams::needlePasses, "params.needlePasses", false},
      {&FusionParams::givenNeedleSteerAngle, "params.givenNeedleSteerAngle", false}};
  for (const auto& [field, name, narrowed] : fields) {
    for (const double value : {double{NAN}, double{INFINITY}, -double{INFINITY}, 1e300, -1e300}) {
      // 1e300 is finite as a double but overflows a float, so it is tried only on the parameters
      // that are narrowed.
      if (std::isfinite(value) && !narrowed) continue;
      SCOPED_TRACE(testing::Message() << name << " " << value);
      const FusionParams good = set.params;
      set.params.*field = value;
      // The fill of 7 shows whether a refused call has touched its output.
      const cv::Mat1b dst(kSize.height, kSize.width, 7);
      EXPECT_FALSE(set.CombineInto(dst));
      EXPECT_TRUE(log.Refused(name));
      EXPECT_TRUE(Matches(dst, cv::Mat1b(dst.size(), 7)));
      EXPECT_EQ(set.NeedleAngle(), 25);
      set.params = good;
    }
  }
  // With good parameters the same set works again and now takes the default of 30.
  EXPECT_EQ(AngleAfterCombine(set), 30);

  // Init puts the default angle in force.
  set.params.defaultNeedleAngle = NAN;
  EXPECT_FALSE(set.Init());
  EXPECT_TRUE(log.Refused("params.defaultNeedleAngle"));
}

// The threshold applies to a ridge response of 0 .. 255: -1 would see the needle everywhere and
// 256 nowhere, and +-1e30 act as the infinities. The limits themselves are taken.
TEST(Needle, AThresholdOutsideTheResponsesRangeFailsTheCallAndKeepsTheAngle) {
  CompoundSet set = phantom::NeedleSet(kSize, 1);
  set.FillWithSpeckle(1);
  ASSERT_TRUE(set.Init() && AngleAfterCombine(set) == 25);
  const cv::Mat1b fused = set.Combine();
  const double threshold = set.params.needleThreshold;
  LogCapture log;
  // -0.5 and 255.5 would become the valid limits 0 and 255 if they were cut to integers before the
  // check.
  for (const double value : {-1e30, 1e30, -1.0, 256.0, -0.5, 255.5}) {
    SCOPED_TRACE(value);
    set.params.needleThreshold = value;
    const cv::Mat1b dst(kSize.height, kSize.width, 7);
    EXPECT_FALSE(set.CombineInto(dst));
    EXPECT_THAT(log.TakeReports(),
                ElementsAre(testing::AllOf(testing::HasSubstr("params.needleThreshold is"),
                                           testing::HasSubstr("0 .. 255"))));
    EXPECT_TRUE(Matches(dst, cv::Mat1b(dst.size(), 7)));
    EXPECT_EQ(set.NeedleAngle(), 25);
  }
  set.params.needleThreshold = threshold;
  // After all the refusals the image is the same as before them, so no refused threshold has left
  // a trace in the set.
  EXPECT_TRUE(Matches(set.Combine(), fused));
  for (const double value : {0.0, 255.0}) {
    set.params.needleThreshold = value;
    EXPECT_FALSE(set.Combine().empty()) << value;
  }
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

}  // namespace
}  // namespace qef::test
