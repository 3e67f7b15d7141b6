/*
 * Runs the diffusion, Gaussian and contrast filters on small made-up images held in float
 * matrices. Diffusion is judged by statistics, as its exact pixels are not fixed here: spread
 * along a line, spill beside it and range of values. The other two are compared pixel by pixel,
 * with OpenCV's own blur or with values worked out by hand.
 */
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "fexmor/imagefilters.h"
#include "phantoms/measures.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

// The filter overwrites the buffer it is given, so it works on a clone and the caller's image
// stays intact for comparison. The first map is handed back on request; the second is dropped.
cv::Mat1f Diffused(const cv::Mat1f& image, fex::PDEParams params, cv::Mat1f* slope = nullptr) {
  cv::Mat1f data = image.clone();
  cv::Mat1f map1(image.size());
  cv::Mat1f map2(image.size());
  EXPECT_TRUE(fex::diffusionFilter4SLX(data[0], data.cols, data.rows, map1[0], map2[0], &params));
  if (slope != nullptr) *slope = map1;
  return data;
}

TEST(FexDiffusion, SmoothsAlongAVesselAndNotAcrossIt) {
  for (const int slant : {-1, 0, 1}) {
    cv::Mat1b vessel(48, 48, uchar{0});
    // Slant 1 runs from the top left corner to the bottom right, 0 along row 24, and -1 from the
    // bottom left up. The end at 48 lies just outside and is clipped.
    cv::line(vessel, {0, 24 - 24 * slant}, {48, 24 + 24 * slant}, 255, 3);
    cv::Mat1f image(vessel.size(), 0.0f);
    cv::Mat1f(RandomFrame(vessel.size(), 1, 160, 240)).copyTo(image, vessel);
    const cv::Mat1f smoothed = Diffused(image, fex::PDEParams(7));

    cv::Mat1f before;
    cv::Mat1f after;
    // Follows the centre line from column 10 to 38, keeping clear of the image's borders.
    for (int i = -14; i <= 14; ++i) {
      before.push_back(image(24 + slant * i, 24 + i));
      after.push_back(smoothed(24 + slant * i, 24 + i));
    }
    EXPECT_LT(phantom::StandardDeviation(after), phantom::StandardDeviation(before) / 2) << slant;
    EXPECT_NEAR(phantom::Mean(after), 200, 12) << slant;

    // A round blur of like reach spills several times as much.
    cv::Mat1f round;
    cv::GaussianBlur(image, round, {}, 1.5);
    // The background was zero before filtering, so whatever mean it has now has leaked out of the
    // line.
    EXPECT_LT(cv::mean(smoothed, ~vessel)[0], cv::mean(round, ~vessel)[0] / 3) << slant;
  }
}

TEST(FexDiffusion, StaysWithinTheInputsRangeAndMeasuresAStrongEdgeAs60) {
  const cv::Mat1f noise = RandomFrame({31, 17}, 2, 50, 200);
  // checkRange includes the lower bound but excludes the upper, so a pixel of exactly 200 would
  // fail.
  EXPECT_TRUE(cv::checkRange(Diffused(noise, fex::PDEParams(200)), true, nullptr, 50, 200));

  cv::Mat1f step(16, 16, 0.0f);
  step.colRange(8, 16) = 190;
  cv::Mat1f slope;
  Diffused(step, {}, &slope);
  EXPECT_NEAR(slope(8, 8), 60, 2);
  EXPECT_NEAR(slope(8, 1), 0, 0.01);
}

// Kernels wider than the image fold their outer taps onto its edge pixels.
TEST(FexFilters, GaussianMatchesOpenCvAndContrastSpreadsAroundTheMean) {
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 9), cv::Size(37, 20)}) {
    for (const auto& [kernelSize, sigma] : {std::pair(11, 2.0f), {201, 40.0f}}) {
      cv::Mat1f image = RandomFrame(size, 3);
      cv::Mat1f expected;
      // Must come first, because the filter under test then writes its result over image.
      cv::GaussianBlur(image, expected, {kernelSize, kernelSize}, sigma, sigma,
                       cv::BORDER_REPLICATE);
      fex::gaussianFilter_ipp(image[0], image[0], 4, {size.width, size.height}, size.width, sigma,
                              kernelSize);
      EXPECT_TRUE(Matches(image, expected, 1e-3)) << size << " " << kernelSize;
    }
  }
  cv::Mat1f line({1, 4}, {10, 90, 110, 190});
  // The mean is 100 and 50 stretches distances from it by half: 90 becomes 85, 190 becomes 235,
  // and 10 would become -35 but is cut to 0.
  fex::enContrast(line[0], line[0], {4, 1}, 4, 50);
  EXPECT_TRUE(Matches(line, cv::Mat1f({1, 4}, {0, 85, 115, 235})));
}

}  // namespace
}  // namespace qef::test
