/*
 * Checks how a frame is cut into overlapping strips, how a crew runs one filter on each strip, and
 * how the wavelet and imported filters behave through their C functions. The strip tests compare a
 * frame filtered in strips with one filtered whole, or prefill the destination with a constant and
 * look for changes. A handle serves many calls, so what an earlier call leaves behind in it is
 * tested too. LogCapture's Take functions hand over the lines gathered so far and forget them, so
 * each check has to follow its call directly.
 */
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

#include "phantoms/bmode.h"
#include "phantoms/despeckle.h"
#include "phantoms/measures.h"
#include "speckle/strips/blockworker.h"
#include "speckle/wavelet/denoisefilter.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::kWaveletPreset;
using testing::ElementsAre;
using testing::IsEmpty;
using Strips = std::vector<BlockRect>;

// A strip is as wide as the next multiple of the last argument above columns / strips, even where
// the quotient is a multiple already: 512 / 4 = 128 becomes 136, and 600 / 4 = 150 becomes 153.
// The last strip takes what is left. A BlockRect holds first column, width, left overlap and right
// overlap.
TEST(StripCutting, RoundsWidthsUpAndClipsToTheRow) {
  EXPECT_EQ(CutStrips(512, 4, 16, 8),
            (Strips{{0, 136, 0, 16}, {136, 136, 16, 16}, {272, 136, 16, 16}, {408, 104, 16, 0}}));
  EXPECT_EQ(CutStrips(600, 4, 60, 3).back(), (BlockRect{459, 141, 60, 0}));
  EXPECT_EQ(CutStrips(642, 4, 60, 3).front().width, 162);
  // Overlaps are clipped to the columns there are: this strip ends at 432 + 72 = 504, so 8 of the
  // 32 columns remain on its right.
  EXPECT_EQ(CutStrips(512, 8, 32, 8)[6], (BlockRect{432, 72, 32, 8}));
  // Rounding up can leave fewer strips than asked for: 256 / 8 = 32 becomes 40, and seven strips
  // of 40 already reach past 256.
  EXPECT_EQ(CutStrips(256, 8, 32, 8).size(), 7u);
  // An overlap this large must be clipped without overflowing when it is added to a column.
  EXPECT_EQ(CutStrips(20, 3, INT_MAX, 8), (Strips{{0, 8, 0, 12}, {8, 8, 8, 4}, {16, 4, 16, 0}}));
}

TEST(StripThreads, WorkersRunAtIdlePriorityAndReportTheStripThatFails) {
  // Takes the place of a strip's filter. The crew works on these objects themselves, so the test
  // can change throws between runs and read niceness once Run has returned.
  struct Job : FilterProxy {
    Job() : FilterProxy(nullptr) {}
    bool Execute(const cv::Mat1b&, cv::Mat1b) override {
      // On Linux this gives the nice value of the calling thread, which here is the worker and not
      // the thread of the test.
      niceness = getpriority(PRIO_PROCESS, 0);
      if (throws) throw std::runtime_error("broken");
      return true;
    }
    bool throws = false;
    int niceness = 0;
  } jobs[3];
  const int ownNiceness = getpriority(PRIO_PROCESS, 0);
  const cv::Mat1b frame(4, 100);
  LogCapture log;
  WorkerCrew crew(3);
  // Prepared once and run twice, so the second Run repeats the same strips and jobs. The 100
  // columns give strips of 40, 40 and 20, one for each job.
  crew.Prepare(frame, crew.Cut(frame.cols, 3, 4, 8),
               [&](int i, const BlockRect&) -> FilterProxy& { return jobs[i]; });

  jobs[1].throws = true;
  // One throwing strip fails the whole run. The exception does not leave the crew; it becomes an
  // error with the strip's index and a report with its text.
  EXPECT_FALSE(crew.Run());
  EXPECT_THAT(log.TakeErrors(), ElementsAre("Cat_10: execute Filter 1 failed"));
  EXPECT_THAT(log.TakeReports(), ElementsAre("broken"));
  jobs[1].throws = false;
  EXPECT_TRUE(crew.Run());
  EXPECT_EQ(jobs[2].niceness, 19);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), ownNiceness);
}

