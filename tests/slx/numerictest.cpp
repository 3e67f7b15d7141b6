/*
 * Holds resizing, quantiles and vesselness to hand-worked numbers and to slow reference versions
 * written straight from the formulas. Resampling builds one matrix per axis, and the expected
 * resized image is the source multiplied by both. SlowCurvature blurs and then differentiates with
 * AlongY; SlowVesselness turns its result into a response and keeps the maximum over the scales.
 * The references share no state and use plain loops.
 */
#include <cmath>
#include <initializer_list>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "slx/numeric/quantile.h"
#include "slx/numeric/resizebicubic.h"
#include "slx/numeric/vesselness.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

using namespace slx;

// The matrix that resamples a column of `from` values to `to`.
cv::Mat1d Resampling(int from, int to) {
  // From 9 to 3 this is 1/3, which stretches the kernel's reach of 2 to 6 source samples.
  const double shrink = std::min(1.0, 1.0 * to / from);
  cv::Mat1d matrix(to, from, 0.0);
  for (int k = 0; k < to; ++k) {
    for (int i = -4 * from; i < 5 * from; ++i) {
      const double a = shrink * std::abs((k + 0.5) * from / to - 0.5 - i);
      const double weight =
          a <= 1 ? (1.5 * a - 2.5) * a * a + 1 : -0.5 * (a - 1) * (a - 2) * (a - 2);
      // Samples beyond the ends fold back, so several can add to one column. From 4 to 8, row 0 is
      // centred on -0.25 and sample -2 folds onto 1: its -0.0234375 and sample 1's own -0.0703125
      // make the -0.09375 expected below.
      if (a < 2) matrix(k, cv::borderInterpolate(i, from, cv::BORDER_REFLECT)) += weight;
    }
    matrix.row(k) /= cv::sum(matrix.row(k))[0];
  }
  return matrix;
}

TEST(SlxResize, GivesKnownValues) {
  EXPECT_TRUE(Matches(resizeBicubic(cv::Mat1d({1, 4}, {0, 1, 2, 3}), {8, 1}),
                      cv::Mat1d({1, 8}, {-0.09375, 0.1796875, 0.7265625, 1.25, 1.75, 2.2734375,
                                         2.8203125, 3.09375})));
  EXPECT_TRUE(Matches(resizeBicubic(cv::Mat1d({1, 8}, {0, 1, 2, 3, 4, 5, 6, 7}), {4, 1}),
                      cv::Mat1d({1, 4}, {0.44921875, 2.48828125, 4.51171875, 6.55078125})));
  const cv::Mat1d withGap({2, 2}, {1, NAN, 3, 4});
  EXPECT_TRUE(Matches(resizeBicubic(withGap, {2, 2}), withGap));
}

// At a third of the size, the kernel is 0 at the centres of the neighbouring samples.
TEST(SlxResize, KeepsNaNFromSamplesThatGiveItNoWeight) {
  // The output centres fall on samples 1, 4 and 7. The outer two see the NaN at distance 3, where
  // the weight is 0, and 0 times NaN would still be NaN in a plain sum.
  const cv::Mat1d line({1, 9}, {0, 0, 0, 0, NAN, 0, 0, 0, 0});
  EXPECT_TRUE(Matches(resizeBicubic(line, {3, 1}), cv::Mat1d({1, 3}, {0, NAN, 0})));
}

TEST(SlxResize, MatchesTheMatrixForm) {
  const cv::Size sizes[] = {{1, 1}, {2, 1}, {7, 40}, {45, 3}, {100, 70}};
  for (const cv::Size from : sizes) {
    const cv::Mat1d src = RandomFrame(from, 1);
    for (const cv::Size to : sizes) {
      const cv::Mat1d expected =
          Resampling(from.height, to.height) * src * Resampling(from.width, to.width).t();
      EXPECT_TRUE(Matches(resizeBicubic(WithRowGaps(src, 3), to), expected, 1e-9)) << from << to;
    }
  }
}

