/*
 * Drives a simulated scanner through the video calls and checks the frames against formulas for
 * dots, trails and density. TwoBlocks sets up the planes, Start sends them and draws the direction
 * map, PrepareVideo takes the settings and tracks, and VideoFrame then draws one frame; the tests
 * keep to that order. SlowSplat gives the dots of one frame. No flow is drawn at 127, positive
 * density above it and positive track values below it. Refused calls are told by the log and by
 * outputs that keep their old values.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/slxscanner.h"
#include "qef_filters.h"
#include "slx/imaging/videokernels.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tests/support/peakmemory.h"

namespace qef::test {
namespace {

using host::SlxScanner;
using phantom::FlowTracks;

const cv::Size kSize(40, 30);

// The video's density is -2 in a block at the top and 3 in one at the bottom.
SlxScanner TwoBlocks() {
  host::SlxPlanes planes;
  for (cv::Mat1d& plane : planes) plane = cv::Mat1d::zeros(kSize);
  // Density is the fourth root of this plane with the opposite sign of the next: 16 under 1 gives
  // -2, and 81 under -1 gives 3.
  planes[0]({20, 10, 4, 3}) = 16;
  planes[0]({20, 26, 4, 3}) = 81;
  planes[1].rowRange(0, 20) = 1;
  planes[1].rowRange(20, 30) = -1;
  planes[2] = 4.5;
  return {planes, kSize};
}

// Planes and settings are changed before this call, because it sends them.
void Start(SlxScanner& scanner) {
  scanner.Send();
  scanner.Picture(QEF_SLX_MAP_DIRECTION);
}

// The points are in whole pixels of the display, counted from 1.
cv::Mat1d SlowSplat(const SLXTrackPoint* points, int count) {
  const double corner = 0.0250785810;
  const double side = 0.1453439474;
  // The nine weights sum to 1, so a dot away from the edges keeps its total.
  const cv::Matx33d disc(corner, side, corner, side, 0.3183098862, side, corner, side, corner);
  cv::Mat1d splat(kSize, 0.0);
  for (const SLXTrackPoint* p = points; p < points + count; ++p) {
    const cv::Point at(cvRound(p->lateral) - 1, cvRound(p->axial) - 1);
    // Set, not added: of two points on one pixel the later wins. A 0 counts as positive flow, and
    // a coordinate of 1 drops the point.
    if (at.x > 0 && at.y > 0) splat(at) = p->value < 0 ? 1 : -1;
  }
  cv::filter2D(splat, splat, -1, disc);
  return splat;
}

TEST(SlxVideo, FramesFollowTheFormulaInEveryMode) {
  constexpr int kFrames = 6;
  constexpr int kPoints = 5;
  FlowTracks tracks{{}, std::vector(kFrames, kPoints)};
  for (int f = 0; f < kFrames; ++f) {
    const auto x = static_cast<float>(2 + 4 * f);
    // Axial comes first. The second point is dropped for its axial 1, the fourth overwrites the
    // third with the other sign, and the last lies one pixel from the far corner.
    tracks.points.insert(tracks.points.end(),
                         {{2, x, -1}, {1, 35, 1}, {18, x, -1}, {18, x, 0}, {29, 39, -1}});
  }
  for (const int mode : {0, 1, 2}) {
    SlxScanner scanner = TwoBlocks();
    scanner.planes[2](0, 0) = -1;
    Start(scanner);
    // The fractions must be ignored: 1.9 spreads a dot over a radius of one pixel, and 0.5, 1.5
    // and 2.5 select modes 0, 1 and 2.
    const SLXVideoParams params{1.9, mode + 0.5, 0.9};
    scanner.PrepareVideo(params, tracks);
    EXPECT_EQ(std::tuple(scanner.upper, scanner.lower, scanner.planes[2](0, 0)),
              std::tuple(5, -5, 0));

    cv::Mat1d density(kSize, 0.0);
    density.setTo(-2, scanner.planes[0] == 16).setTo(3, scanner.planes[0] == 81);
    // The smaller of the density's two peaks, 2 and 3. In mode 2 it can shrink from frame to frame
    // and is carried over, so the frames have to run in order.
    double range = 2;
    cv::Mat1i drawn;
    for (int frame = 0; frame < kFrames; ++frame) {
      cv::Mat1d dots(kSize, 0.0);
      for (int age = 0; age < (mode == 0 ? 1 : 20); ++age) {
        // Mode 2 loops: at frame 0, age 1 is frame 5, and adding 24 keeps the dividend positive
        // for ages up to 19. Mode 1 holds the first frame before the start instead.
        const int past =
            mode == 2 ? (frame - age + 4 * kFrames) % kFrames : std::max(frame - age, 0);
        // The trail fades from 1 to 0.41 at age 10 and to 0 at age 19.
        dots += std::pow(1 - age / 19.0, 1.2) * SlowSplat(&tracks.points[past * kPoints], kPoints);
      }
      dots *= 0.9 * 3 / cv::norm(dots, cv::NORM_INF);
      double lowest = 0;
      double highest = 0;
      cv::minMaxIdx(dots, &lowest, &highest);
      if (mode == 2) range = std::min({range, -lowest, highest});
      // Added after the scaling, so that the gain acts on the dots alone.
      if (mode != 2) dots += density;
      cv::Mat1i expected;
      cv::normalize(cv::max(cv::min(dots, range), -range), expected, 0, 255, cv::NORM_MINMAX,
                    CV_32S);
      drawn.push_back(scanner.VideoFrame(frame));
      EXPECT_TRUE(Matches(scanner.display, expected.setTo(127, dots == 0), 1)) << mode << frame;
    }

    cv::Mat1i all(drawn.size(), 0);
    // One call for the whole video has to give the same frames as drawing them singly.
    QEF_CalSLXVideo(scanner.Handle(), reinterpret_cast<std::uint32_t*>(all[0]), &params,
                    tracks.points.data(), kFrames, tracks.counts.data(), scanner.table.data(), 0);
    EXPECT_TRUE(Matches(all, drawn));
  }
}

// With one sense of flow, no flow stays at 127 and the flow fills its own side up to 0 or 255.
TEST(SlxVideo, FlowOfOneSenseFillsItsOwnSide) {
  constexpr int kFrames = 4;
  for (const int sense : {-1, 1}) {
    // Of the sense of the density: a non-negative value is drawn below 127, as is positive flow.
    const float value = sense > 0 ? 1.0f : -1.0f;
    FlowTracks tracks{{}, std::vector(kFrames, 2)};
    for (int f = 0; f < kFrames; ++f) {
      tracks.points.insert(tracks.points.end(),
                           {{5, static_cast<float>(5 + 4 * f), value}, {20, 35, value}});
    }
    for (const int mode : {0, 1, 2}) {
      SCOPED_TRACE(testing::Message() << "sense " << sense << ", mode " << mode);
      SlxScanner scanner = TwoBlocks();
      scanner.planes[1] = sense;
      Start(scanner);
      scanner.PrepareVideo({1.9, mode + 0.5, 0.9}, tracks);
      for (int frame = 0; frame < kFrames; ++frame) {
        const cv::Mat1i drawn = scanner.VideoFrame(frame);
        double lowest = 0;
        double highest = 0;
        cv::minMaxIdx(drawn, &lowest, &highest);
        EXPECT_EQ(std::pair(lowest, highest),
                  sense > 0 ? std::pair(0.0, 127.0) : std::pair(127.0, 255.0));
        // Row 28, column 2 is clear of the blocks and of the dots.
        EXPECT_EQ(drawn(28, 2), 127);
      }
    }

    // Plain dots over the density: both are cut to the density's peak of 3 and spread over -3 .. 3.
    SlxScanner scanner = TwoBlocks();
    scanner.planes[1] = sense;
    Start(scanner);
    scanner.PrepareVideo({1, 0, 0.9}, tracks);
    cv::Mat1d expected = SlowSplat(tracks.points.data(), 2);
    expected *= 0.9 * 3 / cv::norm(expected, cv::NORM_INF);
    // The dots miss both blocks, so setting these pixels equals adding the density.
    expected.setTo(-2 * sense, scanner.planes[0] == 16).setTo(-3 * sense, scanner.planes[0] == 81);
    // Found before the shift by 3: a 0 becomes 127.5 there, as -2 becomes 42.5.
    const cv::Mat1b zero = expected == 0;
    expected = (cv::max(cv::min(expected, 3), -3) + 3) * 255 / 6;
    expected.setTo(127, zero);
    EXPECT_TRUE(Matches(cv::Mat1d(scanner.VideoFrame(0)), expected, 0.5));
  }
}

TEST(SlxVideo, ADotLiesWhereItsTrackPutsIt) {
  const struct {
    bool region;
    bool mirrored;
    cv::Point expected;
  } cases[] = {{false, false, {29, 19}},
               {false, true, {10, 10}},
               {true, false, {31, 17}},  // 30 * 1.6 - 16 - 1, and 20 * 1.25 - 7 - 1
               {true, true, {8, 12}}};
  for (const auto& test : cases) {
    SlxScanner scanner = TwoBlocks();
    if (test.region) scanner.SetRegion({0.25, 0.2, 0.625, 0.8});
    scanner.draw.flipLR = scanner.draw.flipUD = test.mirrored;
    // With these scales axial 40 falls on row 20 and lateral 15 on column 30, both counted from 1;
    // less 1 they are the first case. Mirroring gives 39 - 29 = 10 and 29 - 19 = 10.
    scanner.base.trackScaleRow = 20;
    scanner.base.trackScaleCol = 5;
    Start(scanner);
    // Mode 2 leaves the density out, so the bounding box sees one dot of radius 3, which is 7 x 7
    // pixels. The second point, with a NaN and a huge coordinate, must leave no mark.
    scanner.PrepareVideo({3, 2, 1}, {{{40, 15, -1}, {NAN, 1e30f, 1}}, {2}});
    EXPECT_EQ(cv::boundingRect(scanner.VideoFrame(0) != 127),
              cv::Rect(test.expected - cv::Point(3, 3), cv::Size(7, 7)));
  }
}

// As in the maps, a value that is not finite counts as no flow at its own pixel.
TEST(SlxVideo, AValueThatIsNotFiniteIsNoFlowAtItsPixel) {
  const FlowTracks tracks{{{18, 10, -1}}, {1}};
  const auto frame = [&](int plane, double value) {
    SlxScanner scanner = TwoBlocks();
    scanner.planes[plane](27, 21) = value;  // inside the block of density 81
    Start(scanner);
    scanner.PrepareVideo({1, 0, 1}, tracks);
    return std::pair(scanner.VideoFrame(0), scanner.upper);
  };
  for (const int plane : {0, 1, 2}) {
    // A 0 at the same pixel sets the standard for picture and top speed.
    const auto [zeroed, topSpeed] = frame(plane, 0);
    for (const double value : {INFINITY, -INFINITY, NAN}) {
      const auto [spoilt, spoiltTopSpeed] = frame(plane, value);
      EXPECT_TRUE(Matches(spoilt, zeroed)) << plane << " " << value;
      EXPECT_EQ(spoiltTopSpeed, topSpeed) << plane << " " << value;
    }
  }
}

// Unrefused, a NaN gain or videoExp left every frame 127, and an infinite track scale lost every
// dot, all without a word. A refused preparation leaves the range, the host's speed plane and the
// frames untouched.
TEST(SlxVideo, RefusesFieldsThatAreNotFinite) {
  const std::pair<const char*, std::function<void(SlxScanner&, SLXVideoParams&, double)>> cases[] =
      {{"particleSize", [](auto&, auto& params, double v) { params.particleSize = v; }},
       {"videoMode", [](auto&, auto& params, double v) { params.videoMode = v; }},
       {"gain", [](auto&, auto& params, double v) { params.gain = v; }},
       {"videoExp", [](auto& scanner, auto&, double v) { scanner.param.videoExp = v; }},
       {"trackScaleRow", [](auto& scanner, auto&, double v) { scanner.base.trackScaleRow = v; }},
       {"trackScaleCol", [](auto& scanner, auto&, double v) { scanner.base.trackScaleCol = v; }}};
  const FlowTracks tracks{{{18, 10, -1}, {5, 30, 1}}, {1, 1}};
  LogCapture log;
  for (const auto& [field, spoil] : cases) {
    for (const double value : {NAN, INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << field << " " << value);
      SlxScanner scanner = TwoBlocks();
      // An accepted preparation would turn this negative speed into 0, and set the range that is
      // marked with 7 further down.
      scanner.planes[2](0, 0) = -3;
      SLXVideoParams params{1, 1, 1};
      spoil(scanner, params, value);
      Start(scanner);
      scanner.upper = scanner.lower = 7;
      scanner.PrepareVideo(params, tracks);
      EXPECT_TRUE(log.Refused(field));
      EXPECT_EQ(std::pair(scanner.lower, scanner.upper), std::pair(7.0, 7.0));
      EXPECT_EQ(scanner.planes[2](0, 0), -3);
      std::vector<std::uint32_t> out(2 * kSize.area(), 7);
      QEF_CalSLXVideo(scanner.Handle(), out.data(), &params, tracks.points.data(), 2,
                      tracks.counts.data(), scanner.table.data(), 0);
      EXPECT_TRUE(log.Refused(field));
      EXPECT_EQ(std::count(out.begin(), out.end(), 7u), std::ssize(out));
    }
  }
  // 0 is finite, yet as a track scale it is refused too.
  SlxScanner scanner = TwoBlocks();
  scanner.base.trackScaleCol = 0;
  Start(scanner);
  scanner.PrepareVideo({1, 1, 1}, tracks);
  EXPECT_TRUE(log.Refused("trackScaleCol"));
}

TEST(SlxVideo, RefusesBadFramesAndCountsAndKeepsThePreparedVideo) {
  LogCapture log;
  SlxScanner scanner = TwoBlocks();
  Start(scanner);
  scanner.PrepareVideo({1, 1, 1}, {{{5, 5, 1}}, {1, 0}});
  const cv::Mat1i before = scanner.VideoFrame(1);
  // One before the first frame and one past the last of two.
  for (const int frame : {-1, 2}) {
    EXPECT_TRUE(Matches(scanner.VideoFrame(frame), before));
    EXPECT_TRUE(log.Refused("frame"));
  }
  scanner.PrepareVideo({1, 1, 1}, {{{9, 9, 1}}, {1, -1}});
  EXPECT_TRUE(log.Refused("counts"));
  EXPECT_TRUE(Matches(scanner.VideoFrame(1), before));
}

// The dots are spread from their own places, not by a pass over the whole frame: against the
// convolution with mirrored borders, on frames from 1 x 1 up, thin ones included, for every radius.
TEST(SlxVideo, SpreadingTheDotsMatchesTheConvolution) {
  cv::RNG random(11);
  for (const cv::Size size : {cv::Size(1, 1), {1, 9}, {9, 1}, {2, 3}, {3, 7}, {7, 2}, {8, 8}}) {
    for (int radius = 1; radius <= 3; ++radius) {
      cv::Mat1d impulses = cv::Mat1d::zeros(size);
      std::vector<cv::Point> places;
      for (int dot = 0; dot < 4; ++dot) {
        const cv::Point place(random.uniform(0, size.width), random.uniform(0, size.height));
        // Dots can share a pixel, and on a 1 x 1 frame all four do. The place is then listed more
        // than once, but its impulse may be spread just once.
        impulses(place) += random.uniform(-1.0, 1.0);
        places.push_back(place);
      }
      cv::Mat1d expected;
      cv::filter2D(impulses, expected, -1, slx::Disc(radius), {-1, -1}, 0, cv::BORDER_REFLECT_101);
      // Works in place, so the reference has to be computed first.
      slx::SpreadToDiscs(impulses, places, slx::Disc(radius));
      EXPECT_TRUE(Matches(impulses, expected, 1e-12)) << size << ", radius " << radius;
    }
  }
}

#ifndef QEF_SANITIZED  // the sanitizers hold on to freed memory
TEST(SlxVideo, FiveHundredFramesStayUnder100MB) {
  // The limit rules out keeping the video: 500 frames of 640 x 480 pixels at one byte each are
  // already 153.6 MB.
  const long before = PeakKilobytes();
  SlxScanner scanner(host::FlowTreePlanes({500, 400}, 1), {640, 480});
  Start(scanner);
  scanner.PrepareVideo({3, 1, 3}, phantom::MakeFlowTracks({500, 400}, 500));
  for (int frame = 0; frame < 500; ++frame) scanner.VideoFrame(frame);
  EXPECT_GT(cv::countNonZero(scanner.display != 127), 1000);
  EXPECT_LT(PeakKilobytes() - before, 100'000);
}
#endif

}  // namespace
}  // namespace qef::test