TEST(StripThreads, WaveletStripsLeaveNoSeams) {
  QEF_OpenCvThreads(1);
  const host::Presets presets = host::SmoothingPresets();
  const auto runner =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(8, presets), QEF_KSpeckle1Thread_Delete);
  for (const int width : {256, 512, 1024}) {
    const cv::Mat1b src = phantom::UniformSpeckle({width, 64}, 1);
    CKSpeckleDenoiseFilterImpl filter(presets);
    filter.SetPreset(kWaveletPreset);
    // The reference is the same frame filtered as one block by a separate object with the same
    // preset.
    const cv::Mat1b uncut(src.size());
    ASSERT_TRUE(filter.FilterBlock({src, uncut}, cv::Mat1b(src.size()), 0, nullptr));
    // Nine threads are one more than the handle was created for, and the call still has to
    // succeed.
    for (int threads = 2; threads <= 9; ++threads) {
      const cv::Mat1b dst = WithRowGaps(src, 5);
      ASSERT_TRUE(QEF_KSpeckle1Thread_doFilterFrame(runner.get(), src.data, dst.data, width,
                                                    width + 5, width, 64, threads, 32, 1,
                                                    kWaveletPreset, 0));
      EXPECT_TRUE(Matches(dst.colRange(0, width - 32), uncut.colRange(0, width - 32), 1))
          << width << " columns in " << threads;
    }
  }
}

TEST(StripThreads, WaveletStripsCoverThePitchButStretchOnlyTheWidth) {
  QEF_OpenCvThreads(1);
  const host::ScopedSetting stretch("K2SFilter", "EnableGrayscaleStretch", "true");
  host::Presets presets(host::kWaveletSection,
                        {{"GrayCutOffValue", "30"}, {"BlackHoleYuZhi", "9"}});
  const auto runner =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(3, presets), QEF_KSpeckle1Thread_Delete);
  cv::Mat1b frame = RandomFrame({100, 40}, 1);
  // Column 89 is the last one inside the width of 90; it is made black together with the ten
  // columns that only belong to the pitch.
  frame.colRange(89, 100) = 0;
  // This has to come before the call below, which filters frame in place and overwrites the input.
  const cv::Mat1b whole = host::WaveletDespeckled(presets, frame.colRange(0, 90).clone());
  ASSERT_TRUE(QEF_KSpeckle1Thread_doFilterFrame(runner.get(), frame.data, frame.data, 100, 100, 90,
                                                40, 3, 8, 1, kWaveletPreset, 0));
  EXPECT_TRUE(Matches(frame.colRange(0, 90), whole));
  EXPECT_EQ(cv::countNonZero(frame.colRange(90, 100)), 0);
}

TEST(StripThreads, FailedAndRefusedFramesLeaveTheDestinationAlone) {
  const host::Presets presets;
  const auto runner =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
  const host::ImportedFilter imported(presets, 2);
  const cv::Mat1b src(4, 64, 9), dst(4, 64, 7);
  // The source pitch is 64 and the width 60. No preset is loaded, so a call that succeeds gives
  // back the source.
  const auto run = [&](const uchar* from, int dstPitch, int height, int threads, int overlap) {
    return QEF_KSpeckle1Thread_doFilterFrame(runner.get(), from, dst.data, 64, dstPitch, 60, height,
                                             threads, overlap, 0, nullptr, 0);
  };
  const auto runImported = [&](int height, const char* preset) {
    return QEF_KspeckleNcd_doFilterFrame(imported.Handle(), src.data, dst.data, 64, height, 2, 8, 1,
                                         preset, 0);
  };
  // The strips fail on different threads, so their errors may arrive in either order.
  const auto bothStrips = testing::UnorderedElementsAre("Cat_10: execute Filter 0 failed",
                                                        "Cat_10: execute Filter 1 failed");
  LogCapture log;
  EXPECT_FALSE(run(src.data, 64, 0, 2, 8));
  EXPECT_THAT(log.TakeErrors(), bothStrips);
  EXPECT_FALSE(runImported(0, ""));
  EXPECT_THAT(log.TakeErrors(), bothStrips);
  // On one thread an empty frame just returns false. Even a null source raises no report at height
  // 0, though it does at height 4 below.
  EXPECT_FALSE(run(src.data, 64, 0, 1, 8));
  EXPECT_FALSE(run(nullptr, 64, 0, 1, 8));
  EXPECT_EQ(QEF_KSpeckleNcd_SetZoom(nullptr, true, true), -1);
  EXPECT_EQ(QEF_KSpeckleNcd_SetGeometry(nullptr, true, 1, 1, 1, 1), -1);
  EXPECT_THAT(log.TakeReports(), IsEmpty());

  // A row of 62 bytes would hold the width of 60, but the strips write the 64 columns of the
  // source pitch, so it is too short.
  EXPECT_FALSE(run(src.data, 62, 4, 2, 8));
  EXPECT_TRUE(log.Refused("dstPitch"));
  EXPECT_FALSE(run(src.data, 64, 4, 2, -1));
  EXPECT_TRUE(log.Refused("overlap"));
  for (const int threads : {1, 2}) {
    EXPECT_FALSE(run(nullptr, 64, 4, threads, 8));
    EXPECT_TRUE(log.Refused("src")) << threads << " threads";
  }
  EXPECT_FALSE(runImported(4, nullptr));
  EXPECT_TRUE(log.Refused("preset"));
  EXPECT_EQ(QEF_KSpeckleNcd_CreateFilter(INT_MAX, presets), nullptr);
  EXPECT_TRUE(log.Refused("nThreads"));
  EXPECT_TRUE(Matches(dst, cv::Mat1b(4, 64, 7)));

  // The handle still works after the refusals, and the four columns beyond the width arrive as
  // well.
  EXPECT_TRUE(run(src.data, 64, 4, 2, 8));
  EXPECT_TRUE(Matches(dst, src));
}

