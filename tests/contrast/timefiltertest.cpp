/*
 * Covers the grey-scale time filter, a handle that takes a previous and a current frame and writes
 * one output. The mode picks a blend, a weight table or, from 511 up, a path that depends on the
 * records: an active start record comes first, then an active accumulation, then motion estimation
 * with a table look-up. Accumulation and estimation keep frames between calls, so the order of
 * frames and changes to a record matter throughout. TimeFilter holds the handle, records and
 * outputs; Feed and Execute run a frame through the filter, and SelectMax takes the separate
 * maximum call. Further tests cover dumps, refusals, memory, OpenCV's threads and concurrent
 * creation.
 */
#include <functional>
#include <optional>
#include <thread>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"
#include "phantoms/contrasthost.h"
#include "phantoms/host.h"
#include "qef_filters.h"
#include "tests/support/fields.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tests/support/peakmemory.h"
#include "tests/support/recordingpool.h"
#include "tests/support/scratchdrive.h"

namespace qef::test {
namespace {

using host::PlainAccumulation;
using host::SetMotion;
using host::TimeFilter;
using testing::ElementsAre;

// Both sides are odd, so a loop that takes several pixels at once has a remainder to handle.
const cv::Size kSize(37, 11);

// The matrix works on (row, column, 1), so the downward shift stands in the first row although it
// is the second argument.
cv::Matx33f Translation(float right, float down) { return {1, 0, down, 0, 1, right, 0, 0, 1}; }

cv::Mat1b Dot(cv::Point position) {
  cv::Mat1b image(kSize, uchar{0});
  image(position) = 200;
  return image;
}

TEST(TimeFilterPersistence, BlendsAndLooksUpPaddedFrames) {
  TimeFilter filter;
  filter.table = RandomFrame({256, 256}, 3);
  const cv::Mat1b previous = WithRowGaps(RandomFrame(kSize, 1), 3);
  const cv::Mat1b current = WithRowGaps(RandomFrame(kSize, 2), 5);
  // Weights count in 64ths: 0 keeps the previous frame and 64 the current one.
  for (const int mode : {0, 32, 64, 100, 256, 510, 511, -1}) {
    cv::Mat1b expected(kSize);
    for (int i = 0; i < kSize.area(); ++i) {
      const unsigned p = previous(i);
      const unsigned c = current(i);
      // The weight table is 64 x 64, indexed by both greys divided by 4. Previous 200 and current
      // 100 pick entry 50 * 64 + 25 = 3225.
      const unsigned w = mode == 256 ? filter.table(p / 4 * 64 + c / 4) : mode;
      // Weights above 64 wrap around: with weight 100, previous 200 and current 0 the sum is
      // -7200, which shifts to -113 and is stored as 143. Mode -1 becomes a huge unsigned number
      // and so joins 511 in the look-up, where the current grey picks the row.
      expected(i) = w <= 510 ? ((64 - w) * p + w * c) >> 6 : filter.table(c, p);
    }
    cv::Mat1b out = WithRowGaps(cv::Mat1b::zeros(kSize), 7);
    EXPECT_TRUE(filter.Execute(previous, current, out, mode));
    EXPECT_TRUE(Matches(out, expected)) << mode;
  }
  // The score is the sum of absolute differences relative to the sum of the previous frame.
  EXPECT_NEAR(filter.score, cv::norm(current, previous, cv::NORM_L1) / cv::sum(previous)[0], 1e-12);
}

TEST(TimeFilterPersistence, FindsBlackRows) {
  // Rows of two pixels with a third byte as padding. At threshold 5, row 1 with its 6 separates
  // row 0 from rows 2 and 3, so the longest black run is two rows.
  const uint8_t image[] = {5, 5, 99, 6, 0, 99, 0, 5, 99, 0, 0, 99};
  const auto black = [&](int rows, int width, int minRows, int threshold) {
    return qef_gray_scale_time_filter_checkblackimage(nullptr, 3, rows, width, minRows, threshold,
                                                      image);
  };
  EXPECT_TRUE(black(4, 2, 2, 5));
  EXPECT_FALSE(black(4, 2, 3, 5));
  // Asking for 9 rows of 4 means all four.
  EXPECT_TRUE(black(4, 2, 9, 6));
  // A width beyond the stride takes in the third column, whose 99 lies above 98 in each row.
  EXPECT_FALSE(black(4, 50, 1, 98));
  EXPECT_TRUE(black(4, 3, 0, 0));
  EXPECT_FALSE(black(0, 3, 0, 0));
}

TEST(TimeFilterMvi, TheSlidingMaximumEqualsBruteForce) {
  for (const cv::Size size : {kSize, cv::Size(1, 1), cv::Size(1, 2), cv::Size(3, 1)}) {
    // One filter serves all the windows of a size, while the expectation starts afresh with each.
    // Frames of the previous window must therefore be dropped when the record changes.
    TimeFilter filter;
    for (const int window : {0, 1, 2, 7, 60}) {
      filter.mvi = PlainAccumulation(window);
      std::vector<cv::Mat> frames;
      // Enough frames for the window to fill and then slide through at least twice its own length.
      for (int i = 0; i < 3 * window + 5; ++i) {
        frames.push_back(RandomFrame(size, 1000 * window + i + 1));
        cv::Mat expected = frames[i].clone();
        // The window counts the current frame, so lengths 0 and 1 both return the frame itself.
        for (int j = std::max(0, i + 1 - window); j < i; ++j) {
          expected = cv::max(expected, frames[j]);
        }
        ASSERT_TRUE(Matches(filter.Feed(frames[i]), expected))
            << size << ", window " << window << ", frame " << i;
      }
    }
  }
}

TEST(TimeFilterMvi, OldFramesGoWithAPlainMaximumOrAChangedRecord) {
  TimeFilter filter;
  filter.mvi = PlainAccumulation(9);
  // With this element the look-up path treats the record as not active, while SelectMax still
  // accumulates. The Feed near the end relies on the difference.
  filter.mvi.motion[8] = 0.4f;
  cv::Mat1b out;
  const auto select = [&](uchar grey) {
    filter.SelectMax(cv::Mat1b(kSize, grey), out);
    return out(0);
  };
  select(90);
  filter.mvi.detailTop = 3;
  // The detail map is off, so its field is not read and changing it keeps the window.
  EXPECT_EQ(select(80), 90);
  filter.mvi.enable = 0;
  EXPECT_EQ(select(70), 90);  // what `out` held
  EXPECT_EQ(select(95), 95);
  filter.mvi.enable = 1;
  // The plain maximum has dropped the window: neither 90 nor 95 comes back.
  EXPECT_EQ(select(60), 60);
  filter.mvi.gain = 1.5;
  // A new gain drops the window again, so 20 * 1.5 = 30 and not 60 * 1.5 = 90. The next frame, 200
  // * 1.5 = 300, saturates.
  EXPECT_EQ(select(20), 30);
  EXPECT_EQ(select(200), 255);
  EXPECT_EQ(filter.Feed(out)(0), 0);  // from the table, since the record is not active
  // The call to Feed emptied the window as well; otherwise the 200 would still win.
  EXPECT_EQ(select(2), 3);
}

TEST(TimeFilterMvi, TheStartModeUndoesMotionWithinItsTolerances) {
  TimeFilter filter;
  filter.start = {1, {}, 0.1f, 0.1f, 5, {}};
  // Each step gives a motion, the dot's place in the frame and its place in the output. Motions
  // add up from the second frame on, and the output moves the dot back to where the first frame
  // had it. A singular or NaN motion adds nothing: the sum stays at (2, 1), then grows to (4, 2).
  // At (6, 3) the 6 is held at 5, so the dot lands at 16 - 5 = 11.
  const std::tuple<cv::Matx33f, cv::Point, cv::Point> steps[] = {
      {Translation(2, 1), {10, 3}, {10, 3}},  // the first frame
      {Translation(2, 1), {12, 4}, {10, 3}},   {{0, 0, 0, 0, 0, 0, 0, 0, 1}, {12, 4}, {10, 3}},
      {Translation(NAN, 0), {12, 4}, {10, 3}}, {Translation(2, 1), {14, 5}, {10, 3}},
      {Translation(2, 1), {16, 6}, {11, 3}}};  // 6 pixels, held at 5
  for (const auto& [motion, given, expected] : steps) {
    SetMotion(filter.start.motion, motion);
    EXPECT_TRUE(Matches(filter.Feed(Dot(given)), Dot(expected))) << given;
  }
}

TEST(TimeFilterMvi, TheMapsFollowTheirFormulas) {
  const cv::Mat1b frame = RandomFrame(kSize, 1, 20, 180);
  double brightest = 0;
  cv::minMaxIdx(frame, nullptr, &brightest);
  cv::Mat1d curve;
  cv::exp(cv::Mat1d(frame) / brightest / 1.5, curve);
  // A sigmoid around 0.5 with a gain of 4, whose quotient is stretched below to run from 0 to the
  // frame's brightest grey.
  cv::exp(4 * (0.5 - (curve - 1)), curve);
  cv::normalize(1 / (1 + curve), curve, 0, brightest, cv::NORM_MINMAX);
  cv::Mat1d weight;
  // The detail radius of 3.7 becomes a 5 x 5 ellipse, and the smoothing size of 2.5 a 2 x 2 mean.
  cv::dilate(curve, weight, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
  // The weight compares a pixel with the brightest one around it. Its range ends at detailTop,
  // 1.1, and starts detailSpan below, at 1.1 - 0.7 = 0.4.
  cv::normalize(curve / weight, weight, 0.4, 1.1, cv::NORM_MINMAX);
  cv::pow(weight, 1.5, weight);
  cv::Mat1d detail;
  cv::blur(curve.mul(weight), detail, {2, 2}, {-1, -1}, cv::BORDER_REFLECT);

  GrayScaleMviParam mvi = PlainAccumulation(1);
  mvi.expWeight = 1.5;
  mvi.sigmoidGain = 4;
  mvi.gain = 1.25;
  mvi.detailRadius = 3.7f;
  mvi.smoothSize = 2.5;
  mvi.detailSpan = 0.7f;
  mvi.detailPower = 1.5;
  mvi.detailTop = 1.1f;
  const auto maps = [&](const cv::Mat1d& expected) {
    TimeFilter filter;
    filter.mvi = mvi;
    // The gain comes last, after the maps. One grey of difference is allowed for rounding.
    return Matches(filter.Feed(frame), cv::Mat1b(cv::Mat(expected * 1.25)), 1);
  };
  EXPECT_TRUE(maps(curve));
  mvi.useDetailMap = 1;
  EXPECT_TRUE(maps(detail));
}

TEST(TimeFilterMvi, AConstantDetailRatioWeighsTheTop) {
  TimeFilter filter;
  filter.mvi = PlainAccumulation(1);
  filter.mvi.useDetailMap = 1;
  // A radius of 1 leaves the pixel alone in its neighbourhood, so the ratio is the same everywhere
  // and has no range to stretch. The top of 0.5 then applies to all pixels and halves them.
  filter.mvi.detailRadius = filter.mvi.detailPower = filter.mvi.detailSpan = 1;
  filter.mvi.detailTop = 0.5;
  EXPECT_THAT(filter.Feed((cv::Mat1b(1, 3) << 0, 100, 200)), ElementsAre(0, 50, 100));
  // A flat frame has no range either, and its curve becomes 0.
  EXPECT_THAT(filter.Feed((cv::Mat1b(1, 3) << 9, 9, 9)), ElementsAre(0, 0, 0));
}

TEST(TimeFilterMotion, FindsShiftsInSpeckle) {
  const cv::Mat1b speckle = phantom::UniformSpeckle({320, 240}, 1);
  for (const cv::Point2d shift :
       {cv::Point2d(0, 0), {0.5, -0.25}, {-2, 1}, {4, 0}, {0, -4}, {-2.8, 2.8}}) {
    TimeFilter filter;
    filter.EnableEstimate(3, {20, 20, 280, 200});
    // The unmoved frame goes in twice because an estimate needs two earlier frames.
    filter.Feed(speckle);
    filter.Feed(speckle);
    filter.Feed(phantom::Shifted(speckle, shift));
    EXPECT_LT(cv::norm(filter.ShiftAt({160, 120}) - shift), 0.2)
        << shift << filter.ShiftAt({160, 120});
  }
}

TEST(TimeFilterMotion, FindsARotationInsideTheRegionOnly) {
  const cv::Mat1b speckle = phantom::UniformSpeckle({240, 160}, 1);
  // One degree and one percent about (60, 80) move the point (20, 20) by about (-1.45, 0.11), so
  // the shift differs from point to point.
  const cv::Matx23d turn = cv::getRotationMatrix2D({60, 80}, 1, 1.01);
  cv::Mat1b moved;
  cv::warpAffine(speckle, moved, turn, speckle.size(), cv::INTER_CUBIC);
  // The columns right of the region stand still. An estimate that looked at them would be pulled
  // towards no motion.
  speckle.colRange(130, 240).copyTo(moved.colRange(130, 240));
  TimeFilter filter;
  filter.EnableEstimate(3, {10, 10, 110, 140});
  for (const cv::Mat1b& frame : {speckle, speckle, moved}) filter.Feed(frame);
  for (const cv::Point2d point : {cv::Point2d(20, 20), {100, 30}, {50, 140}}) {
    const cv::Point2d truth = cv::Point2d(turn * cv::Vec3d(point.x, point.y, 1)) - point;
    EXPECT_LT(cv::norm(filter.ShiftAt(point) - truth), 0.15) << point;
  }
}

TEST(TimeFilterMotion, NeedsTwoFramesOfHistoryAndSurvivesWithoutTexture) {
  TimeFilter filter;
  // A frame of 37 x 11 cannot be halved a thousand times, so the depth of the pyramid has to be
  // limited.
  filter.EnableEstimate(1000, {8, 3, 16, 5});
  const auto estimates = [&] {
    // Clearing the matrix first shows whether a call wrote it: a flat frame gives the identity, a
    // call without an estimate leaves zeros.
    filter.motion = {};
    filter.Feed(cv::Mat1b(kSize, 80));
    return filter.motion == cv::Matx33f::eye();
  };
  // A braced list is evaluated from left to right, so these are the first, second and third
  // frames.
  EXPECT_THAT((std::array{estimates(), estimates(), estimates()}), ElementsAre(false, false, true));
  // An empty region also yields the identity and is no reason to fail.
  filter.affine.roi[2] = 0;
  EXPECT_TRUE(estimates());
  // Changing how the reference is formed starts the history over, so two frames pass again without
  // an estimate.
  filter.affine.averageReference = 1;
  EXPECT_THAT((std::array{estimates(), estimates(), estimates()}), ElementsAre(false, false, true));
}

TEST(TimeFilterDumps, HoldTheStreamsUnderTheFiltersNumbers) {
  const ScratchDrive drive;
  const host::ScopedSetting affineSwitch("DebugHelper", "dump_affine_estimate", "true");
  const host::ScopedSetting mviSwitch("DebugHelper", "dump_cbi_mvi", "true");
  TimeFilter tracker;
  { const TimeFilter shortLived; }
  // The short-lived filter has given number 1 back, so this one takes it and writes to the file
  // ending in 1. The tracker keeps 0.
  TimeFilter accumulator;
  const int pixels = kSize.area();
  const cv::Mat1b frames[] = {{kSize, 30}, {kSize, 10}, {kSize, 25}};

  tracker.EnableEstimate(1, {0, 0, kSize.width, 4});
  tracker.affine.averageReference = 1;
  accumulator.mvi = PlainAccumulation(5);
  Bytes mvi;
  // The 10 and the 0.5 in the header multiply to the window of five frames.
  Append(mvi, kSize.width, kSize.height, 0.0f, 0.0f, 10.0f, 1.0f, 0.2f, 0.2f, 100.0f, 0.5f);
  for (const cv::Mat1b& frame : frames) {
    tracker.Feed(frame);
    accumulator.Feed(frame);
    Append(mvi, accumulator.mvi.motion);
    AppendArray(mvi, frame.data, pixels);
    // All three frames fit into the window and the first is the brightest, so it is the output
    // each time.
    AppendArray(mvi, frames[0].data, pixels);
    mvi.push_back(0xFF);
  }
  EXPECT_EQ(drive.Read("dump_cbi_mvi1.bin"), mvi);

  Bytes affine;
  Append(affine, kSize.width, kSize.height, uchar{1}, 1);
  // There is one record, since only the third frame has enough history. It holds the frames as
  // floats: the previous one, the one before it, then the current one.
  for (const float grey : {10, 30, 25}) AppendArray(affine, cv::Mat1f(kSize, grey)[0], pixels);
  // The mask covers the region, which is the top four rows.
  for (int i = 0; i < pixels; ++i) affine.push_back(i < 4 * kSize.width);
  Append(affine, cv::Matx33f::eye().val);
  // The averaged reference is (10 + 30) / 2 = 20.
  AppendArray(affine, cv::Mat1f(kSize, 20)[0], pixels);
  affine.push_back(0xFF);
  EXPECT_EQ(drive.Read("dump_affine_estimate0.bin"), affine);
}

TEST(TimeFilterErrors, BadCallsWriteNothing) {
  LogCapture log;
  TimeFilter filter;
  const cv::Mat1b frame = RandomFrame(kSize, 1);
  cv::Mat1b out(kSize, 7);
  // The last argument is the number of input frames; 4 and 1 fail with different messages.
  EXPECT_FALSE(filter.Execute(frame, frame, out, 32, 4));
  EXPECT_FALSE(filter.Execute(frame, frame, out, 32, 1));
  EXPECT_THAT(log.TakeErrors(), ElementsAre("Cat_10: GrayScaleTimeFilter: param error",
                                            "Cat_10: GrayScaleTimeFilter: frame number error"));
  const auto refused = [&](const char* culprit) {
    return !filter.Execute(frame, frame, out, TimeFilter::kLookUpMode) && log.Refused(culprit);
  };
  filter.EnableEstimate(0, {{}, kSize});
  EXPECT_TRUE(refused("levels"));
  // Starting at column 1, a region of the frame's full width ends one column outside.
  filter.EnableEstimate(1, {{1, 0}, kSize});
  EXPECT_TRUE(refused("roi"));
  // The region is still wrong here, yet it is the missing table that gets named.
  filter.table.release();
  EXPECT_TRUE(refused("table"));
  filter.mvi = PlainAccumulation(2);
  // An active accumulation reads neither the region nor the table, so both may stay bad while the
  // radius is tested.
  filter.mvi.useDetailMap = 1;
  filter.mvi.detailRadius = 0.5;
  EXPECT_TRUE(refused("detailRadius"));
  EXPECT_EQ(cv::countNonZero(out != 7), 0);
}

TEST(TimeFilterErrors, EachPathRefusesOnlyTheNullRecordsThatItReads) {
  LogCapture log;
  TimeFilter filter;
  const cv::Mat1b frame = RandomFrame(kSize, 1);
  cv::Mat1b out(kSize, 7);
  const std::int32_t strides[] = {kSize.width, kSize.width, kSize.width};
  const GrayScaleMviStartParam start = {1, {}, 0.2f, 0.2f, 9, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const GrayScaleMviParam mvi = PlainAccumulation(2);
  const GrayScaleMviStartParam idleStart{};
  const GrayScaleMviParam idleMvi{};
  const GrayScaleAffineParam affine{};
  double score = 0;
  struct Case {
    int mode;
    bool table, score;
    const GrayScaleAffineParam* affine;
    const GrayScaleMviParam* mvi;
    const GrayScaleMviStartParam* start;
    const char* culprit;  // null when the call succeeds
  };
  // An active start record hides all the others, and an active accumulation hides the affine
  // record, the table and the score. Only when both are idle does the look-up need those three. A
  // blend needs none of them, and mode 256 just the table.
  for (const Case c : {Case{32, false, false, nullptr, nullptr, nullptr, nullptr},
                       {256, true, false, nullptr, nullptr, nullptr, nullptr},
                       {256, false, false, nullptr, nullptr, nullptr, "table"},
                       {511, true, true, &affine, &mvi, nullptr, "start"},
                       {-1, false, false, nullptr, nullptr, &start, nullptr},
                       {511, true, true, &affine, nullptr, &idleStart, "mvi"},
                       {511, false, false, nullptr, &mvi, &idleStart, nullptr},
                       {511, true, true, nullptr, &idleMvi, &idleStart, "affine"},
                       {511, false, true, &affine, &idleMvi, &idleStart, "table"},
                       {511, true, false, &affine, &idleMvi, &idleStart, "score"},
                       {511, true, true, &affine, &idleMvi, &idleStart, nullptr}}) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << (c.culprit ? c.culprit : ""));
    const bool done = qef_gray_scale_time_filter_execute(
        filter.handle.get(), kSize.width, kSize.height, c.table ? filter.table.data : nullptr,
        frame.data, frame.data, out.data, strides, 2, c.score ? &score : nullptr, c.affine, c.mvi,
        c.start, c.mode);
    EXPECT_EQ(done, c.culprit == nullptr);
    if (c.culprit) {
      EXPECT_TRUE(log.Refused(c.culprit));
    } else {
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    }
  }
}

// The window keeps its frames in one block of memory, which may take at most 1 GiB: a frame costs
// its pixels, and the block 8 KiB besides. A longer window is refused before it takes any, also
// where its pixels alone would fit.
TEST(TimeFilterErrors, RefusesAWindowWhoseFramesWouldTakeMoreThanAGibibyte) {
  struct Case {
    cv::Size size;
    int frames;
    bool admitted;
  };
  // A 640 x 480 frame has 307,200 bytes: 3495 frames and 8 KiB stay below 1 GiB, one more frame
  // exceeds it. For 16 x 16 frames, 4,194,272 * 256 + 8192 is exactly 1 GiB, while 4,194,304
  // frames fill it with pixels alone.
  const Case cases[] = {{{640, 480}, 3495, true},         {{640, 480}, 3496, false},
                        {{640, 480}, 108000, false},      {{16, 16}, 4194272, true},
                        {{16, 16}, 4194273, false},       {{16, 16}, 4194304, false},
                        {{1, 1}, (1 << 30) - 8192, true}, {{1, 1}, 1 << 30, false}};
  LogCapture log;
  for (const auto& [size, frames, admitted] : cases) {
    SCOPED_TRACE(testing::Message() << size << ", " << frames << " frames");
    const cv::Mat1b frame = phantom::UniformSpeckle(size, 1);
    TimeFilter filter;
    filter.mvi = PlainAccumulation(1);
    filter.mvi.frameRate = 1;
    // At one frame per second the seconds equal the frames. All the counts in the table are exact
    // as floats.
    filter.mvi.windowSeconds = static_cast<float>(frames);
    cv::Mat1b out(frame.size(), uchar{7});
    EXPECT_EQ(filter.Execute(frame, frame, out, TimeFilter::kLookUpMode), admitted);
    if (admitted) {
      EXPECT_TRUE(Matches(out, frame));
    } else {
      EXPECT_TRUE(log.Refused("windowSeconds"));
      EXPECT_EQ(cv::countNonZero(out != 7), 0);
      // A refusal must leave the filter fit for use with a shorter window.
      filter.mvi = PlainAccumulation(3);
      EXPECT_TRUE(filter.Execute(frame, frame, out, TimeFilter::kLookUpMode));
    }
  }
  EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
}

#ifndef QEF_SANITIZED  // the sanitizers hold on to freed memory
// Each frame of a long window of 1 x 1 frames costs its byte, not a frame's bookkeeping.
TEST(TimeFilterMvi, AWindowOfTinyFramesCostsTheirPixels) {
  TimeFilter filter;
  filter.mvi = PlainAccumulation(1);
  filter.mvi.frameRate = 1;
  // A billion one-byte frames stay below the limit of 1 GiB, so the window is admitted and never
  // fills in this test.
  filter.mvi.windowSeconds = 1e9f;
  cv::Mat1b frame(1, 1);
  cv::Mat1b out(1, 1);
  const long before = PeakKilobytes();
  for (int i = 0; i < 300'000; ++i) {
    frame(0) = static_cast<uchar>(i % 199);
    filter.Execute(frame, frame, out, TimeFilter::kLookUpMode);
  }
  // The last frame holds 106, so 198 can only come from the window.
  EXPECT_EQ(out(0), 198);
  // The limit leaves about 34 bytes for each of the 300,000 frames. It would also be broken if the
  // window's unused part, close to a gigabyte, counted as used.
  EXPECT_LT(PeakKilobytes() - before, 10'000);
}
#endif

TEST(TimeFilterErrors, RefusesARecordValueThatIsNotFiniteWhereItIsRead) {
  using Start = GrayScaleMviStartParam;
  using Mvi = GrayScaleMviParam;
  // Here edit prepares a record so that the named field is read, or is not, and set then puts the
  // bad value into it.
  struct Case {
    void (*edit)(Mvi&);
    const char* name;
    void (*set)(Mvi&, double);
  };
  const auto weights = [](Mvi&) {};
  const auto details = [](Mvi& r) {
    r.useDetailMap = 1;
    r.detailRadius = 3.7f, r.smoothSize = 2.5f;
    r.detailSpan = 0.7f, r.detailPower = 1.5f, r.detailTop = 1.1f;
  };
  // The detail map is on but has no radius, so the span plays no part.
  const auto noRadius = [](Mvi& r) { r.useDetailMap = 1, r.expWeight = 1.5f, r.detailTop = 1; };
  const auto stillMotion = [](Mvi& r) { r.motion[8] = 0.4f; };  // for SelectMax only
  const Case read[] = {
      {weights, "expWeight", SetField<&Mvi::expWeight>},
      {weights, "sigmoidGain", SetField<&Mvi::sigmoidGain>},
      {weights, "frameRate", SetField<&Mvi::frameRate>},
      {weights, "gain", SetField<&Mvi::gain>},
      {weights, "windowSeconds", SetField<&Mvi::windowSeconds>},
      {weights, "scaleTolerance", SetField<&Mvi::scaleTolerance>},
      {weights, "shearTolerance", SetField<&Mvi::shearTolerance>},
      {weights, "shiftTolerance", SetField<&Mvi::shiftTolerance>},
      {details, "detailRadius", SetField<&Mvi::detailRadius>},
      {details, "smoothSize", SetField<&Mvi::smoothSize>},
      {details, "detailSpan", SetField<&Mvi::detailSpan>},
      {details, "detailPower", SetField<&Mvi::detailPower>},
      {details, "detailTop", SetField<&Mvi::detailTop>},
  };
  // Fields that the given record leaves unread: a bad value there must change neither the output
  // nor the log.
  const Case ignored[] = {
      {weights, "detailTop", SetField<&Mvi::detailTop>},
      {noRadius, "detailSpan", SetField<&Mvi::detailSpan>},
      {stillMotion, "shiftTolerance", SetField<&Mvi::shiftTolerance>},
  };
  LogCapture log;
  const cv::Mat1b speckle = phantom::UniformSpeckle({640, 480}, 1);
  const cv::Mat1b frames[] = {speckle, phantom::Shifted(speckle, {1.5, -1})};
  Mvi accumulation = PlainAccumulation(3);
  accumulation.expWeight = 1.5f, accumulation.sigmoidGain = 4;
  SetMotion(accumulation.motion, Translation(-1.5f, 1));
  const auto filters = [&](TimeFilter& filter, cv::Mat1b& out) {
    for (const cv::Mat1b& frame : frames) {
      // Refilling before each frame shows that the refused call itself wrote nothing, whichever
      // frame it was.
      out.setTo(7);
      if (!filter.Execute(frame, frame, out, TimeFilter::kLookUpMode)) return false;
    }
    return true;
  };
  for (const double value : {NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    for (const auto& [edit, name, set] : read) {
      TimeFilter filter;
      filter.mvi = accumulation;
      edit(filter.mvi);
      const Mvi good = filter.mvi;
      set(filter.mvi, value);
      cv::Mat1b out(speckle.size());
      EXPECT_FALSE(filters(filter, out));
      const auto culprit = testing::Message() << name << " is " << value << "; it must be";
      EXPECT_TRUE(log.Refused(culprit.GetString()));
      EXPECT_EQ(cv::countNonZero(out != 7), 0) << name;
      // The same filter has to work again once the record is good.
      filter.mvi = good;
      EXPECT_TRUE(filters(filter, out)) << name;
    }
    for (const auto& [edit, name, set] : ignored) {
      const auto selected = [&](const Mvi& mvi) {
        TimeFilter filter;
        filter.mvi = mvi;
        cv::Mat1b out;
        for (const cv::Mat1b& frame : frames) filter.SelectMax(frame, out);
        return out;
      };
      Mvi mvi = accumulation;
      edit(mvi);
      const cv::Mat1b expected = selected(mvi);
      set(mvi, value);
      // NaN differs from itself. If the check for a changed record included an unread field, each
      // frame would seem to bring a new record, and the first frame would be lost from the
      // maximum.
      EXPECT_TRUE(Matches(selected(mvi), expected)) << name;
      EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
    }
    // The start mode reads its tolerances with the first frame of a sequence.
    for (const auto& [name, tolerance] : {std::pair("scaleTolerance", &Start::scaleTolerance),
                                          {"shearTolerance", &Start::shearTolerance},
                                          {"shiftTolerance", &Start::shiftTolerance}}) {
      TimeFilter filter;
      filter.start = {1, {}, 0.1f, 0.1f, 5, {}};
      SetMotion(filter.start.motion, Translation(-1.5f, 1));
      const Start good = filter.start;
      // The member pointer lets one loop body spoil each of the three tolerances in turn.
      filter.start.*tolerance = static_cast<float>(value);
      cv::Mat1b out(speckle.size());
      EXPECT_FALSE(filters(filter, out));
      const auto culprit = testing::Message() << name << " is " << value << "; it must be";
      EXPECT_TRUE(log.Refused(culprit.GetString()));
      EXPECT_EQ(cv::countNonZero(out != 7), 0);
      filter.start = good;
      EXPECT_TRUE(filters(filter, out));
      filter.start.*tolerance = static_cast<float>(value);  // read no more in this sequence
      EXPECT_TRUE(filters(filter, out));
    }
  }
}

// The header names the paths that hand work to OpenCV's pool. Frames of a scanner's size give its
// loops enough work to share.
TEST(TimeFilterPool, TheMotionStepsAloneUseOpenCvsPool) {
  const cv::Mat1b speckle = phantom::UniformSpeckle({640, 480}, 1);
  const cv::Mat1b frames[] = {speckle, speckle, phantom::Shifted(speckle, {1.5, -1})};
  const GrayScaleMviStartParam start = {1, {}, 0.2f, 0.2f, 9, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
  const auto execute = [](int mode) {
    return [=](TimeFilter& filter, const cv::Mat1b& frame) {
      cv::Mat1b out;
      ASSERT_TRUE(filter.Execute(frame, frame, out, mode));
    };
  };
  const auto selectMax = [](TimeFilter& filter, const cv::Mat1b& frame) {
    cv::Mat1b out(frame.size(), uchar{0});
    filter.SelectMax(frame, out);
  };
  const auto estimate = [](int levels) {
    return [=](TimeFilter& filter) { filter.EnableEstimate(levels, {8, 8, 600, 400}); };
  };
  // The flag pooled says whether the path may reach OpenCV's pool. Estimation at one level does so
  // only while it is dumped; from two levels on it does so by itself.
  const struct {
    const char* path;
    std::function<void(TimeFilter&)> set;
    std::function<void(TimeFilter&, const cv::Mat1b&)> step;
    bool dumped, pooled;
  } cases[] = {
      {"blend", [](TimeFilter&) {}, execute(32), false, false},
      {"weight table", [](TimeFilter&) {}, execute(256), false, false},
      {"look-up", [](TimeFilter&) {}, execute(1000), false, false},
      {"estimate of one level", estimate(1), execute(1000), false, false},
      {"dumped estimate of one level", estimate(1), execute(1000), true, true},
      {"estimate of two levels", estimate(2), execute(1000), false, true},
      {"start mode", [&](TimeFilter& f) { f.start = start; }, execute(1000), false, true},
      {"accumulation", [](TimeFilter& f) { f.mvi = PlainAccumulation(3); }, execute(1000), false,
       true},
      {"maximum", [](TimeFilter&) {}, selectMax, false, false},
      {"selected accumulation", [](TimeFilter& f) { f.mvi = PlainAccumulation(3); }, selectMax,
       false, true},
  };
  const ScratchDrive drive;
  // Restored on the last line. The assertion inside the step leaves only its lambda, so a failure
  // there does not skip that.
  const int threads = cv::getNumThreads();
  RecordingPool pool;
  for (const int count : {4, 1}) {
    QEF_OpenCvThreads(count);
    for (const auto& c : cases) {
      // Declared before the filter, so the setting outlives it and ends with this case.
      std::optional<host::ScopedSetting> dump;
      if (c.dumped) dump.emplace("DebugHelper", "dump_affine_estimate", "true");
      TimeFilter filter;
      c.set(filter);
      // The estimating cases need all three frames, as only the third has enough history.
      for (const cv::Mat1b& frame : frames) c.step(filter, frame);
      // With one thread even the pooled paths must keep to the calling thread.
      EXPECT_EQ(pool.TakeLoops() > 0, c.pooled && count > 1) << c.path << ", " << count;
    }
  }
  QEF_OpenCvThreads(threads);
}

TEST(TimeFilterThreads, FiltersComeAndGoOnManyThreads) {
  QEF_OpenCvThreads(1);
  const auto work = [] {
    for (int i = 0; i < 200; ++i) {
      qef_gray_scale_time_filter_release(qef_gray_scale_time_filter_create());
    }
  };
  { const std::jthread threads[] = {std::jthread(work), std::jthread(work), std::jthread(work)}; }
  // The array of threads is joined at the end of its block, so all 600 filters have been released
  // by now.
  const ScratchDrive drive;
  const host::ScopedSetting dump("DebugHelper", "dump_cbi_mvi", "true");
  TimeFilter filter;
  filter.mvi = PlainAccumulation(2);
  filter.Feed(Dot({}));
  // The single file with number 0 shows that the threads gave back all the numbers they had taken.
  EXPECT_THAT(drive.FileNames(), ElementsAre("dump_cbi_mvi0.bin"));
}

}  // namespace
}  // namespace qef::test
