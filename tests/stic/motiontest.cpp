/*
 * Checks the search for shifts between slices, the vertical stretch, the spread of coherence among
 * volumes, and the composition that applies a shift code to a slice. Expected images come from
 * OpenCV, from a wider slice or from rectangles worked out by hand. Many inputs have gaps after
 * their rows, so code that takes the width for the row step fails.
 */
#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/heart.h"
#include "qef_filters.h"
#include "stic/motion.h"
#include "stic/stretch.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using testing::ElementsAre;
using enum ShiftDirection;

TEST(SticMotion, ADisplacedSliceGetsTheDirectionThatMovesItBack) {
  const struct {
    cv::Point displacement;
    ShiftDirection vertical, horizontal;
  } cases[] = {{{0, 0}, kNone, kNone},
               {{0, 6}, kBackward, kNone},
               {{0, -6}, kForward, kNone},
               {{6, 0}, kNone, kBackward},
               {{-6, 0}, kNone, kForward}};
  phantom::HeartSweepOptions options{.size = {640, 480}, .bpm = 150};
  // Both neighbours are drawn before any displacement is set, so only slice 200 moves in the loop
  // below.
  const cv::Mat1b previous = phantom::HeartSlice(options, 190);
  const cv::Mat1b next = phantom::HeartSlice(options, 210);
  for (const auto& c : cases) {
    // The lambda refers to this turn's case, so it must be replaced before the options are used in
    // the next turn.
    options.displacement = [&](int) { return c.displacement; };
    const SliceShift shift = SticBlockMatch(phantom::HeartSlice(options, 200), previous, next,
                                            SearchBlock(options.size));
    EXPECT_EQ(shift.vertical.direction, c.vertical) << c.displacement;
    EXPECT_EQ(shift.horizontal.direction, c.horizontal) << c.displacement;
  }
}

TEST(SticMotion, StretchingEqualsOpenCvsCubicResize) {
  for (const int rows : {1, 2, 35, 473}) {
    const cv::Mat1b src = WithRowGaps(RandomFrame({37, rows}, rows), 3);
    cv::Mat1b stretched;
    cv::Mat1b expected;
    StretchVertically(src, rows + 7, stretched);
    cv::resize(src, expected, {37, rows + 7}, 0, 0, cv::INTER_CUBIC);
    EXPECT_TRUE(Matches(stretched, expected, 1));
    // Rounding may differ from OpenCV's by one grey, but in no more than one pixel in a hundred:
    // for one source row, 2 of 8 * 37 = 296.
    EXPECT_LE(cv::countNonZero(stretched != expected), expected.total() / 100);
  }
}

// A slice a few pixels across takes a path of its own, which must give each pixel as a wider one
// does, the ends of the slice, where taps repeat the end pixels, included.
TEST(SticMotion, AColumnStretchesAsTheSameColumnOfAWiderSlice) {
  const std::pair<int, int> cases[] = {{1, 9},  {2, 3},   {3, 11},       {4, 4},
                                       {5, 13}, {60, 65}, {65530, 65536}};
  for (const auto& [rows, height] : cases) {
    SCOPED_TRACE(testing::Message() << rows << " to " << height);
    const cv::Mat1b wide = WithRowGaps(RandomFrame({19, rows}, rows), 2);
    cv::Mat1b stretchedWide;
    cv::Mat1b stretchedColumn;
    StretchVertically(wide, height, stretchedWide);
    // Widths of 1, 2 and 15, cut from within the wide slice, must match it exactly.
    for (const cv::Range columns : {cv::Range(1, 2), cv::Range(0, 2), cv::Range(3, 18)}) {
      StretchVertically(wide.colRange(columns), height, stretchedColumn);
      EXPECT_TRUE(Matches(stretchedColumn, stretchedWide.colRange(columns)));
    }
    // The clone has no row gaps, and the taps are passed in ready made instead of a height.
    StretchVertically(wide.col(1).clone(), StretchTaps(rows, height), stretchedColumn);
    EXPECT_TRUE(Matches(stretchedColumn, stretchedWide.col(1)));
  }
}

TEST(SticMotion, TheSearchGrowsWithTheSlice) {
  EXPECT_EQ(SearchBlock({640, 480}), cv::Size(11, 8));
  EXPECT_EQ(SearchBlock({137, 274}), cv::Size(2, 4));
}