// Strips cover the pitch, so on two or more threads a frame of width 0 is filtered like any other;
// on one thread it is empty.
TEST(StripThreads, AWidthOfZeroIsEmptyOnlyOnOneThread) {
  const host::Presets presets;
  const auto runner =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(2, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b src(4, 64, 9), dst(4, 70, 7);
  const auto run = [&](int threads) {
    return QEF_KSpeckle1Thread_doFilterFrame(runner.get(), src.data, dst.data, 64, 70, 0, 4,
                                             threads, 8, 0, nullptr, 0);
  };
  LogCapture log;
  EXPECT_FALSE(run(1));
  EXPECT_TRUE(Matches(dst, cv::Mat1b(4, 70, 7)));
  EXPECT_TRUE(run(2));
  EXPECT_TRUE(Matches(dst.colRange(0, 64), src));
  // The strips write the 64 columns of the source pitch; the six that the destination pitch adds
  // keep their 7.
  EXPECT_TRUE(Matches(dst.colRange(64, 70), cv::Mat1b(4, 6, 7)));
  EXPECT_THAT(log.TakeReports(), IsEmpty());
}

TEST(StripThreads, ImportedStripsShareTheStrongestSpeckleOfThisFrame) {
  QEF_OpenCvThreads(1);
  const host::Presets presets;
  const host::ImportedFilter filter(presets, 4);
  filter.Despeckled(RandomFrame({400, 40}, 1), 4);  // leaves a high level in the idle instances

  // The second of two strips is columns 141 .. 399, and its speckle is the stronger.
  const cv::Mat1b src = RandomFrame({400, 40}, 2, 100, 110);
  // The first strip is 201 columns wide and sees 60 more, up to column 260. The strong patch
  // starts at 270, so the first strip can take its level only from the second.
  RandomFrame({130, 40}, 3, 60, 150).copyTo(src.colRange(270, 400));
  const cv::Mat1b dst = filter.Despeckled(src, 2);
  const cv::Mat1b secondAlone = filter.Despeckled(src.colRange(141, 400).clone(), 1);
  // Column 170 of the frame is column 170 - 141 = 29 of the cut. Columns 170 to 200 belong to the
  // first strip and match only if it used the second strip's level; the 29 columns beside the
  // cut's own left edge are left out.
  EXPECT_TRUE(Matches(dst.colRange(170, 400), secondAlone.colRange(29, 259)));
  // Asking for nine threads of a handle made for four gives the same as asking for four.
  EXPECT_TRUE(Matches(filter.Despeckled(src, 9), filter.Despeckled(src, 4)));
}

TEST(ImportedFilter, RaisesContrastToNoiseAndKeepsEdges) {
  const host::Presets presets;
  const host::ImportedFilter filter(presets, 1);
  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {320, 200}});
  EXPECT_GT(
      phantom::ContrastToNoise(filter.Despeckled(scene.image, 4), scene.cyst, scene.background),
      1.5 * phantom::ContrastToNoise(scene.image, scene.cyst, scene.background));

  cv::Mat1b step = RandomFrame({40, 40}, 1, 50, 70);
  step.colRange(20, 40) += 100;
  const cv::Mat1b dst = filter.Despeckled(step, 1);
  // The sides lie about 100 greys apart, and more than 80 of these must remain between the two
  // columns at the step.
  EXPECT_GT(phantom::Mean(dst.col(20)) - phantom::Mean(dst.col(19)), 80);
}

