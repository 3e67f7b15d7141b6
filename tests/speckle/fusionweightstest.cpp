// The weights in each geometry, seen as the output for one white sub-frame among black ones.
#include <algorithm>
#include <cmath>
#include <functional>

#include <gmock/gmock.h>

#include "phantoms/compound.h"
#include "phantoms/host.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using phantom::CompoundSet;
using WeightFormula = std::function<double(int frame, int line, int sample)>;

const cv::Size kSize(64, 47);
constexpr double kRadius = -50;

// The weight across a footprint, where t runs from 0 to 1: 0 outside, 0.05 right at the edge t =
// 0, 0.525 at t = 0.075 and full from 0.15 to 0.85. The end t = 1 already counts as outside.
double Ramp(double t) {
  return t < 0 || t >= 1 ? 0 : std::min(1.0, 0.05 + 0.95 / 0.15 * std::min(t, 1 - t));
}

// Divides by the width, not by the width less one, so the last sample stays one step short of
// endDepth.
double Depth(const CompoundSet& set, int sample) {
  return std::lerp(set.params.startDepth, set.params.endDepth, 1.0 * sample / set.params.width);
}

// How far a steered beam has turned about the array's centre at a depth. It is 0 at the surface;
// for a steer of 0.17 at the depth 40 it is 0.17 - asin(0.169 * 50 / 90) = 0.076.
double Turn(double steer, double depth) {
  return steer - std::asin(std::sin(steer) * kRadius / (kRadius - depth));
}

// It starts below the surface, so that no sample lies exactly on a footprint's edge.
CompoundSet ThreeFrames(bool curved, bool general) {
  CompoundSet set(kSize, {0, -0.17, 0.17});
  set.params.startDepth = 1;
  set.params.radius = kRadius;
  set.params.linearArray = !curved;
  set.params.forceGeneralGeometry = general;
  // The fan spans exactly one radian, so in the formulas below an angle can be subtracted from
  // line / 46.0 without scaling.
  if (curved) set.SpreadLines(-0.5, 0.5);
  return set;
}

cv::Mat1b WhiteAmongBlack(CompoundSet& set, int white) {
  for (int i = 0; i < set.params.frameCount; ++i) set.frames[i] = i == white ? 255 : 0;
  return set.Combine();
}

// Checks a weight formula against the filter, one white frame at a time. The formula need not be
// normalised, as the sum over the frames is divided out here, but it must leave some frame a
// weight at every pixel, or the expected value is 0 / 0.
void ExpectWeights(CompoundSet& set, const WeightFormula& weight,
                   cv::Range lines = cv::Range::all()) {
  ASSERT_TRUE(set.Init());
  for (int frame = 0; frame < set.params.frameCount; ++frame) {
    cv::Mat1d expected(set.frames[0].size());
    for (int line = 0; line < expected.rows; ++line) {
      for (int sample = 0; sample < expected.cols; ++sample) {
        double sum = 0;
        for (int i = 0; i < set.params.frameCount; ++i) sum += weight(i, line, sample);
        expected(line, sample) = 255 * weight(frame, line, sample) / sum;
      }
    }
    EXPECT_TRUE(
        Matches(WhiteAmongBlack(set, frame).rowRange(lines), expected.rowRange(lines), 0.51))
        << "frame " << frame;
  }

  // Normalised weights must give back an image that all frames share, whatever the formula is.
  const cv::Mat1b image = RandomFrame(set.frames[0].size(), 1);
  for (cv::Mat1b& frame : set.frames) image.copyTo(frame);
  EXPECT_TRUE(Matches(set.Combine(), image, 1)) << "identical frames";
}

TEST(FusionWeights, LinearFootprintsAreShearedAndEndWithTheValidSamples) {
  CompoundSet set = ThreeFrames(false, true);
  set.validCounts[0].clear();  // an unsteered frame needs none
  set.validCounts[1][20] = 30;
  set.validCounts[1][21] = -5;
  set.validCounts[2][46] = 1 << 30;
  ExpectWeights(set, [&](int frame, int line, int sample) {
    if (frame == 0) return 1.0;
    if (sample >= set.validCounts[frame][line]) return 0.0;
    // At the depth 40 a steer of 0.17 shifts the footprint by tan(0.17) = 0.172 of its width,
    // almost 8 lines.
    return Ramp(line / 46.0 - std::tan(set.records[frame].steerAngle) * Depth(set, sample) / 40);
  });
}

