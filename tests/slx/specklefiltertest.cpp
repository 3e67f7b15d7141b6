/*
 * Rebuilds the speckle filter's image for a two-level pyramid from short float formulas and
 * compares it with what the filter returns under chosen settings. FromNeighbours gives Slope and
 * Bend their view of a pixel, SmoothedSlope and Enhanced are made of those two, and Filtered runs
 * the real filter on one shared random image. Further tests ask which iteration counts matter, how
 * much work is admitted before a refusal, and what the diffusion schedules hold.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "phantoms/host.h"
#include "phantoms/measures.h"
#include "slx/specklefilter/filterwork.h"
#include "slx/specklefilter/slxspecklefilter.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

using namespace slx;
using testing::Each;
using testing::ElementsAre;
using testing::FloatEq;

constexpr char kSection[] = "SLXKSpeckelParamden";
// The odd width matters: the half level is 19 wide, and doubling that would give 38, not 37.
const cv::Mat1f kImage = RandomFrame({37, 26}, 1);

cv::Mat1f Blurred(const cv::Mat1f& image, int size, double sigma, int border) {
  cv::Mat1f blurred;
  cv::GaussianBlur(image, blurred, {size, size}, sigma, sigma, border);
  return blurred;
}

template <typename Formula>
cv::Mat1f FromNeighbours(const cv::Mat1f& image, Formula formula) {
  cv::Mat1f out(image.size());
  for (int y = 0; y < image.rows; ++y) {
    for (int x = 0; x < image.cols; ++x) {
      out(y, x) = formula([&](int dx, int dy) { return Replicated(image, x + dx, y + dy); });
    }
  }
  return out;
}

// The division by 8 makes a ramp of one grey per pixel have a slope of 1: (2 + 4 + 2) / 8.
cv::Mat1f Slope(const cv::Mat1f& image) {
  return FromNeighbours(image, [](auto at) {
    return std::hypot(
               at(1, -1) + 2 * at(1, 0) + at(1, 1) - at(-1, -1) - 2 * at(-1, 0) - at(-1, 1),
               at(-1, 1) + 2 * at(0, 1) + at(1, 1) - at(-1, -1) - 2 * at(0, -1) - at(1, -1)) /
           8;
  });
}

cv::Mat1f Bend(const cv::Mat1f& image, int d) {
  return FromNeighbours(
      image, [=](auto at) { return at(d, 0) + at(-d, 0) + at(0, d) + at(0, -d) - 4 * at(0, 0); });
}

cv::Mat1f SmoothedSlope(const cv::Mat1f& image, int passes) {
  cv::Mat1f slope = Slope(image);
  for (int pass = 0; pass < passes; ++pass) slope += 0.04 * Bend(slope, 1);
  return slope;
}

cv::Mat1f Enhanced(const cv::Mat1f& image) {
  const cv::Mat1f slope = SmoothedSlope(image, 5);
  cv::Mat1f weight;
  cv::pow(cv::min(slope / (0.6 * cv::norm(slope, cv::NORM_INF)), 1), 0.45, weight);
  cv::Mat1f out = image.clone();
  // Only dips are deepened: a positive Bend of 20 at full weight takes off 2, a negative one
  // nothing. The pass at distance 2 starts from the result of the one at 4, so their order counts.
  for (const int distance : {4, 2}) out -= cv::max(0.1 * weight.mul(Bend(out, distance)), 0);
  return out;
}

cv::Mat1d Filtered(host::Presets::Entries entries) {
  const host::Presets presets(kSection, entries);
  return SLXSpeckleFilter(presets, "den").Filter(kImage);
}

TEST(SlxSpeckleFilter, TwoLevelsFollowTheFormulas) {
  cv::Mat1f full;
  cv::normalize(kImage, full, 0, 255, cv::NORM_MINMAX);
  cv::Mat1f half;
  cv::pyrDown(Blurred(full, 7, 1, cv::BORDER_DEFAULT), half);
  // The parameter shares its pixels with the caller's image, but resizing to another size gives it
  // a new buffer, so half is intact when it is used again for the base.
  const auto expanded = [&](cv::Mat1f level) {
    cv::resize(level, level, full.size());
    return Blurred(level, 7, 1, cv::BORDER_DEFAULT);
  };
  const cv::Mat1f detail = full - expanded(half);
  const cv::Mat1f base = Enhanced(expanded(Enhanced(half)));
  // Sharpening comes last and its weights sum to 1, so flat areas keep their grey. The first 9 of
  // either pair appears in no expected image: reading the wrong entry would fail.
  const auto expect = [](const char* defactor, const char* gradK1, const cv::Mat1f& image) {
    const cv::Mat1f sharpened = 1.3 * image - 0.3 * Blurred(image, 11, 2, cv::BORDER_REPLICATE);
    EXPECT_TRUE(Matches(Filtered({{"SLXLevels", "2"}, {"defactor", defactor}, {"gradK1", gradK1}}),
                        cv::Mat1d(sharpened), 0.01))
        << defactor << " " << gradK1;
  };

  expect("9,0.5", "9,-1", base + 0.5 * detail);
  double lowest = 0;
  double highest = 0;
  cv::minMaxIdx(detail, &lowest, &highest);
  expect("9,2", "9,0.00005", base + cv::max(cv::min(2 * detail, highest), lowest));

  const cv::Mat1f whole = base + detail;
  const cv::Mat1f wide = Blurred(whole, 15, 2.5, cv::BORDER_REPLICATE);
  const cv::Mat1f noise = (whole - wide) * 0.96 / std::sqrt(2) +
                          (Blurred(whole, 15, 1.5, cv::BORDER_REPLICATE) - wide) * 2.5;
  expect("9,0", "9,0", base + cv::max(cv::min(noise, 100), -100).mul(1 - 0.3 * Slope(base)));

  const cv::Mat1f squared = Slope(whole).mul(Slope(whole));
  // A slope of 10 is halved to 5 and takes off 12.5; a slope of 1 takes off about 0.025.
  expect("9,1", "9,2.5", whole - 2.5 * Slope(whole).mul(squared / (squared + 100)));
  const cv::Mat1f once = whole - SmoothedSlope(whole, 1);
  expect("9,1", "9,-3", once - SmoothedSlope(once, 1));
}

TEST(SlxSpeckleFilter, DiffusesTheMiddleLevelsByTheLastSchedules) {
  const auto with = [](const char* iterations) { return Filtered({{"Iter", iterations}}); };
  const cv::Mat1d usual = Filtered({});
  EXPECT_TRUE(Matches(with("0,1,5,4"), usual));
  EXPECT_FALSE(Matches(with("7,6,0,4"), usual, 0.1));
  EXPECT_FALSE(Matches(with("7,6,5,0"), usual, 0.1));
  // A schedule of one step has no interval to divide by, and the image must still be finite.
  EXPECT_TRUE(cv::checkRange(with("1,1,1,1")));
  // With nothing to change it, the pyramid gives its input back.
  cv::Mat1d stretched;
  cv::normalize(cv::Mat1d(kImage), stretched, 0, 255, cv::NORM_MINMAX);
  EXPECT_TRUE(
      Matches(Filtered({{"Iter", "0,0,0,0"}, {"k_cfd", "0"}, {"backward", "0"}, {"amount", "0"}}),
              stretched, 1e-3));
}

// The pyramid's kernel has a sigma of 1 whatever its size, and its taps beyond 14 pixels are 0 as
// floats: a kernel of 6001 gives the image of one of 29.
TEST(SlxSpeckleFilter, AWiderPyramidKernelGivesTheSameImage) {
  // A tap at 15 pixels would be about e to the -112.5, or 1e-49, under the smallest float, so the
  // images must agree to the last bit.
  EXPECT_EQ(cv::norm(Filtered({{"Lapsigs", "1000"}}), Filtered({{"Lapsigs", "4.8"}}), cv::NORM_INF),
            0);
}

// At the defaults, the hosts' map of 3000 x 2400 and the largest that a map call admits are
// filtered within the bound; with many more smoothing passes, or far more diffusion, they are not.
TEST(SlxSpeckleFilter, TheWorkBoundAdmitsTheDefaultsOnTheLargestMaps) {
  const auto admits = [](host::Presets::Entries entries, cv::Size map) {
    const host::Presets presets(kSection, entries);
    try {
      SLXSpeckleFilter(presets, "den").CheckWork(map);
      return true;
    } catch (const Refusal&) {
      return false;
    }
  };
  for (const cv::Size map : {cv::Size(3000, 2400), cv::Size(3162, 2529)}) {
    EXPECT_TRUE(admits({}, map)) << map;
    EXPECT_FALSE(admits({{"Iter", "7,6,50,4"}}, map)) << map;
    EXPECT_FALSE(admits({{"forward", "100"}}, map)) << map;
  }
  // About a tenth of the pixels: both heavy settings pass together, so the bound is on total work,
  // not on a setting.
  EXPECT_TRUE(admits({{"Iter", "7,6,50,4"}, {"forward", "100"}}, {1000, 800}));
}

// A plan that is not a number is refused as one too large would be.
TEST(SlxSpeckleFilter, TheWorkBoundRefusesAPlanThatIsNotANumber) {
  const host::Presets presets(kSection, {{"Smooth1", "1,nan"}});
  const TovrandResReference source(presets);
  const SpecklePresets read = ReadSpecklePresets(source, kSection);
  const auto schedules =
      DiffusionSchedules(ReadDiffusionPresets(source, kSection, read.levels), 0.2f);
  // A NaN compares false with any limit, so a plain test for too much would let it through. First
  // make sure that the plan really is one.
  ASSERT_TRUE(std::isnan(PlannedWork(read, schedules, {64, 48}).Total()));
  EXPECT_THROW(CheckFilterWork(kSection, read, schedules, {64, 48}), Refusal);
}

TEST(SlxSpeckleFilter, SchedulesRunFromTheFirstValueToTheLast) {
  const host::Presets presets(kSection, {{"Iter", "1,4"}, {"step", "0.8,0.4"}, {"alpha", "0.9,0"}});
  const auto schedules =
      DiffusionSchedules(ReadDiffusionPresets(TovrandResReference(presets), kSection, 2), 0.6f);
  EXPECT_THAT(schedules[0].timeStep, ElementsAre(0.8f));
  // Four steps cover 0.8 to 0.4 in three equal drops of 0.1333; a lone step keeps the first value.
  EXPECT_THAT(schedules[1].timeStep,
              ElementsAre(0.8f, FloatEq(0.6666667f), FloatEq(0.5333333f), FloatEq(0.4f)));
  EXPECT_THAT(schedules[1].alphaC, Each(0.9f));
  EXPECT_THAT(schedules[1].diffusionParam, Each(0.6f));
}

}  // namespace
}  // namespace qef::test