TEST(ImportedFilter, FollowsPresetOptionZoomAndGeometry) {
  host::Presets presets("KspeckleSRIParam", {{"Iterations", "2"}, {"Sharpness", "0"}});
  presets.Set("KspeckleSRIParam:Four", "Iterations", "4");
  presets.Set("KspeckleSRIParam:Bad", "Texture", "7");
  const host::ImportedFilter filter(presets, 1);
  const cv::Mat1b src = RandomFrame({30, 30}, 1);
  const cv::Mat1b four = filter.Despeckled(src, 1, "Four");
  EXPECT_FALSE(Matches(filter.Despeckled(src, 1, ""), four));
  EXPECT_TRUE(Matches(filter.Despeckled(src, 1, "", 2), four));
  // The next call names no preset, so the zoom acts on the settings already loaded.
  EXPECT_EQ(QEF_KSpeckleNcd_SetZoom(filter.Handle(), true, false), 0);
  EXPECT_TRUE(Matches(filter.Despeckled(src, 1), four));

  LogCapture log;
  EXPECT_TRUE(filter.Despeckled(src, 1, "Bad").empty());
  EXPECT_TRUE(log.Refused("Texture"));

  // Columns that lie far apart do not mix.
  const cv::Mat1b stripes = cv::repeat(RandomFrame({30, 1}, 2, 100, 102), 30, 1);
  presets.Set("KspeckleSRIParam", "EdgeThreshold", "100");
  // The rows of stripes are identical, so smoothing down the columns changes nothing, and a
  // difference can only come from mixing across them.
  EXPECT_FALSE(Matches(filter.Despeckled(stripes, 1, ""), stripes));
  EXPECT_EQ(QEF_KSpeckleNcd_SetGeometry(filter.Handle(), true, 0.1f, 0.1f, 0, 60), 0);
  EXPECT_TRUE(Matches(filter.Despeckled(stripes, 1), stripes));
}

// A call may count 5,242,880 pixels: the frame's columns, or those of each strip with its overlaps,
// and 12 more for a row's cost, times the rows. So 2548 x 2048 counts as many as 1 x 403,298, and
// as two strips of 2416 columns with overlaps of 60. A frame just past is refused with one report
// that gives its size, its count and the bound, before any pixel is read.
TEST(ImportedFilter, RefusesAFrameThatCostsMoreThanTheBound) {
  struct Case {
    cv::Size size;
    int threads;
    const char* report;  // null where the frame is filtered
  };
  // On one thread (2548 + 12) x 2048 is exactly 5,242,880 and (1 + 12) x 403,298 is 5,242,874. In
  // two strips, 2416 columns become 1209 and 1207; with 60 of overlap and 12 of row cost each,
  // that is (1281 + 1279) x 2048, again exactly the bound.
  const Case cases[] = {
      {{2548, 2048}, 1, nullptr},
      {{2549, 2048}, 1, "the frame of 2549 x 2048 pixels counts 5244928 pixels"},
      {{1, 403298}, 1, nullptr},
      {{1, 403299}, 1, "the frame of 1 x 403299 pixels counts 5242887"},
      {{2416, 2048}, 2, nullptr},
      {{2417, 2048},
       2,
       "2417 x 2048 pixels in 2 strips with overlaps of 60 columns counts 5244928"},
      {{65535, 32767}, 2, "which may be at most 5242880"}};
  const host::Presets presets("KspeckleSRIParam", {{"Iterations", "0"}});
  const host::ImportedFilter filter(presets, 2);
  std::vector<std::uint8_t> pixels(64, 7);  // stands for a refused frame, which is never touched
  LogCapture log;
  for (const auto& [size, threads, report] : cases) {
    SCOPED_TRACE(testing::Message() << size << " on " << threads);
    if (report == nullptr) {
      EXPECT_FALSE(filter.Despeckled(RandomFrame(size, 1), threads).empty());
      EXPECT_THAT(log.TakeReports(), IsEmpty());
      continue;
    }
    EXPECT_FALSE(QEF_KspeckleNcd_doFilterFrame(filter.Handle(), pixels.data(), pixels.data(),
                                               size.width, size.height, threads, 60, 0, nullptr,
                                               0));
    EXPECT_TRUE(log.Refused(report));
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 7), 64);
  }
  // The refusals leave the handle usable, and two strips agree with one to within a grey.
  const cv::Mat1b src = RandomFrame({30, 30}, 2);
  EXPECT_TRUE(Matches(filter.Despeckled(src, 2), filter.Despeckled(src, 1), 1));
}

}  // namespace
}  // namespace qef::test