TEST(FusionWeights, CurvedFootprintsTurnAboutTheCentreOfTheArray) {
  CompoundSet set = ThreeFrames(true, true);
  ExpectWeights(set, [&](int frame, int line, int sample) {
    return frame == 0 ? 1
                      : Ramp(line / 46.0 - Turn(set.records[frame].steerAngle, Depth(set, sample)));
  });
}

TEST(FusionWeights, LinesMayPivotBelowTheSurface) {
  for (const bool curved : {false, true}) {
    CompoundSet set = ThreeFrames(curved, false);
    set.params.positionMode = QEF_FUSION_POSITIONS_FROM_ORIGIN;
    set.params.originDepth = 10;
    ExpectWeights(set, [&](int frame, int line, int sample) {
      const double steer = set.records[frame].steerAngle;
      const double depth = Depth(set, sample);
      double t = line / 46.0 - (curved ? Turn(steer, depth) - Turn(steer, 10)
                                       : std::tan(steer) * (depth - 10) / 40);
      // One edge of each steered footprint moves inwards by 0.08: for a positive steer t = 0.05
      // falls outside and full weight starts at 0.23. The jump at t = 0.5 does not show, since the
      // ramp is flat there.
      if (steer < 0 && t > 0.5) t += 0.08;
      if (steer > 0 && t < 0.5) t -= 0.08;
      return frame == 0 ? 1 : Ramp(t);
    });
  }
}

TEST(FusionWeights, OffsetFramesShareOneCountOfPositions) {
  CompoundSet set(kSize, {0.1, 0, 0});
  set.params.positionMode = QEF_FUSION_POSITIONS_FROM_OFFSET;
  // The reference equals the steer of frame 0, which therefore counts as unsteered and has the
  // weight 1 everywhere.
  set.records[0].referenceSteerAngle = 0.1;
  set.records[1].lateralOffset = -3;
  set.records[2].lateralOffset = 5;
  set.positionCount *= 3;
  // An absurd last position, for which the formula has no term: it must not change the weights.
  set.positions.back() = 1000;
  ExpectWeights(set, [&](int frame, int line, int) {
    return frame == 0 ? 1 : Ramp(line / 46.0 + set.records[frame].lateralOffset / 40);
  });
}

// The last line lies on the wedge's very edge, where rounding decides on which side.
TEST(FusionWeights, ThreeFramesHandOverInTheWedges) {
  for (const bool curved : {false, true}) {
    CompoundSet set = ThreeFrames(curved, false);
    set.params.startDepth = 0;  // where the wedges have no width
    ExpectWeights(
        set,
        [&](int frame, int line, int sample) {
          const double wedge =
              curved ? Turn(0.17, Depth(set, sample)) : std::tan(0.17) * Depth(set, sample) / 40;
          // The place is 1 on the outermost line, 0 at the wedge's inner edge and -1 from twice
          // its width inwards. Sample 0 is set apart because its wedge of 0 would be a divisor.
          const double place =
              sample == 0 ? -1 : std::max(-1.0, 1 - std::min(line, 46 - line) / 46.0 / wedge);
          // On the outermost line the near frame has 0.8 and the unsteered one 0.2. At the wedge's
          // edge they have 2/3 and 1/3; from there the far frame fades in until all three have
          // 1/3.
          const double own = place > 0 ? std::lerp(2.0 / 3, 0.8, place) : 2.0 / 3 + place / 3;
          const double unsteered = place > 0 ? 1 - own : 1.0 / 3;
          if (frame == 0) return unsteered;
          return frame == (line < 24 ? 1 : 2) ? own : 1 - own - unsteered;
        },
        {0, 46});
  }
}

