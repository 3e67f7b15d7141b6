/*
 * Checks the spatial filters by running them on generated frames and comparing the output with
 * slow, direct reference versions or with values worked out by hand. The usual path is presets,
 * then a SpatialFilter built from them for a type, level and preset name, then Filtered or Filter,
 * then Matches against the expected frame. Other tests call the QEF_SpatialFilter functions on
 * ImageFrame records, which point at the pixels of a cv::Mat or a byte vector and own nothing. A
 * LogCapture has to exist before the calls whose lines it reads, and taking lines empties it, so
 * each check sees just the lines logged since the last one.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/tissuefilters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::Filtered;
using host::SpatialFilter;
using testing::ElementsAre;
using Bytes = std::vector<uint8_t>;

constexpr char kLateral[] = "SpatialFilter:LateralSmooth";

// `pixel` gives the grey of every pixel that lies `reach` rows inside the frame.
template <typename Pixel>
cv::Mat1b SlowInside(const cv::Mat1b& src, int reach, Pixel pixel) {
  cv::Mat1b dst = src.clone();
  for (int y = reach; y < src.rows - reach; ++y) {
    for (int x = 0; x < src.cols; ++x) dst(y, x) = cv::saturate_cast<uint8_t>(pixel(y, x));
  }
  return dst;
}

// The matrix subtraction saturates, so each grey up to 20 becomes 0. The smoothing rules treat
// zero neighbours specially, and these zeros exercise that branch.
cv::Mat1b Frame(cv::Size size) { return WithRowGaps(RandomFrame(size, 1) - 20, 3); }

TEST(LateralSmoothing, IsExactAtEveryLevelAndSize) {
  const std::vector<int64_t> weights{1, 2, 6, 2000, 2000000000, 1, 1, 3, 9};
  // The general section's 5 is a decoy: the list of the "Fine" section replaces it as a whole.
  // That list has to stay equal to `weights` above.
  host::Presets presets(kLateral, {{"SmoothWeight", "5"}});
  presets.Set("SpatialFilter:LateralSmoothFine", "SmoothWeight", "1,2,6,2000,2000000000,1,1,3,9");
  for (const int level : {0, 1, 2, 3, 4, 7, 20, -1}) {
    // The list has nine entries, so a level outside 0..8 takes the last one: both 20 and -1 give
    // weight 9. From entry 7 on the kernel reaches two rows each way instead of one.
    const int taken = level < 0 || level > 8 ? 8 : level;
    const int reach = taken < 7 ? 1 : 2;
    for (const cv::Size size : {cv::Size(1, 1), {5, 3}, {67, 40}}) {
      const cv::Mat1b src = Frame(size);
      const cv::Mat1b expected = SlowInside(src, reach, [&](int y, int x) -> int64_t {
        const cv::Mat1b column = src(cv::Rect(x, y - reach, 1, 2 * reach + 1));
        // One zero among the neighbours leaves the pixel as it is. The centre is taken out of the
        // count, so a zero pixel between non-zero neighbours is still smoothed.
        if (cv::countNonZero(column) - (src(y, x) != 0) < 2 * reach) return src(y, x);
        // The sum already holds the centre once, hence weight - 1. With column 40, 10, 50 and
        // weight 2 this is (100 + 10) / 4 = 27, truncated. The 64-bit weights matter: 255 *
        // 2000000000 does not fit in 32 bits.
        return (cvRound(cv::sum(column)[0]) + src(y, x) * (weights[taken] - 1)) /
               (weights[taken] + 2 * reach);
      });
      EXPECT_TRUE(
          Matches(Filtered(SpatialFilter(presets, "LateralSmooth", level, "Fine"), src), expected))
          << level;
    }
  }
}

TEST(LateralSmoothing, CorrectionCurvesNarrowTheKernelAlongTheRow) {
  LogCapture log;
  const host::Presets presets(kLateral, {{"SmoothWeight", "2,2,2,2,2,2,2,2"},
                                         {"depthCorr", "1"},
                                         {"focusCorr", "1"},
                                         {"focusCorr_Order", "2"}});
  // Starts at 1 for place 0 and falls to about alpha at place 1. For inflection 0.5, order 4 and
  // alpha 0.65, scale is 2.822 and the end value (0.059 + 1.822) / 2.822 = 0.666.
  const auto curve = [](double place, double inflection, int order, double alpha) {
    const double scale = (1 - std::pow(1 / inflection + 1, -order)) / (1 - alpha);
    return (1 / (std::pow(place / inflection, order) + 1) + scale - 1) / scale;
  };
  SpatialFilter filter(presets, "LateralSmooth");
  const cv::Mat1b src = Frame({51, 12});
  for (const int reach : {1, 2}) {
    // The same filter is switched between levels rather than rebuilt, so this also checks that a
    // level change recomputes the kernel. Level 6 reaches one row, level 7 two.
    QEF_SpatialFilter_UpdateLevel(filter.handle.get(), reach == 1 ? 6 : 7);
    const cv::Mat1b expected = SlowInside(src, reach, [&](int y, int x) {
      // Dividing by 50 puts the last of the 51 columns at place 1. There the two curves give 0.666
      // * 0.510, about 0.34, so with reach 1 the taps are 0.34, 2, 0.34, against 1, 2, 1 in the
      // first column.
      const double c = curve(x / 50.0, 0.5, 4, 0.65) * curve(x / 50.0, 0.25, 2, 0.5);
      double sum = 0;
      double total = 0;
      for (int d = -reach; d <= reach; ++d) {
        // Unlike the uncorrected reference, this one averages zero neighbours in like any other
        // grey.
        const double tap = d == 0 ? 2 : std::pow(c, std::abs(d));
        sum += tap * src(y + d, x);
        total += tap;
      }
      return std::floor(sum / total);
    });
    EXPECT_TRUE(Matches(Filtered(filter, src), expected, 1));
    // Exactly one weight update per pass: the list was emptied in the previous pass, so a second
    // update would show up here.
    EXPECT_THAT(log.TakeInfos(), ElementsAre("smooth:  update weight"));
  }
  // One column makes the width less one zero, so a place computed as above would be 0 / 0. A flat
  // frame has to stay flat whatever the kernel.
  EXPECT_TRUE(Matches(Filtered(filter, cv::Mat1b(9, 1, 100)), cv::Mat1b(9, 1, 100), 1));
}

TEST(LateralSmoothing, SuppressesHighEchoesInItsInput) {
  cv::Mat1b frame = RandomFrame({90, 40}, 1, 20, 80);
  // Makes the right-hand 50 columns bright, so that the blurred surround lies well above the knee
  // there and below it on the left.
  frame.colRange(40, 90) += 170;
  cv::Mat1d blurred;
  cv::GaussianBlur(cv::Mat1d(frame), blurred, {21, 21}, 21 / std::sqrt(2), 0, cv::BORDER_REPLICATE);
  // The conversion rounds the blur to whole greys, and the knee and the exponent below are both
  // computed from these rounded values.
  const cv::Mat1b around = blurred;
  for (const int mode : {1, 2, 3}) {
    const double knee = mode == 1 ? std::floor(cv::mean(around, around > 128)[0]) : 120;
    const cv::Mat1b expected = SlowInside(frame, 0, [&](int y, int x) {
      // Below the knee the power is under 1, and max holds the exponent at 1, which changes
      // nothing. With knee 120 and surround 240 it is 1 / 0.75 = 1.33: a pixel of 200 becomes 184.
      // Mode 2 applies the curve to the surround instead, 240 to 235, and takes that loss of 5 off
      // the pixel, giving 195.
      const double exponent = std::max(1.0, std::pow(0.75, 1 - around(y, x) / knee));
      const double base = mode == 2 ? around(y, x) : frame(y, x);
      return frame(y, x) - base + std::floor(255 * std::pow(base / 255, exponent));
    });
    host::Presets presets("SuppressHighEcho", {{"SuppressHighEchoOn", std::to_string(mode)}});
    // Weight 0 turns smoothing off, which leaves the suppression alone in the output. It is also
    // why the filter's result is expected to be false below although the frame is written.
    presets.Set(kLateral, "SmoothWeight", "0");
    SpatialFilter filter(presets, "LateralSmooth");
    // Suppression writes into the frame it is given, so the filter gets a clone and `frame` stays
    // intact for the reference.
    const cv::Mat1b src = frame.clone();
    const LogCapture log;
    // The output is one row taller than the input, so the call has to be refused before
    // suppression touches `src`.
    filter.Filter(src, cv::Mat1b(41, 90));
    EXPECT_TRUE(Matches(src, frame)) << "a refused call must leave the input alone";
    EXPECT_TRUE(Matches(Filtered(filter, src), expected, 1)) << mode;
    EXPECT_TRUE(Matches(src, expected, 1));
    EXPECT_FALSE(filter.result);
  }
}

TEST(BlackPointReduction, IsExactAndLetsAShortListHoldTheLevel) {
  const cv::Mat1b column = (cv::Mat1b(3, 1) << 40, 10, 50);
  EXPECT_EQ(Filtered(SpatialFilter(host::Presets(), "BlackPointReduction"), column)(1, 0), 29);

  const cv::Mat1b src = Frame({45, 31});
  for (const int reduction : {0, 5, -1, -7}) {
    // The level is cut to each list in turn and stays cut. Level 5 becomes 2 in SmoothWeight
    // (weight 3), then 1 in ReductionWeight, and the threshold is read at 1 too, giving 150.
    // Reading it at 2 would give 0 and switch the reduction off.
    const host::Presets presets("SpatialFilter:BlackPointReduction",
                                {{"SmoothWeight", "1,2,3"},
                                 {"ReductionWeight", "9," + std::to_string(reduction)},
                                 {"ReductionThreshold", "0,150,0"}});
    const cv::Mat1b expected = SlowInside(src, 1, [&](int y, int x) {
      const int up = src(y - 1, x);
      const int down = src(y + 1, x);
      // The 2 is half the weight plus one, 3 / 2 + 1 in integers. For column 40, 10, 50 this gives
      // (30 + 2 + 90) / 5 = 24.
      const int s = (src(y, x) * 3 + 2 + up + down) / 5;
      // Only a smoothed pixel still darker than both neighbours is lifted. With s = 24 and
      // reduction 5 the column above gives (2 + 1 + 90 + 120) / 7 = 30. Negative reductions rely
      // on division truncating towards zero, and can pass 255: with reduction -1, neighbours of
      // 200 and s = 86 the result is 315, which SlowInside clamps.
      return up > s && down > s && s < 150
                 ? (reduction / 2 + 1 + up + down + reduction * s) / (reduction + 2)
                 : s;
    });
    EXPECT_TRUE(Matches(Filtered(SpatialFilter(presets, "BlackPointReduction", 5), src), expected));
  }
}

// Fills a pixel darker than `threshold` from the ring around it. Reads come from `src` and writes
// go to `dst`, so a filled hole never feeds another. Where filled areas overlap, the later pixel
// in row order wins.
cv::Mat1b SlowFill(const cv::Mat1b& src, bool isRect, bool isBlock, double threshold) {
  const auto shape = [&](int reach) -> cv::Mat1b {
    return cv::getStructuringElement(isRect ? cv::MORPH_RECT : cv::MORPH_CROSS,
                                     {2 * reach + 1, 2 * reach + 1});
  };
  cv::Mat1b dst = src.clone();
  for (int y = 2; y < src.rows - 2; ++y) {
    for (int x = 2; x < src.cols - 2; ++x) {
      // The second, wider ring is tried only with isBlock, and only when the first ring was dark
      // throughout.
      for (int reach = 1; reach <= 1 + isBlock && src(y, x) < threshold; ++reach) {
        cv::Mat1b ring = shape(reach);
        // Clearing the inside leaves the outline of the square, or just the four tips of the
        // cross.
        ring(cv::Rect(1, 1, 2 * reach - 1, 2 * reach - 1)) = 0;
        const cv::Mat1b window = src(cv::Rect({x - reach, y - reach}, ring.size()));
        // The infinity norm is the brightest grey on the ring, so one pixel at or above the
        // threshold is enough to fill.
        if (cv::norm(window, cv::NORM_INF, ring) < threshold) continue;
        const double mean = std::floor(cv::mean(window, ring)[0]);
        // Writes everything inside the ring: one pixel for reach 1, a 3 x 3 square or cross for
        // reach 2.
        dst(cv::Rect(x - reach + 1, y - reach + 1, 2 * reach - 1, 2 * reach - 1))
            .setTo(mean, shape(reach - 1));
        break;
      }
    }
  }
  return dst;
}

TEST(BlackHoleFilling, TheThresholdFillerIsExact) {
  const cv::Mat1b src = WithRowGaps(RandomFrame({37, 29}, 1, 0, 44), 2);
  EXPECT_TRUE(Matches(Filtered(SpatialFilter(host::Presets(), "BlackHoleFilling"), src),
                      SlowFill(src, true, true, 39)));
  for (const int form : {0, 1, 2, 3}) {
    // Left uninitialised on purpose of the check: the two-pixel border matches only if the call
    // copies it from the input.
    const cv::Mat1b dst(src.size());
    const ImageFrame in = host::FrameOf(src);
    ImageFrame out = host::FrameOf(dst);
    // The block flag arrives as 2 rather than 1, so any non-zero value has to count as set. The
    // threshold 37.5 falls between greys: 37 is a hole, 38 is not.
    EXPECT_TRUE(QEF_SpatialFilter_BlackHoleFilling(&in, &out, form & 1, form & 2, 37.5));
    EXPECT_TRUE(Matches(dst, SlowFill(src, form & 1, form & 2, 37.5))) << form;
  }
}

TEST(BlackHoleFilling, TheTableLiftsHolesBelowItsCutoff) {
  const host::Presets presets("SpatialFilter:BlackHoleFilling",
                              {{"BlackHoleFilterOrder", "4"},
                               {"BlackHoleFillingThreshold", "40"},
                               {"BlackHoleFillingDiffThreshold", "60"},
                               {"BlackHoleFillingMixAlpha", "0.6"}});
  SpatialFilter filter(presets, "BlackHoleFilling");
  const auto lifted = [&](int hole, int around) {
    cv::Mat1b src(5, 5, around);
    src(2, 2) = hole;
    return Filtered(filter, src)(2, 2);
  };
  // Holes 94 and 95 both lie 160 below their surround, yet only the first is lifted, which pins
  // the cutoff. The last case has a surround darker than the pixel, so nothing changes.
  EXPECT_THAT((std::array{lifted(20, 60), lifted(94, 254), lifted(95, 255), lifted(20, 10)}),
              ElementsAre(44, 158, 95, 20));
}

TEST(SpatialFilters, ZeroHolesBecomeOne) {
  const cv::Mat1b src = (cv::Mat1b(2, 2) << 0, 1, 2, 0);
  // The output's rows lie further apart than the input's, so each frame has to be stepped by its
  // own stride.
  const cv::Mat1b dst = WithRowGaps(src, 1);
  const ImageFrame in = host::FrameOf(src);
  ImageFrame out = host::FrameOf(dst);
  EXPECT_TRUE(QEF_SpatialFilter_Gn0HolesFilter(&in, &out));
  EXPECT_TRUE(Matches(dst, (cv::Mat1b(2, 2) << 1, 1, 2, 1)));
}

TEST(SpatialFilters, BadInputFailsWithItsLogLine) {
  LogCapture log;
  const host::Presets presets("SpatialFilter:BlackPointReduction",
                              {{"SmoothWeight", "0,1"}, {"ReductionWeight", "0,-2"}});
  // Type names are matched with their case.
  EXPECT_EQ(QEF_SpatialFilter_Create("lateralsmooth", presets, ""), nullptr);
  const cv::Mat1b src(4, 4, 9);
  ImageFrame good = host::FrameOf(src);
  ImageFrame null = good;
  null.pixels = nullptr;
  EXPECT_FALSE(QEF_SpatialFilter_Gn0HolesFilter(&good, &null));
  EXPECT_FALSE(QEF_SpatialFilter_FilterFrame(
      SpatialFilter(presets, "BlackPointReduction").handle.get(), &null, &good));
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre("Cat_10: No matched sf type :lateralsmooth",
                          "Cat_10: Null pointer of the output frame",
                          "BlackHoleCancel.FilterFrame: Null pointer of the input frame"));

  // Level 1 picks reduction -2, which makes the divisor reduction + 2 zero. The source holds only
  // 9, so a 77 shows that the refused call left the output's fill in place.
  EXPECT_EQ(Filtered(SpatialFilter(presets, "BlackPointReduction", 1), src)(0, 0), 77);
  EXPECT_TRUE(log.Refused("ReductionWeight"));
  SpatialFilter(presets, "LateralSmooth").Filter(src, cv::Mat1b(3, 4));
  EXPECT_TRUE(log.Refused("out.height is 3"));
}

TEST(SpatialFilters, ListsComeFromThePresetFirstAndGeneralValuesBeforeAnyOfIt) {
  const auto unreadable = [](const std::string& section, const std::string& key) {
    return "Platform: cannot read the value \"?\" of key \"" + key + "\" in section \"" + section +
           "\"";
  };
  const std::string lateral = kLateral;
  const std::string points = "SpatialFilter:BlackPointReduction";
  const std::string holes = "SpatialFilter:BlackHoleFilling";
  host::Presets presets;
  // Each "?" is reported when it is read, so the error lists below show what was read and in which
  // order. The general SmoothWeight is never reported, because the "Fine" list is found first.
  // Single values are read from the general section, then from "Fine".
  presets.Set(lateral, {{"SmoothWeight", "?"}, {"focusCorr_alpha", "?"}})
      .Set(lateral + "Fine", {{"SmoothWeight", "1"}, {"depthCorr", "?"}})
      .Set("SuppressHighEcho",
           {{"SuppressHighEchoThreshold", "?"}, {"SuppressHighEchoMinSize", "?"}})
      .Set("SuppressHighEchoFine", "SuppressHighEchoOn", "?")
      .Set(points, {{"SmoothWeight", "?"}, {"ReductionWeight", "9"}, {"ReductionThreshold", "100"}})
      .Set(points + "Fine", {{"SmoothWeight", "1"}, {"ReductionWeight", "?"}})
      .Set(holes, "BlackHoleFillingMixAlpha", "?")
      .Set(holes + "Fine", "BlackHoleFillingThreshold", "?");
  LogCapture log;
  const cv::Mat1b column = (cv::Mat1b(3, 1) << 40, 10, 50);
  EXPECT_EQ(Filtered(SpatialFilter(presets, "LateralSmooth", 0, "Fine"), column)(1, 0), 33);
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre(unreadable(lateral, "focusCorr_alpha"),
                          unreadable("SuppressHighEcho", "SuppressHighEchoThreshold"),
                          unreadable("SuppressHighEcho", "SuppressHighEchoMinSize"),
                          unreadable(lateral + "Fine", "depthCorr"),
                          unreadable("SuppressHighEchoFine", "SuppressHighEchoOn")));
  // (10 + 1 + 0 + 50 + 40) / 3 = 33, lifted by the general weight 9: (4 + 1 + 50 + 297 + 40) / 11
  EXPECT_EQ(Filtered(SpatialFilter(presets, "BlackPointReduction", 0, "Fine"), column)(1, 0), 35);
  // An unreadable list in "Fine" is reported and the general one, 9, is used instead.
  EXPECT_THAT(log.TakeErrors(), ElementsAre(unreadable(points + "Fine", "ReductionWeight")));
  // No frame is filtered here: creation alone reads these values.
  QEF_SpatialFilter_Release(QEF_SpatialFilter_Create("BlackHoleFilling", presets, "Fine"));
  EXPECT_THAT(log.TakeErrors(),
              ElementsAre(unreadable(holes, "BlackHoleFillingMixAlpha"),
                          unreadable(holes + "Fine", "BlackHoleFillingThreshold")));
}

// A configuration of a filter, and whether it copies the whole frame before it filters it.
struct FramePath {
  const char* type;
  host::Presets::Entries presets;  // of the type's section
  bool copiesFrame;
  // What FilterFrame returns. False does not mean an untouched output: with weight 0 the frame is
  // still copied.
  bool result;
};

const FramePath kPaths[] = {
    {"LateralSmooth", {}, false, true},
    {"LateralSmooth", {{"SmoothWeight", "0"}}, true, false},
    {"LateralSmooth", {{"depthCorr", "1"}}, true, true},
    {"LateralSmooth", {{"SmoothWeight", "9,9,9,9,9,9,9,9"}, {"focusCorr", "1"}}, true, true},
    {"BlackPointReduction", {}, false, true},
    {"BlackPointReduction", {{"SmoothWeight", "0"}}, true, false},
    {"BlackHoleFilling", {}, true, true},
    {"BlackHoleFilling", {{"BlackHoleFilterOrder", "4"}}, true, true},
};

bool FilterFrame(const FramePath& path, const ImageFrame& in, const ImageFrame& out) {
  const host::Presets presets(std::string("SpatialFilter:") + path.type, path.presets);
  // Level 7 takes the last of the eight weights listed in kPaths. The records are copied below,
  // but the pixels they point at are shared with the caller.
  const SpatialFilter filter(presets, path.type, 7);
  ImageFrame input = in;
  ImageFrame output = out;
  return QEF_SpatialFilter_FilterFrame(filter.handle.get(), &input, &output);
}

// Every real preset, read once at creation: one that is not finite gives no filter, whether it acts
// or not, and the preset's own section has the last word.
TEST(SpatialFilters, RefuseARealPresetThatIsNotFiniteAtCreation) {
  const struct {
    const char* type;
    const char* section;
    const char* key;
  } cases[] = {
      {"LateralSmooth", kLateral, "depthCorr_Offest"},
      {"LateralSmooth", kLateral, "depthCorr_inflection"},
      {"LateralSmooth", kLateral, "depthCorr_alpha"},
      {"LateralSmooth", kLateral, "focusCorr_Offest"},
      {"LateralSmooth", kLateral, "focusCorr_inflection"},
      {"LateralSmooth", kLateral, "focusCorr_alpha"},
      {"LateralSmooth", "SuppressHighEcho", "SuppressHighEchoSigma"},
      {"BlackHoleFilling", "SpatialFilter:BlackHoleFilling", "BlackHoleFillingThreshold"},
      {"BlackHoleFilling", "SpatialFilter:BlackHoleFilling", "BlackHoleFillingDiffThreshold"},
      {"BlackHoleFilling", "SpatialFilter:BlackHoleFilling", "BlackHoleFillingMixAlpha"}};
  LogCapture log;
  for (const auto& [type, section, key] : cases) {
    for (const std::string value : {"nan", "inf", "-inf"}) {
      const std::string culprit = std::string(key) + " is " + value;
      const host::Presets presets(std::string(section) + "Fine", {{key, value}});
      EXPECT_EQ(SpatialFilter(presets, type, 0, "Fine").handle, nullptr) << culprit;
      EXPECT_TRUE(log.Refused(culprit));
    }
    // A bad general value is overridden by a good one in "Fine", so the check for finite values
    // has to come after both sections are read.
    host::Presets mended(section, {{key, "nan"}});
    mended.Set(std::string(section) + "Fine", key, "0.5");
    EXPECT_NE(SpatialFilter(mended, type, 0, "Fine").handle, nullptr) << key;
    EXPECT_THAT(log.TakeReports(), testing::IsEmpty());
  }
}

TEST(SpatialFilters, ACopiedFrameTakesTheGapsBetweenItsRows) {
  const cv::Mat1b src = Frame({13, 9});
  for (const FramePath& path : kPaths) {
    // `rows` is as wide as the input's stride, which gives both frames equal strides and makes the
    // gap bytes ordinary columns that can be compared.
    const cv::Mat1b rows(src.rows, static_cast<int>(src.step), 77);
    EXPECT_EQ(FilterFrame(path, host::FrameOf(src), host::FrameOf(rows.colRange(0, src.cols))),
              path.result);
    // The last row is left out because a copy ends with its last pixel. The final check of the
    // loop covers the bytes after it.
    const cv::Rect gaps(src.cols, 0, rows.cols - src.cols, src.rows - 1);
    // A header over the memory of `src`, widened to show its gap bytes. It owns nothing and is
    // valid only while `src` lives.
    const cv::Mat1b parent(src.rows, rows.cols, src.data, src.step);
    EXPECT_TRUE(Matches(rows(gaps), path.copiesFrame ? parent(gaps) : cv::Mat1b(gaps.size(), 77)))
        << path.type << " " << path.presets.size();
    EXPECT_EQ(cv::countNonZero(rows.row(src.rows - 1).colRange(src.cols, rows.cols) != 77), 0);
  }
}

// A copy gives a row of `out` no more bytes than its pixels have: here an input of 4 x 2 pixels of
// 3 bytes, 12 bytes apart. Output buffers end with the last byte promised, unless `spare`.
TEST(SpatialFilters, ACopyStaysWithinTheOutputsPixels) {
  const Bytes in = [] {
    Bytes bytes(24);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
  }();
  const auto part = [&](std::size_t from, std::size_t to) {
    return Bytes(in.begin() + from, in.begin() + to);
  };
  const auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // With equal strides the block runs on through the gap: 12 + 4 * 1 = 16 bytes. With stride 4
  // each row is copied by itself, bytes 0 to 4 and 12 to 16. At 4 bytes a pixel a row would need
  // 16 bytes, but the copy stops at the 12 of the stride.
  const struct {
    int height, stride, bytesPerPixel;
    Bytes expected;
  } outputs[] = {
      {2, 12, 1, part(0, 16)},  // the row gap between equal strides is copied too
      {2, 4, 1, join(part(0, 4), part(12, 16))},
      {2, 12, 0, part(0, 16)},  // a record that does not say has 8-bit grey
      {1, 4, 1, part(0, 4)},
      {2, 12, 3, part(0, 24)},
      {2, 12, 4, part(0, 24)},
  };
  ImageFrame input{};
  input.width = 4;
  input.stride = 12;
  input.bytesPerPixel = 3;
  // The bytes belong to a const object, so no call here may write to its input. High-echo
  // suppression does, and no entry of kPaths turns it on.
  input.pixels = const_cast<uint8_t*>(in.data());
  for (const auto& output : outputs) {
    for (const std::size_t spare : {0, 8}) {
      // The input bytes run from 1 to 24, so 0xEE can never pass for a copied byte.
      Bytes out(output.expected.size() + spare, 0xEE);
      ImageFrame frame{};
      frame.width = 4;
      frame.height = output.height;
      frame.stride = output.stride;
      frame.bytesPerPixel = output.bytesPerPixel;
      frame.pixels = out.data();
      // The heights have to agree, or the call would be refused.
      input.height = output.height;
      // Refills the buffer after comparing, so that the next call cannot pass on bytes left by the
      // previous one.
      const auto copied = [&] {
        const bool same = Bytes(out.begin(), out.end() - spare) == output.expected &&
                          std::count(out.end() - spare, out.end(), 0xEE) ==
                              std::ssize(out) - std::ssize(output.expected);
        std::fill(out.begin(), out.end(), 0xEE);
        return same;
      };
      SCOPED_TRACE(testing::Message() << output.stride << " " << output.bytesPerPixel);
      EXPECT_TRUE(QEF_SpatialFilter_BlackHoleFilling(&input, &frame, 1, 1, 30));
      EXPECT_TRUE(copied());
      // Frames of one or two rows are too low for these filters to change a pixel, so what is
      // compared is the copy alone.
      for (const FramePath& path : kPaths) {
        if (!path.copiesFrame) continue;
        EXPECT_EQ(FilterFrame(path, input, frame), path.result);
        EXPECT_TRUE(copied()) << path.type << " " << path.presets.size();
      }
    }
  }
}

}  // namespace
}  // namespace qef::test
