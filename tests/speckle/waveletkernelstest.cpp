/*
 * Tests the wavelet kernels against slow reference versions, direct formulas and small results
 * worked by hand. Most tests draw a random region, compute the expected plane first and then run
 * the kernel, because many kernels overwrite their input. Random input depends on the size alone,
 * so a test can draw the same values again instead of keeping a copy. Tests share constants but no
 * mutable state; within a test, tables and buffers are deliberately reused from one size to the
 * next. The Gaussian blur has several references, chosen by how wide the kernel is and whether
 * walking its taps is still affordable.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "speckle/wavelet/bandremoval.h"
#include "speckle/wavelet/edgebranch.h"
#include "speckle/wavelet/gaussianblur.h"
#include "speckle/wavelet/holefilling.h"
#include "speckle/wavelet/lifting.h"
#include "speckle/wavelet/stretch.h"
#include "tests/speckle/slowwavelet.h"

namespace qef::test {
namespace {

using namespace wavelet;

// Width by height, with even sides down to a single 2 x 2 block. The transform test's scratch
// takes its 32 rows and 96 columns from the tallest and widest entries, so keep the two in step.
const cv::Size kRegions[] = {{2, 2}, {6, 4}, {32, 2}, {64, 32}, {96, 10}};

// A part of a wider plane, as the regions of the coarser levels are.
cv::Mat1s RandomRegion(cv::Size size, int lowest = 0, int highest = kFixedWhite) {
  cv::Mat1s region(size);
  // Seeding with the area makes the content repeatable: two calls with the same size and range
  // give equal planes, which later tests rely on. The upper bound of a uniform fill is exclusive,
  // hence the + 1.
  cv::RNG(size.area()).fill(region, cv::RNG::UNIFORM, lowest, highest + 1);
  return WithRowGaps(region, 5);
}

TEST(WaveletKernels, TransformIsExactAndRestoresAnyRegion) {
  cv::Mat1s scratch(32, 96);
  for (const cv::Size size : kRegions) {
    const cv::Mat1s original = RandomRegion(size, -32768, 32767);
    // The transform works in place, and a const cv::Mat protects its header, not its pixels. The
    // region therefore has to be a copy, or the original would change along with it.
    const cv::Mat1s region = WithRowGaps(original, 3);
    ForwardTransform(region, scratch);
    EXPECT_TRUE(Matches(region, slow::Forward(original))) << size;
    InverseTransform(region, scratch);
    EXPECT_TRUE(Matches(region, original)) << size;
  }
}

TEST(WaveletKernels, TablesHoldTheInfluenceFunctions) {
  InfluenceTable table;
  // An entry is weight x influence x 8192 + 4095, found at difference + 2048. Noise 10 clips at 4
  // x 10 = 40, so a difference of 100 gives 40 x 8192 + 4095 = 331775, while 10 is below the clip
  // and gives 86015.
  Tabulate({Influence::Form::kClip, 10, 1}, table);
  EXPECT_EQ(table[2048 + 100], 331775);
  EXPECT_EQ(table[2048 + 10], 86015);
  EXPECT_EQ(table[2048], 4095);
  Tabulate({Influence::Form::kGaussian, 10, 0.5f}, table);
  // The difference -40 lies exactly one t from zero, where the Gaussian factor is e^-0.5.
  EXPECT_NEAR(table[2048 - 40], 0.5 * std::exp(-0.5) * 8192 * -40 + 4095, 1);
}

// The diffusion adds eight entries in int32: at the largest weight, of either sign, eight of the
// table's largest still fit, and 1% more overflows. In the clip form the largest influence is the
// clipping level t = 4 x noise, or 2048 once t passes the table; a Gaussian's is t / e^0.5.
TEST(WaveletKernels, TheLargestWeightKeepsTheDiffusionsSumsWithinInt32) {
  struct Case {
    Influence::Form form;
    float noise;
    double largest;
  };
  // The offset 4095 is part of each of the eight entries, so it comes off before dividing by the
  // influence. For noise 32 in the clip form, about 268431361 / (8192 x 128) gives a largest
  // weight of roughly 255.996.
  const double kEighth = std::numeric_limits<std::int32_t>::max() / 8.0 - 4095;  // per 8192
  const Case cases[] = {{Influence::Form::kClip, 32, kEighth / (8192 * 128.0)},
                        {Influence::Form::kClip, 1.5f, kEighth / (8192 * 6.0)},
                        {Influence::Form::kClip, 1e6f, kEighth / (8192 * 2048.0)},
                        {Influence::Form::kGaussian, 32, kEighth / (8192 * 128 * std::exp(-0.5))}};
  InfluenceTable table;
  for (const Case& at : cases) {
    const double limit = LargestWeight(at.form, at.noise);
    EXPECT_NEAR(limit, at.largest, 1e-5 * at.largest) << at.noise;
    for (const double weight : {limit, -limit}) {
      // Returns eight times the table entry furthest from zero. Both ends are needed, since a
      // negative weight swaps which side of the table is large and the offset shifts both ends
      // upwards.
      const auto extreme = [&](double scale) {
        Tabulate({at.form, at.noise, static_cast<float>(weight * scale)}, table);
        const auto [lowest, highest] = std::ranges::minmax(table);
        return 8.0 * std::max(-static_cast<double>(lowest), static_cast<double>(highest));
      };
      EXPECT_LE(extreme(1), std::numeric_limits<std::int32_t>::max()) << at.noise << " " << weight;
      EXPECT_GT(extreme(1.01), std::numeric_limits<std::int32_t>::max()) << at.noise;
    }
  }
}

TEST(WaveletKernels, DiffusionIsExactAlsoBeyondItsTable) {
  InfluenceTable table;
  cv::Mat1s ring;
  // Values up to 1020 keep differences inside the table's reach of 2048. Values up to 9000 go past
  // it, and noise 1000 puts the clipping level at 4000, also outside.
  for (const auto& [noise, highest] : {std::pair{20, 1020}, {1000, 9000}}) {
    Tabulate({Influence::Form::kClip, static_cast<float>(noise), 0.9f}, table);
    for (const cv::Size size : kRegions) {
      const cv::Mat1s region = RandomRegion(size, 0, highest);
      const cv::Mat1s coarse = slow::Diffuse(region, table);
      Diffuse(region, table, ring);
      EXPECT_TRUE(Matches(region, coarse)) << size;
      // This continues from the region just diffused, so its reference starts from the coarse
      // result and not from the random input. The reference takes the clipping level, 4 x noise,
      // where the kernel takes the noise itself.
      DiffuseFinestLevel(region, table, noise, ring);
      EXPECT_TRUE(Matches(region, slow::Diffuse(coarse, table, 4 * noise))) << size;
    }
  }
}

TEST(WaveletKernels, SharpeningIsExact) {
  const std::pair<float, SharpeningRules> cases[] = {{0.5f, {1, false, 20, 255}},
                                                     {2.3f, {9, true, 400, 100}},
                                                     {40, {0, false, 3, 255}},
                                                     {1, {30, false, 0, 300}}};
  SharpeningBuffers buffers;
  for (const auto& [gain, rules] : cases) {
    for (const cv::Size size : kRegions) {
      for (const int highest : {6, 1100}) {  // small values tie often
        const cv::Mat1s region = RandomRegion(size, -2, highest);
        const cv::Mat1s expected = slow::Sharpen(region, gain, rules);
        Sharpen(region, gain, rules, buffers);
        EXPECT_TRUE(Matches(region, expected)) << size << " gain " << gain;
      }
    }
  }
  // A region 4096 wide is expected to come back unchanged; the second draw has the same seed and
  // so supplies the untouched values.
  const cv::Mat1s tooWide = RandomRegion({4096, 2});
  Sharpen(tooWide, 1, {}, buffers);
  EXPECT_TRUE(Matches(tooWide, RandomRegion({4096, 2})));
}

TEST(WaveletKernels, HolesAreFilledByFourOrEightNeighbours) {
  // Returns the centre of a 3 x 3 image; the border pixels of the result are not looked at.
  const auto filled = [](std::initializer_list<uchar> greys, bool byFour) {
    cv::Mat1b dst(3, 3);
    FillHoles(cv::Mat1b({3, 3}, greys), {10, byFour}, dst);
    return dst(1, 1);
  };
  // A neighbour must be brighter than the centre by more than 10: the 30 below a centre of 20
  // prevents filling, 41 allows it. The dark corners do not count when filling by four.
  EXPECT_EQ(filled({0, 40, 0, 40, 20, 40, 0, 30, 0}, true), 20);
  EXPECT_EQ(filled({0, 40, 0, 40, 20, 40, 0, 41, 0}, true), 40);
  // Here 56 equals the mean of the side neighbours 60, 50, 54 and 60; the corners of 90 do not
  // enter it. One corner at just 10 above the centre still lets it be filled, with 40, but two
  // leave it at 10.
  EXPECT_EQ(filled({90, 60, 90, 50, 10, 54, 90, 60, 90}, false), 56);
  EXPECT_EQ(filled({20, 60, 90, 50, 10, 54, 90, 60, 90}, false), 40);
  EXPECT_EQ(filled({20, 60, 20, 50, 10, 54, 90, 60, 90}, false), 10);
}

TEST(WaveletKernels, BandsAreLevelledByDepthZone) {
  BandRules rules{true, 1, 2, {2, 4, 6}, false, {0.5f, 0.75f, 1}, {}, false, 1.75f};
  // Captures the rules by reference, so the changes made between calls take effect. Each call
  // levels a fresh image of 200 with one dark row of 50, and samples that row in four columns plus
  // one pixel of the row below.
  const auto levelled = [&](std::optional<int> stripStart) {
    cv::Mat1b image(5, 8, 200);
    image.row(2) = 50;
    RemoveBands(image, rules, stripStart);
    return std::vector<int>{image(2, 1), image(2, 2), image(2, 4), image(2, 7), image(3, 0)};
  };
  using testing::ElementsAre;
  rules.QuZaoZuiDaQuanZhong = 2;
  // The surroundings are 200 / 50 = 4 times as bright as the row. A zone weight of 0.5 gives 0.5 +
  // 0.5 x 4 = 2.5, capped at 2; 0.75 gives 0.75 + 0.25 x 4 = 1.75, and 87.5 ends as 87.
  EXPECT_THAT(levelled(std::nullopt), ElementsAre(100, 87, 50, 50, 200));  // 2.5 capped, 1.75, 1
  // A strip start of 2 brings the deeper zones two columns nearer: column 1 now gets the factor
  // 1.75 and column 2 the factor 1.
  EXPECT_THAT(levelled(2), ElementsAre(87, 50, 50, 50, 200));

  rules.DoMaxJiShuWtSoftQuZao = true;
  rules.QuZaoQuanZhong = {{{0.125f, 0, 0.75f, 0, 0.125f}, {0, 1, 0, 0, 0}, {0, 0, 0.5f, 0, 0}}};
  EXPECT_THAT(levelled(2), ElementsAre(87, 100, 50, 50, 200));
  rules.ZDoMaxJiShuWtSoftQuZao = true;
  // These match the kernels applied down the column: 0.125 x 200 + 0.75 x 50 + 0.125 x 200 = 87.5,
  // then the 200 of the row above, then 0.5 x 50 = 25. With the previous flag alone, column 2
  // stopped at twice its value and column 4 did not fall below its own.
  EXPECT_THAT(levelled(2), ElementsAre(87, 200, 25, 50, 200));

  rules.WtBufferOffset = 0;
  EXPECT_THAT(levelled(2), ElementsAre(50, 50, 50, 50, 200));
}

cv::Mat1d Filtered(const cv::Mat1d& plane, const cv::Mat1d& kernel) {
  cv::Mat1d result;
  cv::filter2D(plane, result, -1, kernel, {-1, -1}, 0, cv::BORDER_REPLICATE);
  return result;
}

TEST(WaveletKernels, EdgeBranchFollowsItsFormulas) {
  const cv::Size size(24, 16);
  const cv::Mat1d values = RandomRegion(size);
  const cv::Mat1d sobel({3, 3}, {-1, 0, 1, -2, 0, 2, -1, 0, 1});
  cv::Mat1d gradient;
  cv::magnitude(Filtered(values, sobel / 8), Filtered(values, sobel.t() / 8), gradient);
  // The gradient magnitude is averaged over a pixel and its four side neighbours; the first two
  // checks below both build on this smoothed plane.
  gradient = Filtered(gradient, cv::Mat1d({3, 3}, {0, 0.2, 0, 0.2, 0.2, 0.2, 0, 0.2, 0}));
  WaveletWorkPlanes work;
  work.Reserve({64, 32});

  cv::Mat1s region = RandomRegion(size);
  SuppressGradients(region, {0.5f, 10, true}, work);
  const cv::Mat1d slope = 0.5 * gradient;
  // The knee sits at about 4 x 10: a slope of 40.001 gives a knee value of 1, so half of it, about
  // 20, is subtracted. Small slopes are hardly touched, large ones are removed almost entirely.
  // The tolerance of 0.51 covers rounding to whole values.
  const cv::Mat1d knees = slope.mul(slope) / (40.001 * 40.001);
  EXPECT_TRUE(Matches(cv::Mat1d(region), values - slope.mul(knees / (knees + 1)), 0.51));

  region = RandomRegion(size);
  DiffuseInversely(region, {0.3f, -2, 2}, work);
  // A Laplacian whose neighbours lie two pixels away. Its effect is scaled by the squared gradient
  // relative to the plane's largest, so the strongest edge gets the full 0.3.
  cv::Mat1d laplacian = cv::Mat1d::zeros(5, 5);
  laplacian(0, 2) = laplacian(4, 2) = laplacian(2, 0) = laplacian(2, 4) = 1;
  laplacian(2, 2) = -4;
  const cv::Mat1d unit = gradient / cv::norm(gradient, cv::NORM_INF);
  EXPECT_TRUE(Matches(cv::Mat1d(region),
                      values - 0.3 * Filtered(values, laplacian).mul(unit.mul(unit)), 0.51));

  region = RandomRegion(size);
  const cv::Mat1s detail(size);
  Presmooth(region, {0.6f, 1.5f, 0.5f, 2}, 50, detail, work);
  const auto blurred = [&](int taps, double sigma) {
    return Filtered(values,
                    cv::getGaussianKernel(taps, sigma) * cv::getGaussianKernel(taps, sigma).t());
  };
  const cv::Mat difference =
      0.5 * (values - blurred(9, 1.5)) + 2 * (blurred(3, 0.6) - blurred(9, 1.5));
  EXPECT_TRUE(Matches(cv::Mat1d(region), blurred(3, 0.6), 0.51));
  // The detail plane is limited to 4 x 50 = 200 on either side of zero.
  EXPECT_TRUE(Matches(cv::Mat1d(detail), cv::min(cv::max(difference, -200), 200), 1.01));
}

// Planes from a single pixel up, odd sizes among them, with gaps after their rows.
const cv::Size kBlurPlanes[] = {{1, 1}, {1, 2}, {3, 1}, {2, 2}, {2, 3}, {3, 3}, {7, 9}, {33, 17}};

cv::Mat1f RandomPlane(cv::Size size) { return WithRowGaps(cv::Mat1f(RandomRegion(size)), 2); }

cv::Mat1f Folded(const cv::Mat1f& plane, float sigma) {
  const cv::Mat1f blurred = WithRowGaps(cv::Mat1f(plane.size()), 3);
  FoldedGaussianBlur(plane, sigma, blurred);
  return blurred;
}

// OpenCV's blur of a copy whose border reaches as far as the kernel.
cv::Mat1f BlurOfReplicatedCopy(const cv::Mat1f& plane, float sigma) {
  // Forces an odd tap count: sigma 2.6 gives 15, sigma 40 gives 240 and so 241. Sigma 0.3 gives a
  // single tap, which leaves the plane as it is.
  const int taps = static_cast<int>(6 * sigma) | 1;
  const int radius = taps / 2;
  cv::Mat1f padded;
  cv::Mat1f blurred;
  cv::copyMakeBorder(plane, padded, radius, radius, radius, radius,
                     cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
  cv::GaussianBlur(padded, blurred, {taps, taps}, sigma, sigma);
  return blurred(cv::Rect(radius, radius, plane.cols, plane.rows));
}

TEST(WaveletKernels, FoldedBlurIsTheBlurOfAReplicatedCopy) {
  for (const cv::Size size : kBlurPlanes) {
    const cv::Mat1f plane = RandomPlane(size);
    for (const float sigma : {0.3f, 1.0f, 2.6f, 9.7f, 40.0f}) {
      EXPECT_TRUE(Matches(Folded(plane, sigma), BlurOfReplicatedCopy(plane, sigma), 1e-3))
          << size << " at " << sigma;
    }
  }
}

// Each pixel's share in each blurred pixel of a line, walked tap by tap.
cv::Mat1d WalkedShares(int length, double sigma) {
  const int radius = static_cast<int>(6 * sigma) / 2;
  std::vector<double> taps;
  for (int offset = -radius; offset <= radius; ++offset) {
    // Dividing before the second multiplication keeps this in double. At sigma 30000 the offset
    // reaches 90000, whose square would overflow an int.
    taps.push_back(std::exp(-offset * (offset / (2 * sigma * sigma))));
  }
  const double total = std::accumulate(taps.begin(), taps.end(), 0.0);
  cv::Mat1d shares = cv::Mat1d::zeros(length, length);
  for (int to = 0; to < length; ++to) {
    for (int offset = -radius; offset <= radius; ++offset) {
      // Taps that fall outside the line are added to its end pixel, which is what a replicated
      // border amounts to. Each row of shares therefore sums to 1.
      shares(to, std::clamp(to + offset, 0, length - 1)) += taps[offset + radius] / total;
    }
  }
  return shares;
}

// Kernels of 180,000 taps and far more, walked where that is affordable; the widest blur the
// four corners alike.
TEST(WaveletKernels, FoldedBlurOfAnyWidthWalksNoTap) {
  for (const cv::Size size : kBlurPlanes) {
    const cv::Mat1f plane = RandomPlane(size);
    const cv::Mat1d values(plane);
    // The left product blurs down the columns, the transposed right one along the rows.
    const cv::Mat1d walked =
        WalkedShares(size.height, 3e4) * values * WalkedShares(size.width, 3e4).t();
    EXPECT_TRUE(Matches(Folded(plane, 3e4f), walked, 1e-3)) << size;

    // With a very wide kernel nearly all weight falls beyond the ends, half on either side, so a
    // line tends to the mean of its two end pixels and the plane to the mean of its corners. In
    // planes one pixel wide or high, corners coincide and the mean still holds.
    const double corners = (values(0, 0) + values(0, size.width - 1) + values(size.height - 1, 0) +
                            values(size.height - 1, size.width - 1)) /
                           4;
    for (const float sigma : {1e7f, 1e30f, std::numeric_limits<float>::max()}) {
      EXPECT_TRUE(Matches(Folded(plane, sigma), cv::Mat1d(size, corners), 1e-3))
          << size << " at " << sigma;
    }
  }
}

// Planes whose lines are long enough for the frequency domain: lines alone, thin planes both ways,
// and planes of more lines than one turn of the transform takes; the widest blur the four corners
// alike.
TEST(WaveletKernels, FoldedBlurOfLongLinesIsTheReplicatedGaussian) {
  const std::pair<cv::Size, float> cases[] = {{{1, 301}, 17},   {{1, 301}, 2000}, {{301, 1}, 17},
                                              {{301, 1}, 2000}, {{2, 257}, 60},   {{257, 2}, 60},
                                              {{3, 190}, 17},   {{190, 3}, 2000}, {{67, 75}, 17},
                                              {{67, 75}, 40},   {{1030, 260}, 17}};
  for (const auto& [size, sigma] : cases) {
    const cv::Mat1f plane = RandomPlane(size);
    EXPECT_TRUE(
        Matches(Folded(plane, sigma), slow::ReplicatedGaussian(cv::Mat1d(plane), sigma), 1e-3))
        << size << " at " << sigma;
    const double corners = (plane(0, 0) + plane(0, size.width - 1) + plane(size.height - 1, 0) +
                            plane(size.height - 1, size.width - 1)) /
                           4.0;
    EXPECT_TRUE(Matches(Folded(plane, 1e30f), cv::Mat1d(size, corners), 1e-3)) << size;
  }
}

TEST(WaveletKernels, BlackLevelIsTheBestMatchButForTheLastTwoTried) {
  // A perfect match at 7 ends the search at 8; one at 19 is the last level there is.
  const cv::Mat1b image = RandomFrame({200, 200}, 1, 40, 70);
  // A lift of 7 is found as 6 because levels 7 and 8 were the last two tried, and 19 as 17 for the
  // same reason. Lifts 0 and 1 are expected back unchanged.
  for (const auto& [lift, found] : {std::pair{0, 0}, {1, 1}, {7, 6}, {19, 17}}) {
    const cv::Mat1b reference = image.clone();
    Stretch(reference, lift, 20);
    EXPECT_EQ(FindBlackLevel(image, SampleHistogram(reference), 20), found);
  }
  const cv::Mat1b greys({1, 4}, {3, 10, 110, 210});
  Stretch(greys, 10, 55);
  // Greys at or below the black level 10 become 1, not 0. The grey 210 reaches 255, and 110,
  // halfway between, lands on 128, the middle of 1 to 255.
  EXPECT_TRUE(Matches(greys, cv::Mat1b({1, 4}, {1, 1, 128, 255})));
}

}  // namespace
}  // namespace qef::test