TEST(SticMotion, BlackSlicesAndASingleVolumeHaveADefinedSpread) {
  const uint8_t pixels[][2] = {{3, 4}, {4, 3}, {0, 0}};
  const std::array<const uint8_t*, 3> slices{pixels[0], pixels[1], pixels[2]};
  const Sweep sweep{slices, {2, 1}};
  // The volumes' coherences are (1, 0.98, 0.96) and (0.96, 0.96, 0).
  const VolumeTable volumes = (VolumeTable(2, 3) << 0, 0, 1, 0, 1, 2);
  const cv::Mat1f differences = (cv::Mat1f(1, 3) << 0.04f, 0.02f, 0.96f);
  // The sample deviation of two values is their difference over the root of 2. A single volume has
  // no deviation to estimate and must give 0, not NaN.
  EXPECT_TRUE(Matches(CoherenceSpread(sweep, volumes), differences / std::sqrt(2), 1e-6));
  EXPECT_TRUE(Matches(CoherenceSpread(sweep, volumes.row(1)), cv::Mat1f::zeros(1, 3)));
}

TEST(SticComposition, ShiftsTheContentAndBlanksTheMargins) {
  const cv::Size size(24, 20);
  const struct {
    uint32_t code;
    bool isB;
    LargestShifts largest;
    cv::Point2f scale;
    cv::Point moved;
    cv::Rect shown;
  } cases[] = {
      {104206, true, {1, 0, 0, 0}, {1, 1}, {6, -4}, {6, 0, 17, 15}},
      {104206, true, {1, 0, 0, 7}, {2, 2}, {12, -8}, {12, 0, 11, 11}},
      {203102, false, {0, 4, 3, 0}, {2, 1.5f}, {-4, 4}, {0, 6, 17, 13}},
      {0, true, {1, 2, 3, 4}, {2, 2}, {0, 0}, {4, 2, 16, 16}},
      {305006, false, {0, 0, 0, 1}, {1, 1}, {0, 0}, {1, 0, 22, 19}},
      {104206, true, {0, 0, 0, 0}, {1, 1}, {0, 0}, {0, 0, 24, 20}},
      {219000, true, {1, 0, 0, 0}, {1, 1}, {}, {}},
      {199, false, {1, 0, 0, 0}, {1e30f, 1}, {}, {}},
      {0, false, {0, 0, INT32_MAX, INT32_MAX}, {1, 1}, {}, {}},
  };
  // In the first case 104206 means 4 up and 6 right, and the last row and column are blanked as
  // well: 24 - 6 - 1 = 17 columns remain. Largest shifts widen the margins, in full for colour but
  // by half for B: the third case blanks 4 * 1.5 = 6 rows on top, the fourth 2 * 2 / 2 = 2.
  for (const auto& c : cases) {
    const int channels = c.isB ? 1 : 4;
    // The lowest grey is 1, so a blanked pixel can't pass for content.
    const cv::Mat before =
        RandomFrame({size.width * channels, size.height}, 1, 1).cv::Mat::reshape(channels);
    cv::Mat expected = cv::Mat::zeros(size, before.type());
    // Subtracting the move from the shown rectangle gives the place its content came from.
    if (!c.shown.empty()) before(c.shown - c.moved).copyTo(expected(c.shown));

    cv::Mat slice = before.clone();
    QEF_Stic_Composition(slice.data, c.code, c.isB, size.width, size.height, c.largest.up,
                         c.largest.down, c.largest.left, c.largest.right, c.scale.x, c.scale.y);
    EXPECT_TRUE(Matches(slice, expected)) << &c - cases;
  }
}

TEST(SticComposition, LogsTheCodeOrRefuses) {
  LogCapture log;
  uint32_t pixel = 7;
  QEF_Stic_Composition(nullptr, 0, true, 1, 1, 6, 0, 0, 0, 1, 1);
  EXPECT_TRUE(log.Refused("slice"));
  QEF_Stic_Composition(&pixel, 0, false, 1, 1, 0, -6, 0, 0, 1, 1);
  EXPECT_TRUE(log.Refused("maxDown is -6"));
  QEF_Stic_Composition(&pixel, 0, false, 1, 1, 6, 0, 0, 0, 1, std::nanf(""));
  EXPECT_TRUE(log.Refused("scaleY"));
  // Checked before the calls below, which are accepted and may write to the pixel.
  EXPECT_EQ(pixel, 7u);

  QEF_Stic_Composition(&pixel, 104, true, 1, 1, 6, 0, 0, 0, 1, 1);
  QEF_Stic_Composition(&pixel, 205000, false, 1, 1, 6, 0, 0, 0, 1, 1);
  EXPECT_THAT(log.TakeInfos(), ElementsAre("STIC: B compo vol=104", "STIC: CF compo vol=205000"));
}

}  // namespace
}  // namespace qef::test
