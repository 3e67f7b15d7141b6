/*
 * Checks three edge filters, sharpening, block contrast and the contrast enhancement in steps,
 * against slow versions of their formulas in double precision. Correlated, SlowResize and
 * SlowMedianInside are the building blocks of the expected edge and mask planes, SlowFlags picks
 * the blocks to stretch and SlowDiffusion gives the smoothed frame. The contrast steps share
 * planes owned by the handle, so they run in a fixed order after the planes are made, and each
 * step is compared before the next one changes them. The last tests cover frames, calls and
 * presets that are refused.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "phantoms/bmode.h"
#include "phantoms/tissuefilters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using host::EdgeFilter;
using host::Filtered;
using testing::ElementsAre;

// The kernel is applied unflipped and centred, and the result stays in doubles, so nothing is
// rounded between steps.
cv::Mat1d Correlated(const cv::Mat1d& image, const cv::Mat1d& kernel, int border) {
  cv::Mat1d result;
  cv::filter2D(image, result, -1, kernel, {-1, -1}, 0, border);
  return result;
}

TEST(FilterEdgeEnhancement, EachStrategyFollowsItsFormula) {
  // The weights add up to 0.9997, not 1, so even a plain area is darkened a little by the
  // smoothing.
  const cv::Mat1d gaussian =
      (cv::Mat1d(5, 5) << 30, 133, 219, 133, 30, 133, 596, 983, 596, 133, 219, 983, 1621, 983, 219,
       133, 596, 983, 596, 133, 30, 133, 219, 133, 30) /
      1e4;
  // These add up to -0.0003, so a plain area gives almost nothing.
  const cv::Mat1d highPass =
      (cv::Mat1d(3, 3) << -1667, -6667, -1667, -6667, 33333, -6667, -1667, -6667, -1667) / 1e4;
  // Five rows are enough for this filter, while BadInputIsLoggedOrRefused has a frame of 4 rows
  // refused.
  for (const cv::Size size : {cv::Size(5, 5), {53, 19}}) {
    const cv::Mat1b src = RandomFrame(size, 1);
    const cv::Mat1d grey = src;
    const cv::Mat1d low = Correlated(grey, gaussian, cv::BORDER_REPLICATE);
    const cv::Mat1d highs[] = {Correlated(low, highPass, cv::BORDER_REPLICATE), grey - low,
                               Correlated(grey, highPass, cv::BORDER_REPLICATE)};
    // The level picks the entry of each list, so here it is also the strategy. Strategies 0 and 3
    // share one formula, hence the remainder by 3 below.
    for (const int level : {0, 1, 2, 3}) {
      const EdgeFilter filter("RFilterEdgeEnhance",
                              {{"ImageCompoundStrategy", "0,1,2,3"},
                               {"HighThresh", "-9,-9,-9,-9"},
                               {"HighWeight", "0.7,0.7,0.7,0.7"},
                               {"LowWeight", "0.2,0.2,0.2,0.2"}},
                              level);
      const cv::Mat1d& high = highs[level % 3];
      // The filter cuts off fractions. Lowering the exact value by 0.5 makes the tolerance of
      // 0.5001 accept just that: 100.7 becomes 100.2, which 100 meets and 101 does not. Strategy 2
      // leaves out the smoothed part.
      cv::Mat1d expected =
          cv::min(cv::max(0.7 * high + grey + (level == 2 ? 0 : 0.2) * low, 0), 255) - 0.5;
      // Pixels at or below HighThresh keep their grey. This comes after the shift by 0.5, as these
      // greys are exact.
      grey.copyTo(expected, high <= -9);
      EXPECT_TRUE(Matches(Filtered(filter, src), expected, 0.5001)) << level;
    }
  }
}

cv::Mat1b SlowFlags(const cv::Mat1b& src, int size) {
  cv::Mat1d smoothed;
  cv::GaussianBlur(cv::Mat1d(src), smoothed, {9, 9}, 1, 1, cv::BORDER_CONSTANT);
  // Rounded up, so the rest of a row or column gets a block too.
  cv::Mat1b flags((src.rows + size - 1) / size, (src.cols + size - 1) / size);
  for (int i = 0; i < flags.size().area(); ++i) {
    // A last block that would stick out is moved back inside and overlaps its neighbour: with 83
    // columns and blocks of 4 it starts at 79, not 80.
    const cv::Rect block(std::min(i % flags.cols * size, src.cols - size),
                         std::min(i / flags.cols * size, src.rows - size), size, size);
    // The conversion rounds to the nearest whole number, so with the half added a level of 20.2
    // becomes 21.
    const cv::Mat1d levels = cv::Mat1i(smoothed(block) + 0.5);
    const double m2 = cv::mean(levels.mul(levels))[0];
    const double a = std::pow(1 - cv::mean(levels)[0], 2);
    // The second test amounts to variance / 2 + mean - 0.5 > 100. A plain block of 100 gives 99.5
    // and is not flagged, one of 101 gives 100.5 and is; a darker block needs variance to pass.
    flags(i) = (m2 + a) / 2 > 1500 && std::abs(a - m2) / 2 > 100;
  }
  return flags;
}

TEST(BlockEdgeEnhancement, StretchesTheFlaggedBlocksThatAreNotAlone) {
  cv::Mat1b frame = phantom::MakeBModeScene({.size = {83, 52}, .attenuationDb = 50}).image;
  // A small spot in a plain dark square flags one block with no flagged neighbour. The assertion
  // below makes sure that this case really occurs, since such a block must stay as it is.
  frame(cv::Rect(4, 24, 28, 28)) = 20;
  RandomFrame({2, 2}, 2, 250).copyTo(frame(cv::Rect(17, 37, 2, 2)));
  const cv::Mat1b src = WithRowGaps(frame, 5);
  const cv::Mat1b flags = SlowFlags(frame, 4);
  ASSERT_EQ(cv::countNonZero(flags(cv::Rect(3, 8, 3, 3))), 1);

  cv::Mat1b expected = frame.clone();
  for (int i = 0; i < frame.size().area(); ++i) {
    const int x = i % frame.cols;
    const int y = i / frame.cols;
    int around = 0;
    // The count includes the block itself, so more than 1 means that it has a flagged neighbour.
    for (int k = 0; k < 9; ++k) around += Replicated(flags, x / 4 + k % 3 - 1, y / 4 + k / 3 - 1);
    // The 5 x 5 window is moved to stay inside the frame. Its start is 1, not 0, for the first two
    // columns and rows; 78 and 47 are the last starts that fit.
    const double mean = cv::mean(
        frame(cv::Rect(std::min(x < 2 ? 1 : x - 2, 78), std::min(y < 2 ? 1 : y - 2, 47), 5, 5)))[0];
    // A pixel equal to its mean does not change, and one 30 above it ends about 59 above it.
    const double grey =
        std::clamp(255 / (std::exp((mean - frame(i)) / 30) + 1) + mean - 127.5, 0.0, 255.0);
    // Greys up to 15 stay, and so do those above 150 that the stretch would darken.
    const bool kept = frame(i) <= 15 || (frame(i) > 150 && frame(i) > grey);
    if (flags(y / 4, x / 4) && around > 1 && !kept) expected(i) = static_cast<uint8_t>(grey);
  }
  EXPECT_TRUE(
      Matches(Filtered(EdgeFilter("RContrastEnhance", {{"BlockSize", "4"}}, 0), src), expected, 1));
}

TEST(BlockEdgeEnhancement, CopiesEveryRowsGapTheLastOneToo) {
  const cv::Mat1b src = WithRowGaps(RandomFrame({11, 9}, 3), 4);
  // A view as wide as the row step, which makes the gaps readable as columns. The memory has to
  // include the gap after the last row.
  const cv::Mat1b parent(src.rows, static_cast<int>(src.step), src.data, src.step);
  const cv::Mat1b gaps = parent.colRange(src.cols, parent.cols);
  const cv::Mat1b dst(parent.size(), 77);
  EdgeFilter("RContrastEnhance", {}, 0).Filter(src, dst.colRange(0, src.cols));
  EXPECT_TRUE(Matches(dst.colRange(src.cols, dst.cols), gaps));
}

// The resize is separable: one weight matrix for the rows, one for the columns.
cv::Mat1d SlowResize(const cv::Mat1d& src, cv::Size size) {
  const auto matrix = [](int from, int to) {
    cv::Mat1d weights = cv::Mat1d::zeros(to, from);
    for (int i = 0; i < to; ++i) {
      // Pixel centres are aligned. From 6 to 2 pixels, output 0 lies at 0.5 x 3 - 0.5 = 1 and
      // takes sample 1 alone, so shrinking does not average.
      const double at = (i + 0.5) * from / to - 0.5;
      const double t = at - std::floor(at);
      // Cubic weights, doubled; they add up to 2 and are halved below. At t = 0 only the second
      // counts.
      const double taps[] = {-t + 2 * t * t - t * t * t, 2 - 5 * t * t + 3 * t * t * t,
                             t + 4 * t * t - 3 * t * t * t, t * t * t - t * t};
      // Taps beyond an end are added to the end sample, which keeps the sum of the weights at 1.
      for (int k = 0; k < 4; ++k)
        weights(i, std::clamp(cvFloor(at) + k - 1, 0, from - 1)) += taps[k] / 2;
    }
    return weights;
  };
  return matrix(src.rows, size.height) * src * matrix(src.cols, size.width).t();
}

// The outermost pixels are left alone and also stay out of the windows. Images with fewer than
// three rows or columns come back unchanged.
cv::Mat1d SlowMedianInside(const cv::Mat1d& image) {
  cv::Mat1d median = image.clone();
  const cv::Rect inside(1, 1, image.cols - 2, image.rows - 2);
  for (int y = 1; y < image.rows - 1; ++y) {
    for (int x = 1; x < image.cols - 1; ++x) {
      const cv::Mat1d window = image(cv::Rect(x - 1, y - 1, 3, 3) & inside);
      std::vector<double> values(window.begin(), window.end());
      // Windows cut off at the edge are filled up with zeros, which take part in the sorting. A
      // corner window has four values and five zeros, so the median of greys there is 0.
      values.resize(9);
      std::sort(values.begin(), values.end());
      median(y, x) = values[4];
    }
  }
  return median;
}

TEST(ContrastEnhancement, TheEdgeMaskFollowsItsFormula) {
  const EdgeFilter filter = host::ContrastEnhancement();
  // The first two sizes have no inner pixels, so neither the medians nor the mean over 3 x 3 apply
  // to the full frame.
  for (const cv::Size size : {cv::Size(1, 1), {4, 2}, {31, 20}}) {
    const cv::Mat1b diffused = RandomFrame(size, 1);
    const cv::Mat1b src = RandomFrame(size, 2);
    cv::Mat1f edge(size);
    cv::Mat1d mask(size);
    QEF_Contrast_EdgeMask(filter.handle.get(), diffused.data, src.data, size.width, size.height,
                          edge[0], mask[0]);

    // A third of the size, rounded up, inside a margin of two zeros, which is as far as the
    // kernels of 5 taps reach.
    const cv::Rect small(2, 2, (size.width + 2) / 3, (size.height + 2) / 3);
    cv::Mat1d reduced = cv::Mat1d::zeros(small.size() + cv::Size(4, 4));
    SlowResize(SlowMedianInside(diffused), small.size()).copyTo(reduced(small));
    using Taps = cv::Matx<double, 5, 1>;
    const auto derived = [&](Taps down, Taps across) {
      return Correlated(reduced, cv::Mat1d(down * across.t()), cv::BORDER_CONSTANT);
    };
    // The taps of slope and bend add up to 0, so plain areas away from the margin give no
    // response.
    const Taps smooth(1, 4, 6, 4, 1), slope(-1, -2, 0, 2, 1), bend(-1, 0, 2, 0, -1);
    cv::Mat1d slopes, bends;
    cv::magnitude(derived(smooth, slope), derived(slope, smooth), slopes);
    cv::magnitude(derived(smooth, bend), derived(bend, smooth), bends);
    // The median runs over the padded plane before the margin is cut off, so responses in the
    // margin still affect the edge of the small image.
    EXPECT_TRUE(Matches(
        edge,
        SlowResize(SlowMedianInside(2 * bends - 3 * slopes + derived(slope, slope))(small), size),
        0.05));

    const cv::Mat1d ridges =
        cv::max(cv::Mat(derived(smooth, bend)), cv::Mat(derived(bend, smooth)));
    // The ridges are enlarged before they are multiplied by the source. The mean over 3 x 3 then
    // replaces inner pixels only; the outermost keep the plain product.
    cv::Mat1d product = SlowResize(ridges(small), size).mul(cv::Mat1d(src));
    const cv::Rect inside(1, 1, size.width - 2, size.height - 2);
    if (!inside.empty())
      Correlated(product, cv::Mat1d(3, 3, 1 / 9.0), cv::BORDER_CONSTANT)(inside).copyTo(
          product(inside));
    EXPECT_TRUE(Matches(mask, product, 2));
  }
}

cv::Mat1b SlowDiffusion(cv::Mat1b image) {
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass reads the finished image of the pass before, so the order of the pixels does not
    // matter. The clone also keeps the caller's frame from being written.
    const cv::Mat1b before = std::exchange(image, image.clone());
    for (int y = 1; y < image.rows - 1; ++y) {
      for (int x = 1; x < image.cols - 1; ++x) {
        double sum = 0;
        for (const int grey :
             {before(y + 1, x), before(y - 1, x), before(y, x - 1), before(y, x + 1)}) {
          const int d = grey - before(y, x);
          // Large differences hardly count, which keeps edges sharp. A single neighbour 20
          // brighter gives 20 / e = 7.36, and 0.15 of it raises the pixel by 1 after the fraction
          // is cut off.
          sum += d * std::exp(d * d / -400.0);
        }
        image(y, x) = static_cast<uint8_t>(sum * 0.15f + before(y, x));
      }
    }
  }
  return image;
}

TEST(ContrastEnhancement, ItsStepsFollowTheirFormulasAndGiveTheFramesBytes) {
  const cv::Size size(61, 40);
  const auto [w, h] = std::pair(size.width, size.height);
  const cv::Mat1b src = phantom::MakeBModeScene({.size = size}).image;
  const EdgeFilter filter = host::ContrastEnhancement();
  QEF_KEdge* handle = filter.handle.get();
  EXPECT_EQ(QEF_Contrast_ParamLevel(handle), 1);
  EXPECT_EQ(QEF_Contrast_GetRawData(handle, 0), nullptr);
  QEF_Contrast_EnsureBuffer(handle, w, h);
  // These matrices are views of the handle's memory, not copies, so what later steps write shows
  // up in them and what the test writes reaches the filter.
  const auto plane = [&](int index, int type) {
    return cv::Mat(size, type, QEF_Contrast_GetRawData(handle, index));
  };
  cv::Mat1b diffused = plane(0, CV_8U);
  cv::Mat1f weighted = plane(1, CV_32F), edge = plane(2, CV_32F);
  cv::Mat1d mask = plane(3, CV_64F);

  int low = 0, high = 0, mid = 0;
  QEF_Contrast_Sync1(handle, w, h, src.data, &low, &high, &mid);
  EXPECT_TRUE(Matches(diffused, SlowDiffusion(src)));
  std::vector<int> sorted(diffused.begin(), diffused.end());
  std::sort(sorted.begin(), sorted.end());
  // The 61st, 1464th and 2415th of the 2440 sorted greys. Sync1 hands them back as low, high, mid,
  // but here they stand in rising order.
  EXPECT_THAT((std::array{low, mid, high}), ElementsAre(sorted[60], sorted[1463], sorted[2414]));

  QEF_Contrast_MaskProcess1(handle, diffused.data, src.data, w, h, low, high, mid, weighted[0]);
  cv::Mat1d expected(size);
  for (int i = 0; i < size.area(); ++i) {
    // A smooth step that is 0.01 at from, 0.5 halfway and 0.99 at to.
    const auto rise = [&](int from, int to) {
      return 1 / (1 + std::pow(99, (from + to - 2.0 * diffused(i)) / (to - from)));
    };
    // Since 2.55 cubed plus 2 is 18.581375, this is 0 when high is 255: a frame that already
    // reaches white is not brightened.
    const double gain = 1.5 / (std::pow(high / 100.0, 3) + 2) - 1.5 / 18.581375;
    // The branches nearly meet at mid, where the first ends at 0.6 + 0.4 x 0.99 = 0.996.
    expected(i) =
        src(i) * (diffused(i) <= mid ? 0.6 + 0.4 * rise(low, mid) : 0.996 + gain * rise(mid, high));
  }
  EXPECT_TRUE(Matches(weighted, expected, 1e-3));

  QEF_Contrast_EdgeMask(handle, diffused.data, src.data, w, h, edge[0], mask[0]);
  cv::Mat1d ridges;
  // Scaled into a matrix of its own before the filter's normalization runs, as mask is a view of
  // the handle's plane.
  cv::normalize(mask, ridges, 0, 1, cv::NORM_MINMAX);
  QEF_Contrast_Normalization(handle, w, h);
  int mode = -1, top = -1;
  QEF_Contrast_Sync2(handle, w, h, nullptr, &mode, &low, &top);
  EXPECT_THAT((std::array{mode, low, top}), ElementsAre(0, 0, 0));
  // The frame can be processed in parts. The last argument is an offset in pixels: the second half
  // starts at 61 x 20 = 1220.
  for (const int half : {0, 1})
    QEF_Contrast_Process2(handle, w, h / 2, nullptr, mode, low, top, half * w * h / 2);
  EXPECT_TRUE(Matches(weighted, expected + 20 * ridges.mul(ridges), 1e-3));

  cv::Mat1b dst(size);
  QEF_Contrast_Sync3(handle, w, h, dst.data);
  // Fractions are cut off here as well.
  EXPECT_TRUE(Matches(dst, cv::min(weighted, 255) - 0.5, 0.5));
  // A new filter that gets the whole frame in one call must give the same bytes as the single
  // steps.
  EXPECT_TRUE(Matches(Filtered(host::ContrastEnhancement(), src), dst));

  // Planes of ones give landmarks of 1, below which the frame is dimmed and above which nothing
  // lies.
  edge = 1, mask = 1, weighted = 0.5;
  QEF_Contrast_Sync2(handle, w, h, nullptr, &mode, &low, &top);
  EXPECT_THAT((std::array{mode, low, top}), ElementsAre(1, 1, 1));
  QEF_Contrast_Process2(handle, w, h, nullptr, 1, 0, top, 0);
  // This is 0.8 x 0.5 = 0.4.
  EXPECT_NEAR(weighted(0), (0.5 * 0.6 + 0.5) * 0.5, 1e-6);
}

TEST(ContrastEnhancement, LevelZeroOnlyMakesThePlanesWhichSmallChangesKeep) {
  const EdgeFilter filter("RBlockEdgeEnhance", {}, -1);
  // No output is written at this level, but the frame still makes planes for 20000 pixels.
  EXPECT_EQ(Filtered(filter, cv::Mat1b(200, 100, 5))(0, 0), 77);
  const void* plane = QEF_Contrast_GetRawData(filter.handle.get(), 3);
  EXPECT_NE(plane, nullptr);
  // With 10240 pixels fewer the planes stay where they are, so pointers taken earlier still hold.
  QEF_Contrast_EnsureBuffer(filter.handle.get(), 20000 - 10240, 1);
  EXPECT_EQ(QEF_Contrast_GetRawData(filter.handle.get(), 3), plane);
  EXPECT_EQ(QEF_Contrast_GetRawData(filter.handle.get(), 4), nullptr);
}

TEST(EdgeFilters, BadInputIsLoggedOrRefused) {
  LogCapture log;
  // The trailing space makes this an unknown type.
  EXPECT_EQ(EdgeFilter("RFilterEdgeEnhance ", {}, 0).handle, nullptr);
  const EdgeFilter sharpening("RFilterEdgeEnhance", {}, 0);
  const EdgeFilter blocks("RContrastEnhance", {{"NeighbourhoodSize", "9"}}, 0);
  EXPECT_EQ(Filtered(sharpening, cv::Mat1b(4, 9, 5))(0, 0), 77);
  QEF_KEdge_FrameProcess(blocks.handle.get(), nullptr, nullptr, 9, 9, 9);
  EXPECT_THAT(
      log.TakeErrors(),
      ElementsAre(
          "KEdgeEnhanceAlgorithms: The BlockSize is zeros or larger than the height or width!!",
          "Cat_10: The InputImage or OutputImage is NULL !"));
  EXPECT_EQ(Filtered(blocks, cv::Mat1b(8, 9, 5))(0, 0), 77);
  EXPECT_TRUE(log.Refused("NeighbourhoodSize is 9"));

  QEF_Contrast_EnsureBuffer(blocks.handle.get(), 4, 4);
  EXPECT_TRUE(log.Refused("another type"));
  const EdgeFilter contrast = host::ContrastEnhancement();
  QEF_Contrast_EnsureBuffer(contrast.handle.get(), 4, 4);
  // Sixteen pixels from offset 1 would end at 17, one past the planes.
  QEF_Contrast_Process2(contrast.handle.get(), 4, 4, nullptr, 0, 0, 0, 1);
  EXPECT_TRUE(log.Refused("is 17"));
}

// Every real list of the three filters, read at creation: an entry that is not finite, at any
// level, gives no filter.
TEST(EdgeFilters, RefuseARealPresetThatIsNotFiniteAtCreation) {
  const std::pair<const char*, std::vector<const char*>> types[] = {
      {"RFilterEdgeEnhance", {"HighThresh", "OriginalWeight", "HighWeight", "LowWeight"}},
      {"RContrastEnhance",
       {"MeanThresh", "VarianceThresh", "CorrelationThresh", "MaxGrayscale", "TurnGrayscale",
        "HorizontalStretch"}},
      {"RBlockEdgeEnhance",
       {"MeanThresh", "VarianceThresh", "CorrelationThresh", "MaxGrayscale", "TurnGrayscale",
        "HorizontalStretch"}}};
  LogCapture log;
  for (const auto& [type, keys] : types) {
    for (const char* key : keys) {
      for (const std::string value : {"nan", "inf", "-inf"}) {
        const std::string culprit = std::string(key) + "[1] is " + value;
        // The bad entry is the second one while the filter is made at level 0, so it is refused
        // although that level does not use it.
        EXPECT_EQ(EdgeFilter(type, {{key, "0," + value}}, 0).handle, nullptr) << culprit;
        EXPECT_TRUE(log.Refused(culprit)) << type;
      }
    }
  }
}

}  // namespace
}  // namespace qef::test
