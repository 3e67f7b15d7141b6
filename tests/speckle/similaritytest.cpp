/*
 * Checks QEF_motionestimation against a cosine computed with OpenCV in double, counting the pixels
 * where at least one of the frames is above 10.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

double Similarity(const cv::Mat1b& a, const cv::Mat1b& b) {
  return QEF_motionestimation(a.data, b.data, a.cols, a.rows);
}

TEST(FrameSimilarity, IsTheCosineOverThePixelsAboveTen) {
  // The bright frame overflows 32-bit sums; the dark one has many pixels at the threshold.
  for (const auto& [lowest, highest] : {std::pair(0, 20), std::pair(240, 255)}) {
    const cv::Mat1b a = RandomFrame({331, 257}, 1, lowest, highest);
    const cv::Mat1b b = RandomFrame({331, 257}, 2, lowest, highest);
    const cv::Mat counted = (a > 10) | (b > 10);
    const cv::Mat1d x = cv::Mat(a & counted);
    const cv::Mat1d y = cv::Mat(b & counted);
    EXPECT_DOUBLE_EQ(Similarity(a, b), x.dot(y) / std::sqrt(x.dot(x) * y.dot(y)));
  }
  // Scaling does not change a cosine, and 127 * 2 = 254 does not saturate. The two masks below
  // share no pixel, so their product is 0.
  const cv::Mat1b frame = RandomFrame({9, 5}, 3, 0, 127);
  EXPECT_EQ(Similarity(frame, frame * 2), 1);
  EXPECT_EQ(Similarity(frame > 60, frame <= 60), 0);
}

TEST(FrameSimilarity, IsNanWithoutPixelsAndRefusesNull) {
  LogCapture log;
  const cv::Mat1b dark(4, 4, 10);
  EXPECT_TRUE(std::isnan(Similarity(dark, dark)));
  // Pixels are counted here, but one frame is all zero, which makes the quotient 0 / 0.
  EXPECT_TRUE(std::isnan(Similarity(cv::Mat1b::zeros(4, 4), dark * 9)));
  // An empty size is noticed before the null pointers, and two negative sides count as empty
  // although their product is 16.
  EXPECT_TRUE(std::isnan(QEF_motionestimation(nullptr, nullptr, 4, 0)));
  EXPECT_TRUE(std::isnan(QEF_motionestimation(dark.data, dark.data, -4, -4)));
  EXPECT_EQ(QEF_motionestimation(dark.data, nullptr, 4, 4), 0);
  EXPECT_TRUE(log.Refused("b is null"));
}

}  // namespace
}  // namespace qef::test
