/*
 * Checks the contrast guide on two levels: its internal steps (threshold search, simplex
 * minimiser, median) directly, and the C calls for edge and score on small drawn images. Edge and
 * Score wrap those calls, widen grey images to four channels and keep the outputs, so that each
 * test compares input with expectation. Expected images are drawn by hand or made with OpenCV. The
 * C calls take no handle and share state: a dump joins an edge call to the scores that follow it,
 * and a release may fall between two scores.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "contrast/guide/otsu.h"
#include "contrast/guide/region.h"
#include "contrast/guide/simplex.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tests/support/scratchdrive.h"

namespace qef::test {
namespace {

// Only the first byte of a pixel may count.
cv::Mat4b Rgba(const cv::Mat1b& grey) {
  // The fixed values in the other three channels make a read of the wrong byte, or a mean over the
  // channels, show up in the results.
  cv::Mat4b rgba(grey.size(), cv::Vec4b(0, 255, 99, 255));
  cv::insertChannel(grey, rgba, 0);
  return rgba;
}

struct Edge {
  Edge(const cv::Mat1b& grey, int index, int minArea, int medianRadius, int diskRadius)
      : edge(grey.size(), 7), mask(grey.size(), 7) {
    qef_cbi_guide_get_edge(Rgba(grey).data, grey.cols, grey.rows, index, minArea, medianRadius,
                           diskRadius, edge.data, &threshold, mask.data);
  }

  cv::Mat1b edge;
  cv::Mat1b mask;
  // This initialiser runs before the constructor's body, so 77, like the 7s in both images,
  // survives only when the call writes nothing.
  uint8_t threshold = 77;
};

GuideScore Score(const cv::Mat1b& image, int threshold, int minArea, const cv::Mat1b& grey) {
  GuideScore score{};
  qef_cbi_guide_get_score(Rgba(image).data, image.cols, image.rows, threshold, minArea, grey.data,
                          &score.ncc, &score.psnr, &score.mse);
  return score;
}

cv::Mat1b CannyOf(const cv::Mat1b& region) {
  cv::Mat1b outline;
  cv::Canny(region, outline, 0, 0);
  return outline;
}

TEST(GuideOtsu, ImagesOfFewGreysGetFixedThresholds) {
  // Greys that occur are thresholds themselves, and the smallest absent values from 1 up fill the
  // list to ten: 200, 5 and 7 gain 1, 2, 3, 4, 6, 8 and 9. Eleven greys are too many for that; the
  // last row ends on rounded multiples of 255 / 11, such as 3 * 255 / 11 = 69.5, which gives 70.
  const std::pair<std::vector<uchar>, OtsuThresholds> cases[] = {
      {{}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{4}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{100}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 100}},
      {{200, 5, 7}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 200}},
      {{0, 10, 20, 30, 40, 50, 60, 70, 80, 99}, {0, 10, 20, 30, 40, 50, 60, 70, 80, 99}},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 255}, {23, 46, 70, 93, 116, 139, 162, 185, 209, 232}}};
  for (const auto& [greys, expected] : cases) EXPECT_EQ(multiLevelOtsu(cv::Mat1b(greys)), expected);
}

// The expected thresholds come from a separate, plain implementation of the search.
TEST(GuideOtsu, TheSearchEndsAtItsKnownOptimum) {
  cv::Mat1b parabola(1, 1000);
  // Dark greys weigh more: i from 0 to 70 gives 20, while only 998 and 999 reach 219.
  for (int i = 0; i < parabola.cols; ++i) parabola(i) = 20 + i * i / 5000;
  EXPECT_EQ(multiLevelOtsu(parabola),
            (OtsuThresholds{36, 56, 75, 93, 111, 128, 148, 167, 185, 204}));
}

TEST(GuideOtsu, AHopelessSearchShrinksOntoItsStart) {
  SimplexPoint start;
  for (int k = 0; k < 10; ++k) start[k] = (k + 1) * 255.0 / 11;
  int evaluations = 0;
  // The count starts at 1, so the product is infinite and not NaN. No trial point can then beat
  // the start.
  const auto hopeless = [&](const SimplexPoint&) { return ++evaluations * HUGE_VAL; };
  EXPECT_EQ(nelderMeadMinimize(hopeless, start).point, start);
  EXPECT_EQ(evaluations, 59);
}

TEST(ContrastGuide, OutlinesTheFilledRegionAndMasksTheUnfilledOne) {
  for (const cv::Point corner : {cv::Point(8, 6), cv::Point(0, 0)}) {
    cv::Mat1b filled(37, 45, uchar{0});
    filled(cv::Rect(corner, cv::Size(24, 20))).setTo(255);
    cv::Mat1b region = filled.clone();
    region(cv::Rect(12, 9, 7, 7)).setTo(0);
    cv::Mat1b image = region.clone();
    // This speck of 9 pixels falls short of the minimum area of 10.
    image(cv::Rect(38, 30, 3, 3)).setTo(255);

    const Edge thin(image, 9, 10, 0, 0);
    // The two greys fill up to 0 to 8 and 255. The index counts from 1, so 9 picks 8.
    EXPECT_EQ(thin.threshold, 8);
    EXPECT_TRUE(Matches(thin.mask, region));
    EXPECT_TRUE(Matches(thin.edge, CannyOf(filled)));

    cv::Mat1b expected;
    cv::medianBlur(filled, expected, 7);
    cv::dilate(CannyOf(expected), expected, cv::Mat1b::ones(5, 5));
    EXPECT_TRUE(Matches(Edge(image, 9, 10, 3, 3).edge, expected));

    // Index 10 picks 255, which no pixel exceeds.
    const Edge none(image, 10, 10, 1, 1);
    EXPECT_EQ(cv::countNonZero(none.edge | none.mask), 0);
  }
}

TEST(ContrastGuide, TheMajorityIsTheMedian) {
  const cv::Mat1b region = RandomFrame({31, 9}, 1) > 127;
  for (const int radius : {1, 2, 6}) {
    cv::Mat1b expected;
    // In an image of two values the odd window's median is the value that more than half its
    // pixels hold. At radius 6 the window of 13 is taller than the frame's 9 rows, so the border
    // counts too.
    cv::medianBlur(region, expected, 2 * radius + 1);
    EXPECT_TRUE(Matches(MedianOfRegion(region, radius), expected));
  }
}

TEST(ContrastGuide, ScoresInSaturatingArithmetic) {
  // Without their means the mask is 191 0 0 0 and the image 1 0 9 0.
  const cv::Mat1b image = (cv::Mat1b(1, 4) << 101, 100, 0, 0);
  // Only 101 exceeds 100, so the mask is 255 0 0 0 with mean 63.75; the grey image has mean 10.
  // Negative differences stop at 0. In the correlation 191 squared saturates to 255, but the
  // squared error keeps 190 * 190 whole.
  const GuideScore score = Score(image, 100, 1, (cv::Mat1b(1, 4) << 11, 5, 19, 5));
  EXPECT_NEAR(score.ncc, 191 / std::sqrt(255.0 * 82), 1e-9);
  EXPECT_DOUBLE_EQ(score.mse, (190 * 190 + 81) / 4.0);
  EXPECT_NEAR(score.psnr, 10 * std::log10(65025 / score.mse), 1e-9);
  EXPECT_EQ(Score(image, 255, 1, image).ncc, 0);
}

TEST(ContrastGuide, ASmallPartClearsItsWholeBox) {
  cv::Mat1b image(12, 12, uchar{0});
  image(cv::Rect(2, 2, 8, 8)).setTo(255);
  image(cv::Rect(0, 0, 4, 1)).setTo(255);
  // Row and column share a pixel, so this part has 7 pixels in a 4 x 4 box that also covers a
  // corner of the large block.
  image(cv::Rect(0, 0, 1, 4)).setTo(255);
  cv::Mat1b cleared = image.clone();
  cleared(cv::Rect(0, 0, 4, 4)).setTo(0);
  EXPECT_EQ(Score(image, 0, 7, image).mse, 0);
  qef_cbi_guide_release();
  EXPECT_EQ(Score(image, 0, 8, cleared).psnr, HUGE_VAL);
}

TEST(ContrastGuide, DumpsTheLastEdgeCallAndTheScoresSince) {
  const ScratchDrive drive;
  const host::ScopedSetting dump("DebugHelper", "dump_cbi_guide", "true");
  const cv::Mat1b image = RandomFrame({7, 5}, 1);
  Edge(image, 1, 1, 1, 1);
  // The second edge call starts the dump afresh: nothing of the first is expected in the file.
  Edge(image, 4, 3, 2, 1);
  const GuideScore score = Score(image, 90, 2, image);
  Bytes expected;
  Append(expected, 7, 5);
  AppendArray(expected, Rgba(image).data, 4 * 35);
  Append(expected, 4, 3, 2, 1);
  AppendArray(expected, Rgba(image).data, 4 * 35);
  Append(expected, score.ncc, score.psnr, score.mse, uchar{0xFF});
  EXPECT_EQ(drive.Read("dump_cbi_guide.bin"), expected);
}

TEST(ContrastGuide, RefusesBadInput) {
  LogCapture log;
  const cv::Mat1b image = RandomFrame({7, 5}, 1);
  for (const auto& [index, radius, culprit] :
       {std::tuple{0, 1, "thresholdIndex"}, {11, 1, "thresholdIndex"}, {5, -1, "medianRadius"}}) {
    const Edge refused(image, index, 1, radius, 1);
    EXPECT_TRUE(log.Refused(culprit));
    EXPECT_EQ(refused.threshold, 77);
    EXPECT_EQ(cv::countNonZero((refused.edge != 7) | (refused.mask != 7)), 0);
  }
  // An empty matrix has a null data pointer.
  Score(image, 1, 1, {});
  EXPECT_TRUE(log.Refused("grey"));
}

}  // namespace
}  // namespace qef::test