TEST(FusionWeights, IntersectionsAreWeightedByElementAndDepth) {
  CompoundSet set = ThreeFrames(true, false);
  set.params.intersectionGeometry = true;
  std::ranges::copy(std::array{10.0, 20.0, 25.0, 35.0}, set.settings.depthKnots);
  std::ranges::copy(std::array{0.0, 0.5, 7.0}, set.settings.depthGainsEdge);
  ExpectWeights(set, [&](int frame, int line, int sample) {
    if (frame == 0) return 1.0;
    const double steering = std::tan(set.records[frame].steerAngle);
    const double phi = set.positions[line];
    // Here the last sample, 63, reaches the depth 40, whereas Depth stops a step before it.
    const double z = 1 + 39.0 * sample / 63;
    const double m = z - kRadius / std::cos(phi);
    const double a = -steering * kRadius;
    const double b = kRadius - std::sin(phi) * steering * m - z * std::cos(phi);
    const double c = std::sin(phi) * m - steering * z * std::cos(phi);
    const double root = std::sqrt(b * b - 4 * a * c);
    double element = std::atan((root - b) / (2 * a));
    // Of the two roots, the one wanted lies against the steering direction as seen from the line's
    // own angle.
    if ((element - phi) * steering > 0) element = std::atan((-root - b) / (2 * a));
    // Written as a negation so that a NaN, from a negative value under the root, also ends with no
    // weight.
    if (!((element - phi) * steering <= 0)) return 0.0;

    const double depth = Depth(set, sample);
    // The gain climbs to 0.5 between the depths 10 and 20, holds, and climbs to 1 between 25 and
    // 35: the setting 7 acts as 1. At the depth 30 it is 0.75.
    const double gain = 0.5 * std::clamp((depth - 10) / 10, 0.0, 1.0) +
                        0.5 * std::clamp((depth - 25) / 10, 0.0, 1.0);
    return Ramp(element + 0.5) * std::max(gain, 0.01);
  });
}

TEST(FusionWeights, SectorsAreSeenFromTheirMovedApexes) {
  CompoundSet set({512, 120}, {0, -0.1, 0.1});
  set.params.linearArray = false;
  set.params.startDepth = 1;
  set.SpreadLines(-0.6, 0.6);
  for (int i = 240; i < 360; ++i) set.positions[i] *= 0.75;  // the last frame's own block
  set.records[1].apexOffset = -4;
  set.records[2].apexOffset = 4;
  ExpectWeights(set, [&](int frame, int line, int sample) {
    if (frame == 0) return 1.0;
    const double side = frame == 1 ? -1 : 1;
    const double halfAngle = frame == 1 ? 0.6 : 0.45;
    const double x = std::cos(set.positions[line]) * Depth(set, sample);
    const double y = std::sin(set.positions[line]) * Depth(set, sample) - 2 * side;
    const double range = std::abs(std::hypot(x, y) - 1) * 512 / 39;
    const double fade = (range - 100 - 2 * (side > 0 ? 120 - line : line)) / 25;
    if (fade > 0 && fade < 1 && line >= 2 && line < 118) return fade;
    // Above the band the frame has no weight; below it the ramp across the footprint takes over.
    return fade < 1 ? 0 : Ramp(0.5 - side * std::atan2(y, x) / (2 * halfAngle));
  });
  ASSERT_TRUE(set.Init());
  EXPECT_EQ(set.marked[2].apexOffset, 2);

  set.params.height = 60;
  ASSERT_TRUE(set.Init());
  // The offset follows the line count: 4 became 2 with 120 lines, and -4 becomes -1 with 60.
  EXPECT_EQ(set.marked[1].apexOffset, -1);
}