TEST(SlxQuantile, InterpolatesSkipsNaNAndReportsErrors) {
  const auto quantile = [](std::vector<double> values, double q) {
    return computeQuantile(values, q);
  };
  // Five numbers remain, so the place is 0.98 * 4 = 3.92 in 1 .. 5, which gives 4.92.
  EXPECT_DOUBLE_EQ(quantile({5, NAN, 1, 4, 2, NAN, 3}, 0.98), 4.92);
  EXPECT_EQ(quantile({7}, 0.98), 7);
  EXPECT_EQ(TopSpeed(cv::Mat1d({1, 6}, {0.2, -9, 3.7, 0, NAN, 0.5})), 4);
  testing::internal::CaptureStderr();
  // Empty data is reported before the quantile is looked at: 1.5 is out of range here too, yet one
  // message comes.
  EXPECT_EQ(quantile({}, 1.5), -1);
  EXPECT_EQ(quantile({1}, 1.5), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Input data is empty.\nError: Quantile must be between 0 and 1.\n");
}

// Central differences, one-sided in the first and last row, where the divisor drops from 2 to 1.
// It needs at least two rows, or the divisor is 0.
cv::Mat1d AlongY(const cv::Mat1d& image) {
  cv::Mat1d gradient(image.size());
  for (int y = 0; y < image.rows; ++y) {
    const int above = std::max(y - 1, 0);
    const int below = std::min(y + 1, image.rows - 1);
    gradient.row(y) = (image.row(below) - image.row(above)) / (below - above);
  }
  return gradient;
}

cv::Mat1d SlowCurvature(const cv::Mat1d& image, double sigma) {
  cv::Mat1d smooth;
  cv::GaussianBlur(image * sigma * sigma, smooth, {}, sigma);
  const cv::Mat1d xx = AlongY(AlongY(smooth.t())).t();
  const cv::Mat1d xy = AlongY(AlongY(smooth.t()).t());
  const cv::Mat1d yy = AlongY(AlongY(smooth));
  cv::Mat1d curvature(image.size());
  for (int i = 0; i < image.rows * image.cols; ++i) {
    cv::Vec2d values;
    cv::eigen(cv::Matx22d(xx(i), xy(i), xy(i), yy(i)), values);
    // cv::eigen sorts in descending order, so values[1] is the most negative bend, the one across
    // a bright ridge. Eigenvalues 1 and -3 give 3, while 3 and -1 give 0.
    curvature(i) = std::abs(values[0]) > std::abs(values[1]) ? 0 : -values[1];
  }
  return curvature;
}

// The largest response over the scales, with tau 1.
cv::Mat1d SlowVesselness(const cv::Mat1d& image, std::initializer_list<double> sigmas) {
  cv::Mat1d vesselness(image.size(), 0.0);
  for (const double sigma : sigmas) {
    const cv::Mat1d curvature = SlowCurvature(image, sigma);
    const double top = cv::norm(curvature, cv::NORM_INF);
    for (int i = 0; i < image.rows * image.cols; ++i) {
      const double x = curvature(i);
      // The two cases meet at x = top / 2, where the fraction is 1 as well; at top / 4 it is
      // 0.648.
      const double response = x >= top / 2 ? 1 : 27 * x * x * (top - x) / std::pow(x + top, 3);
      vesselness(i) = std::max(vesselness(i), response);
    }
  }
  return vesselness;
}

TEST(SlxVesselness, MatchesTheFormulaOverItsScales) {
  cv::Mat1d image(12, 200);
  cv::RNG(4).fill(image, cv::RNG::UNIFORM, 0, 5);
  // The scales start at 0.1 and rise by 1.7 while below 5; the next, 5.2, is past the end.
  EXPECT_TRUE(
      Matches(vesselnessJerman(image, 5, 1.7, 1), SlowVesselness(image, {0.1, 1.8, 3.5}), 1e-5));
  EXPECT_EQ(cv::countNonZero(vesselnessJerman(image, 0.1, 0, 1)), 0);
  EXPECT_EQ(cv::countNonZero(vesselnessJerman(image.row(0), 5, 1, 1)), 0);
}

// Scales whose blur is many times as wide and as tall as a flat copy of three rows: the borders
// reflect again and again.
TEST(SlxVesselness, KeepsTheFormulaWhereTheBlurIsWiderThanTheImage) {
  cv::Mat1d image(3, 200);
  cv::RNG(5).fill(image, cv::RNG::UNIFORM, 0, 5);
  const cv::Mat1d expected = SlowVesselness(image, {0.1, 40.1, 80.1});
  ASSERT_GT(cv::countNonZero(expected), 100);
  EXPECT_TRUE(Matches(vesselnessJerman(image, 81, 40, 1), expected, 1e-5));
}

// The working copy is 200 columns wide, so these are copies of 4000 and 4001 rows.
TEST(SlxVesselness, RefusesACopyTooTallOnlyIfItHasScales) {
  const cv::Mat1d tallest(4000, 200, 1.0);
  const cv::Mat1d tooTall(4001, 200, 1.0);
  EXPECT_TRUE(Matches(vesselnessJerman(tallest, 0.2, 1, 1), cv::Mat1d(tallest.size(), 0.0)));
  EXPECT_THROW(vesselnessJerman(tooTall, 0.2, 1, 1), Refusal);
  EXPECT_TRUE(Matches(vesselnessJerman(tooTall, 0.1, 1, 1), cv::Mat1d(tooTall.size(), 0.0)));
}

}  // namespace
}  // namespace qef::test
