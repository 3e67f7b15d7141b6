/*
 * Makes repeatable random images and copies with row gaps, and compares images element by element.
 * The comparison first brings both images to one channel of doubles, so a single loop serves any
 * depth and number of channels.
 */
#include "tests/support/images.h"

#include <cmath>

namespace qef::test {
namespace {

cv::Mat1d Elements(const cv::Mat& image) {
  cv::Mat wide;
  image.convertTo(wide, CV_64F);
  return wide.reshape(1);
}

}  // namespace

cv::Mat1b RandomFrame(cv::Size size, std::uint64_t seed, int lowest, int highest) {
  cv::Mat1b frame(size);
  // The upper bound is exclusive for integers, hence the + 1. The same seed gives the same frame.
  cv::RNG(seed).fill(frame, cv::RNG::UNIFORM, lowest, highest + 1);
  return frame;
}

cv::Mat WithRowGaps(const cv::Mat& image, int gap, double filler) {
  const cv::Mat wide(image.rows, image.cols + gap, image.type(), cv::Scalar::all(filler));
  cv::Mat part = wide.colRange(0, image.cols);
  image.copyTo(part);
  // The returned view shares the wide image's buffer and keeps it alive.
  return part;
}

testing::AssertionResult Matches(const cv::Mat& actual, const cv::Mat& expected, double tolerance) {
  if (actual.size() != expected.size() || actual.channels() != expected.channels()) {
    return testing::AssertionFailure()
           << actual.size() << " x " << actual.channels() << ", expected " << expected.size()
           << " x " << expected.channels();
  }
  const cv::Mat1d got = Elements(actual);
  const cv::Mat1d wanted = Elements(expected);
  for (int y = 0; y < got.rows; ++y) {
    for (int i = 0; i < got.cols; ++i) {
      const double a = got(y, i);
      const double b = wanted(y, i);
      // Equality comes first because the difference of two equal infinities is NaN.
      if (a == b || std::abs(a - b) <= tolerance || (std::isnan(a) && std::isnan(b))) continue;
      // Columns count channels here: with 4 channels, i = 7 is in pixel 1.
      return testing::AssertionFailure()
             << "pixel (" << i / actual.channels() << ", " << y << ") of " << actual.size()
             << " is " << a << ", expected " << b << " +- " << tolerance;
    }
  }
  return testing::AssertionSuccess();
}

}  // namespace qef::test