// A sector whose apex stays put has only the fade of its band. That compares the place of a sample,
// its range over the width in single precision, with the band's ends; where the range is a whole
// number the rounding of that quotient decides.
TEST(FusionWeights, TheFadeOfASectorComparesItsPlaceInSinglePrecision) {
  CompoundSet set({768, 150}, {0, -0.1, 0.1});
  set.params.linearArray = false;
  set.SpreadLines(-0.6, 0.6);
  const int width = set.params.width, lines = set.params.height;
  const double step = (set.params.endDepth - set.params.startDepth) / width;
  std::vector<double> depths(width, set.params.startDepth);
  // Adding up the steps rounds differently from multiplying, and the comparison below can hinge on
  // that last bit.
  for (int sample = 1; sample < width; ++sample) depths[sample] = depths[sample - 1] + step;
  const double scale = width / 1024.0;
  // For the width 768 the scale is 0.75, so the band runs from 66 to 66 + 37 = 103, before the 2
  // samples per line are added.
  const double fadeStart = std::floor(50 / scale), fadeEnd = fadeStart + std::floor(50 * scale);
  ExpectWeights(set, [&](int frame, int line, int sample) {
    if (frame == 0) return 1.0;
    const double angle = set.positions[line], depth = depths[sample];
    const auto x = static_cast<float>(std::cos(angle) * depth);
    const auto y = static_cast<float>(std::sin(angle) * depth);
    const auto range = static_cast<float>(std::abs(std::sqrt(x * x + y * y)) / step);
    const float place = range / static_cast<float>(width);
    const double low = (2 * line + fadeStart) / width, high = (2 * line + fadeEnd) / width;
    if (line < 2 || line > lines - 3 || !(low < place && place < high)) return 0.0;
    return double{static_cast<float>((place - low) / (high - low))};
  });
}

TEST(FusionWeights, OnlyFramesWeightedAcrossTheirFootprintsNeedValidCounts) {
  for (const bool general : {false, true}) {
    CompoundSet set = ThreeFrames(false, general);
    set.validCounts[0].clear();
    EXPECT_TRUE(set.Init()) << general;
    set.validCounts[1].clear();
    LogCapture log;
    EXPECT_FALSE(set.Init()) << general;
    EXPECT_TRUE(log.Refused("validCounts[1]")) << general;
  }

  // Frames that all cover the region need no counts at all.
  CompoundSet unsteered(kSize, {0, 0});
  // The null pointer stands in the place of the valid counts.
  EXPECT_TRUE(QEF_KFusionFilter_Init(
      unsteered.filter.get(), &unsteered.params, unsteered.records.data(), &unsteered.settings,
      unsteered.positions.data(), unsteered.positionCount, nullptr, unsteered.levels.data()));
}

TEST(FusionWeights, DepthGainsGoBySideAndCanBeSwitchedOff) {
  CompoundSet set(kSize, {0});
  set.params.radius = kRadius;
  set.settings.depthGainsEdge[2] = 0.4;
  set.settings.depthGainsStraight[2] = 0.2;
  const auto deepestGrey = [&] { return set.Init() ? WhiteAmongBlack(set, 0)(5, 63) : -1; };
  EXPECT_EQ(deepestGrey(), 102);  // a lone frame is the widest steered
  set.params.compensateBrightness = true;
  // With compensation on, the straight gain replaces the edge gain: 255 * 0.2 = 51 instead of 255
  // * 0.4 = 102.
  EXPECT_EQ(deepestGrey(), 51);
  {
    const host::ScopedSetting flat("Product-GeneralSpecification", "KFusionMax", "1");
    EXPECT_EQ(deepestGrey(), 255);
  }
  set.SetMode("Max");
  EXPECT_EQ(deepestGrey(), 255);
}

TEST(FusionWeights, AnUncoveredPixelFailsAMeanButIsBlackInACorrelation) {
  LogCapture log;
  CompoundSet set(kSize, {0.1, 0.2});
  set.SetMode("Cor");
  ASSERT_TRUE(set.Init());
  for (cv::Mat1b& frame : set.frames) frame = 200;
  const cv::Mat1b fused = set.Combine();
  EXPECT_EQ(fused(0, 63), 0);
  EXPECT_EQ(fused(23, 30), 200);

  set.SetMode("");
  // The mean divides by the sum of the weights, which is 0 at such a pixel. Init fails, and the
  // Combine after it gives no image.
  EXPECT_FALSE(set.Init());
  EXPECT_TRUE(set.Combine().empty());
  EXPECT_THAT(log.TakeErrors(), testing::ElementsAre("Cat_28: KFU ERR 009", "Cat_28: KFU ERR 010"));
}

}  // namespace
}  // namespace qef::test
