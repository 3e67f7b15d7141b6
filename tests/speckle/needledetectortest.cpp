// The steps of the needle detector, and the enhancement.
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "speckle/needle/anglefusion.h"
#include "speckle/needle/lineclusters.h"
#include "speckle/needle/needleenhancement.h"
#include "speckle/needle/needlefilters.h"
#include "speckle/needle/ridgetrace.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

using cv::Point;
using testing::ElementsAre;

// Each case reads the grey map that the enhancer kept from its last call. The method's name is
// matched with its case: at -15 dB "OldMethod" maps 128 to 94, but "oldmethod" maps it to 185.
TEST(NeedleEnhancement, GreyMapsHoldTheirKnownValues) {
  struct Case {
    const char* method;
    double gainDb;
    std::map<int, int> greys;
  };
  const Case cases[] = {
      {"OldMethod",
       0,
       {{0, 2}, {16, 14}, {32, 32}, {128, 128}, {192, 192}, {219, 219}, {255, 219}}},
      {"OldMethod", -11, {{33, 2}, {64, 38}, {128, 103}, {192, 170}, {217, 194}}},
      {"OldMethod", -15, {{128, 94}, {218, 186}}},
      {"OldMethod", -20, {{128, 83}, {218, 176}}},
      {"OldMethod", 400, {{0, 2}, {128, 219}}},
      {"DecreaseGain", -15, {{0, 0}, {64, 24}, {128, 74}, {255, 198}}},
      {"IncreaseGain", -15, {{64, 7}, {128, 71}, {255, 255}}},
      {"oldmethod", -15, {{1, 5}, {128, 185}, {192, 249}}}};
  for (const Case& c : cases) {
    CNeedleEnhancement enhancer(c.method);
    const cv::Mat1b pixel(1, 1, 1);
    // A gain of NAN must not fix the map: the greys checked below belong to the gain of the second
    // call.
    enhancer.Enhance(pixel, pixel, NAN, 0.5);
    enhancer.Enhance(pixel, pixel, c.gainDb, 0.5);
    for (const auto& [grey, mapped] : c.greys) {
      EXPECT_EQ(enhancer.grayMap().value()[grey], mapped) << c.method << " at " << c.gainDb;
    }
  }
}

TEST(NeedleEnhancement, RaisesPixelsTowardsTheBrightStructures) {
  // At -15 dB the greys map to 2, 94, 186 and 186, so the weight rises from 3.8 to 167.4.
  const cv::Mat1b src = (cv::Mat1b(1, 5) << 0, 128, 250, 220, 0);
  // The pixel of 128 maps to 94, so its weight is 1 - (73.4 / 163.6)^4 = 0.959 and about 122.8 of
  // it is left. At an alpha of 0.75 the result is 50 + 0.75 * 73.3 = 104.98, cut to 104.
  const double faded = 128 * (1 - std::pow((167.4 - 94) / (167.4 - 3.8), 4)) + 0.5;
  // An alpha of 0.1 or 0.9 is still taken as given, while 0.05 and 0.95 lie outside the limits and
  // act as 0.75.
  for (const auto& [given, alpha] : {std::pair(0.1, 0.1), {0.9, 0.9}, {0.05, 0.75}, {0.95, 0.75}}) {
    // Pixels are raised but not lowered: 50 stays over a source of 0, and 230 stays over 220.
    const cv::Mat1b dst = (cv::Mat1b(1, 4) << 50, 50, 50, 230);
    CNeedleEnhancement().Enhance(src, dst, -15, given);
    EXPECT_THAT(std::vector<int>(dst.begin(), dst.end()),
                ElementsAre(50, std::floor(std::lerp(50, faded, alpha)),
                            std::floor(std::lerp(50, 250.5, alpha)), 230));
  }
}

TEST(NeedleFilters, DiffusionAndHatFollowTheirFormulas) {
  cv::Mat1b image(3, 4, 100);
  image(1, 1) = 110;
  cv::Mat1b diffused;
  AnisotropicDiffusion(image, diffused, 1, 0.25f);
  image(1, 1) = 105;  // four fluxes of 10 / (100 / 95 + 1), at a quarter each
  // (1, 2) is the one neighbour off the border and gains a single quarter flux, 100 + 1.22. The
  // other three lie on the border, which the diffusion leaves as it was.
  image(1, 2) = 101;
  EXPECT_TRUE(Matches(diffused, image));

  const cv::Mat1f hat = MakeHatKernels().hat;
  EXPECT_NEAR(hat(7), 0.358993, 1e-6);
  EXPECT_NEAR(hat(0), -0.268103, 1e-6);
}

