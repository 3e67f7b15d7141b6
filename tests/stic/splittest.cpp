/*
 * Runs the whole split on phantom sweeps with a known rate, phase and displacement, and checks the
 * record it returns, the log and the optional dump. Three outcomes are told apart by the error
 * code: 0 for a split, 1 for a sweep handed back as one volume in its original order, and 3 for
 * refused input, whose record holds no arrays. Entries lie volume after volume, each with
 * sliceCount slices, and sliceIndex and compoCode run in parallel.
 */
#include <array>
#include <cmath>
#include <numeric>

#include <gmock/gmock.h>

#include "phantoms/host.h"
#include "phantoms/sticsplit.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"
#include "tests/support/scratchdrive.h"

namespace qef::test {
namespace {

using host::SticSplit;
using phantom::HeartSweep;
using phantom::HeartSweepOptions;
using testing::Contains;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::MatchesRegex;
using testing::StartsWith;

std::vector<int> List(const uint32_t* values, int count) { return {values, values + count}; }

// Expects one volume holding the slices in order, with no shifts and no heart rate. Comparing
// Entries() values with `count` numbers checks the number of entries too.
void ExpectUnsplit(const SticSplit& split, int count) {
  std::vector<int> inOrder(count);
  std::iota(inOrder.begin(), inOrder.end(), 0);
  EXPECT_EQ(split.errorCode, 1);
  EXPECT_EQ(split.volumeCount, 1u);
  EXPECT_EQ(List(split.sliceIndex, split.Entries()), inOrder);
  EXPECT_THAT(List(split.compoCode, count), Each(0));
  EXPECT_THAT(List(split.maxCompo, 4), Each(0));
  EXPECT_EQ(split.heartRate, 0);
  EXPECT_EQ(split.cycleSeconds, -1);
}

TEST(SticSplit, FindsTheHeartRateAndRoundsTheCycleDown) {
  const struct {
    double bpm, frameRate;
    int slicesPerCycle, volumes;
  } cases[] = {{123, 25, 12, 12}, {147, 50, 20, 20}, {178, 40, 13, 13}, {145, 100, 41, 20}};
  // At 145 beats a minute and 100 slices a second a beat lasts 41.4 slices, cut to 41. Taking
  // every second slice then leaves 20 volumes, while the cycle time still counts all 41.
  for (const auto& c : cases) {
    const HeartSweepOptions options{.frameRate = c.frameRate, .bpm = c.bpm};
    const SticSplit split(HeartSweep(options), options);
    ASSERT_EQ(split.errorCode, 0);
    EXPECT_NEAR(split.heartRate, c.bpm, 2);
    EXPECT_EQ(split.volumeCount, c.volumes);
    EXPECT_EQ(split.sliceCount, 400 / c.slicesPerCycle);
    EXPECT_DOUBLE_EQ(split.cycleSeconds, c.slicesPerCycle / c.frameRate);
  }
}

TEST(SticSplit, EachVolumeShowsOnePhase) {
  const HeartSweepOptions options{.count = 240, .frameRate = 50, .bpm = 60 * 50 / 20.1};
  const SticSplit split(HeartSweep(options), options);
  ASSERT_EQ(split.volumeCount, 20u);
  for (int entry = 0; entry < split.Entries(); ++entry) {
    const int volume = entry / static_cast<int>(split.sliceCount);
    const double phase = phantom::HeartPhase(options, static_cast<int>(split.sliceIndex[entry]));
    // The remainder wraps the difference, so a phase of 0.98 is 0.02 from volume 0. Cycles of 20
    // slices drift against a beat of 20.1: slice 239, the last of volume 19, lies 239 / 20.1 =
    // 11.891 beats in, 0.059 short of 11.95 and just within the tolerance.
    EXPECT_NEAR(std::remainder(phase - volume / 20.0, 1.0), 0, 0.06) << entry;
  }
}

TEST(SticSplit, LogsItsCourseAndLeavesABrightEdgeAlone) {
  LogCapture log;
  const HeartSweepOptions options{.count = 51, .frameRate = 20, .inFluid = false};
  const SticSplit split(HeartSweep(options), options);
  // The lines must come in exactly this order. The rate is an estimate, so its text is built from
  // the record.
  EXPECT_THAT(
      log.TakeInfos(),
      ElementsAre(
          "STIC: Start to execute Stic algorithm.", "STIC: S=51, L=46", "STIC: compoStart",
          MatchesRegex("STIC: avgl=[0-9.]+, avg=[0-9.]+, r=[0-9.]+"), "STIC: will not do compo.",
          "STIC: compoEnd", "STIC: Stic algorithm finished.",
          cv::format("STIC: success!  SticHR  = %f , volumes = 8,slices = 6", split.heartRate),
          "STIC: maxCompo=0", "STIC: maxCompo=0", "STIC: maxCompo=0", "STIC: maxCompo=0"));
  EXPECT_THAT(List(split.compoCode, split.Entries()), Each(0));
}

TEST(SticSplit, AShortSweepComesBackAsOneVolume) {
  LogCapture log;
  const HeartSweep sweep({.size = {32, 24}, .count = 60, .frameRate = 500});
  // Only the first 50 slices are passed, one fewer than the 51 that the test above splits.
  ExpectUnsplit(SticSplit(sweep.Pointers(), {32, 24}, 50, 25), 50);
  EXPECT_THAT(log.TakeInfos(),
              ElementsAre(StartsWith("STIC: Start"), "STIC: numSlices 50 is too small, return.",
                          "STIC: Stic algorithm finished.", "STIC: fail!  error code = 1"));
  // Enough slices, but they last 0.12 seconds, less than one beat even at 190 a minute.
  ExpectUnsplit(SticSplit(sweep.Pointers(), {32, 24}, 60, 500), 60);
  ExpectUnsplit(SticSplit(nullptr, {32, 24}, 0, 25), 0);
}

TEST(SticSplit, BlackSlicesOfAnySizeGiveTheBandsFirstBinAndNoShifts) {
  LogCapture log;
  for (const cv::Size size : {cv::Size(1, 1), {1, 7}, {300, 2}}) {
    const cv::Mat1b black = cv::Mat1b::zeros(size);
    // All 100 slices share one buffer. With no signal at all the rate must still be defined: bin
    // 59 gives 110.625 beats a minute.
    const std::vector<const uint8_t*> slices(100, black.data);
    const SticSplit split(slices.data(), size, 100, 32);
    EXPECT_EQ(split.errorCode, 0);
    EXPECT_DOUBLE_EQ(split.heartRate, 59 * 32 / 1024.0 * 60);  // ceil(110 / 60 * 1024 / 32) = 59
  }
  EXPECT_THAT(log.TakeInfos(), Contains("STIC: will not do compo"));
}

TEST(SticSplit, ADisplacedStretchIsMovedBack) {
  const auto isDisplaced = [](int slice) { return slice >= 30 && slice < 36; };
  const HeartSweepOptions options{
      .size = {640, 480}, .count = 64, .frameRate = 30, .bpm = 145, .displacement = [&](int slice) {
        return isDisplaced(slice) ? cv::Point(-9, 7) : cv::Point();
      }};
  const HeartSweep sweep(options);
  const SticSplit split(sweep, options);

  int displaced = 0;
  for (int entry = 0; entry < split.Entries(); ++entry) {
    const int index = static_cast<int>(split.sliceIndex[entry]);
    if (!isDisplaced(index)) continue;
    ++displaced;
    const uint32_t code = split.compoCode[entry];
    // Undoing 9 left and 7 down takes 7 up and 9 right, which is 107209. The pattern accepts 4 to
    // 7 up and 6 to 10 right.
    EXPECT_THAT(std::to_string(code), MatchesRegex("10[4-7]2(0[6-9]|10)"));

    // Composition works in place, so it gets a copy; the sweep's own slice is needed for the
    // comparison below.
    cv::Mat1b composed = sweep.Slice(index).clone();
    const std::vector<int> largest = List(split.maxCompo, 4);
    QEF_Stic_Composition(composed.data, code, true, 640, 480, largest[0], largest[1], largest[2],
                         largest[3], 1, 1);
    HeartSweepOptions still = options;
    still.displacement = [](int) { return cv::Point(); };
    const cv::Mat1b truth = phantom::HeartSlice(still, index);
    EXPECT_LT(cv::norm(composed, truth), cv::norm(sweep.Slice(index), truth));
  }
  // Guards against a loop that checked nothing: all six displaced slices must appear among the
  // entries.
  EXPECT_EQ(displaced, 6);
  EXPECT_EQ(split.maxCompo[0], 7u);
  EXPECT_GE(split.maxCompo[3], 8u);
}

TEST(SticSplit, RefusesBadInputWithAnEmptyRecord) {
  LogCapture log;
  const uint8_t pixel = 0;
  std::vector<const uint8_t*> slices(60, &pixel);
  const auto expectRefused = [&](const SticSplit& split, const char* culprit) {
    EXPECT_TRUE(log.Refused(culprit));
    EXPECT_EQ(split.errorCode, 3);
    EXPECT_EQ(split.volumeCount + split.sliceCount + split.heartRate, 0);
    EXPECT_THAT((std::array{split.sliceIndex, split.compoCode, split.maxCompo}), Each(nullptr));
  };
  for (const double frameRate : {0.0, std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
    expectRefused({slices.data(), {1, 1}, 60, frameRate}, "frameRate");
  }
  // Three slices a second can show at most 1.5 beats a second, or 90 a minute, which is below the
  // band.
  expectRefused({slices.data(), {1, 1}, 60, 3}, "SticMinBPM is 110");
  expectRefused({slices.data(), {1, 1}, -1, 25}, "count is -1");
  expectRefused({slices.data(), {0, 1}, 60, 25}, "width is 0");
  {
    // A maximum equal to the minimum leaves no band. The block ends the setting before the next
    // case.
    const host::ScopedSetting setting("3D4D", "SticMaxBPM", "110");
    expectRefused({slices.data(), {1, 1}, 60, 25}, "SticMaxBPM is 110");
  }
  // Done last, since it spoils the list for any later call. The null sits at the end, so finding
  // it takes a look at the whole list.
  slices.back() = nullptr;
  expectRefused({slices.data(), {1, 1}, 60, 25}, "slice is null");
}

TEST(SticSplit, DumpsTheSweepOnlyWhenAsked) {
  const ScratchDrive drive;
  const Bytes first{1, 2, 3, 4, 5, 6};
  const Bytes second{7, 8, 9, 10, 11, 12};
  const std::array slices{first.data(), second.data()};
  ExpectUnsplit(SticSplit(slices.data(), {3, 2}, 2, 25), 2);
  EXPECT_THAT(drive.FileNames(), IsEmpty());

  const host::ScopedSetting setting("3D4D", "DumpSticVolume", "true");
  // Two slices are too few to split, so the rate refused above for 60 slices gives code 1 here,
  // and a dump that can't be written doesn't change the result.
  ExpectUnsplit(SticSplit(slices.data(), {3, 2}, 2, 1e300), 2);  // no file can have so long a name
  ExpectUnsplit(SticSplit(slices.data(), {3, 2}, 2, 25.26), 2);
  ASSERT_THAT(drive.FileNames(),
              ElementsAre(MatchesRegex("Car3W2H2D_25.3FR_[0-9]+h_[0-9]+m_[0-9]+s.vol")));
  // The file is the bare pixels, slice after slice, with no header.
  EXPECT_THAT(drive.Read(drive.FileNames()[0]), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
}

}  // namespace
}  // namespace qef::test