TEST(NeedleGeometry, SegmentsBandsAndChains) {
  EXPECT_EQ(FitSegmentLine({{3, 5}, {3, 9}}).intercept, 0);
  EXPECT_EQ(FitSegmentLine({{10, 0}, {0, 10}}).At(4), 6);
  // The direction (4, 3) has length 5, so each end moves by one such step. The result runs from
  // left to right although the input does not.
  EXPECT_EQ(ExtendSegment({{4, 3}, {0, 0}}, 5), (LineSegment{{-4, -3}, {8, 6}}));
  EXPECT_THAT(SegmentBand({{0, 9}, {10, 9}}, 2),
              ElementsAre(Point(0, 11), Point(0, 7), Point(10, 7), Point(10, 11)));
  // The offset of 5 along the normal is 3.54 in x and in y. The corner (12.54, 5.46) becomes (12,
  // 5), so corners are truncated, not rounded.
  EXPECT_THAT(SegmentBand({{9, 9}, {20, 20}}, 5),
              ElementsAre(Point(12, 5), Point(5, 12), Point(16, 23), Point(23, 16)));
  EXPECT_THAT(JoinPointChain(std::vector<Point>{{3, 1}, {3, 1}, {0, 0}}),
              ElementsAre(Point(3, 1), Point(3, 1), Point(2, 1), Point(1, 0), Point(0, 0)));
}

TEST(NeedleGeometry, TheRidgeIgnoresOutliersAndGivesAPhysicalAngle) {
  cv::Mat1b image = cv::Mat1b::zeros(60, 101);
  cv::line(image, {0, 55}, {100, 5}, 200);
  image(22, 80) = 255;  // seven rows below the ridge
  const LineSegment line{{100, 6}, {0, 56}};
  EXPECT_THAT(CollectLinePoints(image, line), testing::Not(testing::Contains(Point(80, 22))));
  // The ridge spans 50 rows and 100 columns. At 2 per row and 1 per column both sides measure 100,
  // hence 45 degrees; bare pixels would give 26.6.
  EXPECT_NEAR(CalcNeedleAngle(image, line, 2, 1).value(), 45, 0.2);
  EXPECT_EQ(LineScore(cv::Mat1b(60, 101, 40), line), 40);
}

TEST(NeedleGeometry, OneColumnIsNoNeedle) {
  const LineSegment upright{{5, 2}, {5, 30}};
  EXPECT_FALSE(CalcNeedleAngle(RandomFrame({10, 40}, 1), upright, 1, 1));
  EXPECT_FALSE(MergeClusterLines(std::vector{upright}, 1, std::vector{0}));
}

TEST(NeedleSelection, TakesTheLongestLineThatEntersAtTheTopOfItsSide) {
  // Mirrored into a 200 x 300 image for either side; x counts from the entry edge.
  struct Case {
    const char* what;
    std::vector<LineSegment> segments;
    std::optional<LineSegment> needle;
  };
  const LineSegment needle{{0, 20}, {100, 120}};
  const LineSegment inner{{40, 100}, {190, 250}};
  // The inner line is longer than the needle, 150 columns against 100, yet yields to the one that
  // starts at the edge. The two pieces both lie on y = x + 20, the second given backwards. The
  // flat line has 18 degrees and the steep one 79, and the line through the top would meet the
  // edge at row -10.
  const Case cases[] = {{"two pieces", {{{0, 20}, {50, 70}}, {{100, 120}, {60, 80}}}, needle},
                        {"the one at the edge", {inner, needle}, needle},
                        {"else the longest", {inner, {{40, 60}, {80, 100}}}, inner},
                        {"too deep", {{{0, 102}, {100, 202}}}, {}},
                        {"too flat", {{{0, 20}, {100, 52}}}, {}},
                        {"too steep", {{{0, 20}, {20, 120}}}, {}},
                        {"through the top", {{{10, 0}, {110, 100}}}, {}},
                        {"wrong way", {{{0, 120}, {100, 20}}}, {}}};
  for (const NeedleSide side : {NeedleSide::kUndecided, NeedleSide::kRight}) {
    const auto place = [&](Point p) {
      return side == NeedleSide::kRight ? Point(199 - p.x, p.y) : p;
    };
    NeedleAngle detector({.direction = side}, cv::Mat1b::zeros(600, 400));
    detector.Preprocess();
    // The case is copied because its segments are mirrored in place, and the other side needs the
    // originals.
    for (Case c : cases) {
      for (LineSegment& segment : c.segments) segment = {place(segment.first), place(segment.last)};
      const std::optional<LineSegment> chosen = detector.SelectLine(c.segments);
      ASSERT_EQ(chosen.has_value(), c.needle.has_value()) << c.what;
      if (!chosen) continue;
      const LineSegment expected =
          LineSegment{place(c.needle->first), place(c.needle->last)}.LeftToRight();
      EXPECT_LE(cv::norm(chosen->first - expected.first), 1) << c.what;
      EXPECT_LE(cv::norm(chosen->last - expected.last), 1) << c.what;
    }
  }
}

TEST(NeedleAngleFusion, ChoosesTheAngleAndTheFrame) {
  // The frames are steered by 40, 30, 20 and 10 degrees. An angle of 0 stands for no needle.
  struct Case {
    const char* what;
    std::array<float, 4> angles;
    std::array<float, 4> scores;
    int previous;
    std::optional<FusedNeedle> expected;
    int longest = -1;
  };
  // Angles agree when neighbours in the chain differ by 2 but not by 2.5, and the result is their
  // mean: 20, 21, 23 and 24 give 22. The frame steered nearest to that angle is the first
  // candidate: for 10.5 it is frame 3, and as that one saw nothing, there is no result. A better
  // score moves the choice to frame 0 from frame 2, but not from frame 3. In the last case the
  // longer line of frame 2 changes the frame and not the angle.
  const Case cases[] = {
      {"nothing", {}, {}, -1, {}},
      {"alone", {0, 0, 20, 0}, {0, 0, 15, 0}, -1, {{20, 2}}},
      {"alone beyond the steering", {41, 0, 0, 0}, {15}, -1, {}},
      {"a chain of agreement", {20, 21, 23, 24}, {1, 1, 9, 1}, -1, {{22, 2}}},
      {"no agreement", {20, 22.5, 0, 0}, {9, 9}, -1, {}},
      {"unseen where it should be", {10, 11, 0, 0}, {9, 9}, -1, {}},
      {"a better frame close before", {20, 20, 20, 0}, {12, 1, 10}, -1, {{20, 0}}},
      {"a better frame too far before", {10, 10, 10, 10}, {12, 1, 1, 10}, -1, {{10, 3}}},
      {"the nearest frame is empty", {0, 40, 40, 0}, {0, 5, 20}, -1, {{40, 2}}},
      {"a step back", {10, 10, 10, 10}, {0, 9, 11, 12}, 0, {{10, 2}}},
      {"no step back from the last choice", {10, 10, 10, 10}, {0, 9, 11, 12}, 3, {{10, 3}}},
      {"no positive score", {30, 30, 0, 0}, {}, -1, {{30, 1}}},
      {"a majority", {30, 31, 20, 0}, {5, 9, 1}, -1, {{30.5, 1}}},
      {"outreached by an outsider", {30, 31, 20, 0}, {5, 9, 1}, -1, {{30.5, 2}}, 2}};
  for (const Case& c : cases) {
    std::vector<NeedleSighting> sightings;
    for (int i = 0; i < 4; ++i) {
      sightings.push_back({40 - 10.0f * static_cast<float>(i), {}});
      const LineSegment line{{0, 50}, {i == c.longest ? 111 : 100, 0}};
      if (c.angles[i] != 0) sightings.back().needle = {c.angles[i], c.scores[i], line};
    }
    const std::optional<FusedNeedle> fused = FuseNeedleAngles(sightings, c.previous);
    ASSERT_EQ(fused.has_value(), c.expected.has_value()) << c.what;
    if (!fused) continue;
    EXPECT_EQ(fused->angle, c.expected->angle) << c.what;
    EXPECT_EQ(fused->index, c.expected->index) << c.what;
  }
}

}  // namespace
}  // namespace qef::test
