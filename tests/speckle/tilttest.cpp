/*
 * Compares two remapping functions with a plain sum over 4 x 4 source pixels. One works on 8-bit
 * pixels and finds its source through packed integer maps, or through float maps where the
 * position is 0; the other interpolates pairs of floats. The helpers remap a single pixel that
 * starts as 77, which tells an unwritten pixel from a result.
 */
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qef_filters.h"
#include "tests/support/images.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using Taps = std::array<double, 4>;

constexpr int kUntouched = 77;
// A pixel is divided into 16 phases, so phase 4 is a quarter. Float taps add up to 1 and Q7 taps
// to 128, as in -2 + 106 + 30 - 6, which keeps flat areas at their level.
constexpr Taps kPhase0{0.0698, 0.8604, 0.0698, 0};
constexpr Taps kPhase4{-0.0458, 0.8038, 0.3114, -0.0694};
constexpr Taps kPhase3Q7{-2, 106, 30, -6};
constexpr Taps kPhase10Q7{-12, 58, 92, -10};

// The sum is neither scaled nor clamped, so callers with Q7 taps divide by 128 twice.
template <typename T>
double SlowSample(const cv::Mat_<T>& src, int left, int top, const Taps& across, const Taps& down) {
  double sum = 0;
  for (int i = 0; i < 16; ++i)
    sum += across[i % 4] * down[i / 4] * Replicated(src, left + i % 4, top + i / 4);
  return sum;
}

class TiltToCentre : public testing::Test {
 protected:
  // The upper 16 bits of position and phase belong to the row, the lower 16 to the column.
  int Remap(int position, int phase, float y = 0, float x = 0) {
    std::uint8_t pixel = kUntouched;
    QEF_KFUTiltToCenter_CalcOutImage_optm(tilt.get(), src.data, src.cols, &pixel, 0, 0, src.rows, 1,
                                          &position, &phase, &y, &x);
    return pixel;
  }

  cv::Vec2f RemapPair(const cv::Mat& pairs, float y, float x) {
    cv::Vec2f pixel(kUntouched, kUntouched);
    QEF_KFUTiltToCenter_CalcOutImage(tilt.get(), pairs.ptr<float>(), static_cast<int>(pairs.step),
                                     pixel.val, 0, 0, pairs.rows, 1, &y, &x);
    return pixel;
  }

  std::unique_ptr<QEF_KFUTiltToCenter, void (*)(QEF_KFUTiltToCenter*)> tilt{
      QEF_KFUTiltToCenter_Create(), QEF_KFUTiltToCenter_Release};
  cv::Mat1b src = RandomFrame({11, 9}, 1) > 128;  // hard edges, so that the kernel overshoots
};

TEST_F(TiltToCentre, BothPathsFollowTheirKernelsUpToAndBeyondTheEdges) {
  for (int y = 0; y < src.rows + 2; ++y) {
    for (int x = 1; x < src.cols + 2; ++x) {
      // A packed position names the first tap, while float coordinates name the second, so the
      // float sum below starts one pixel earlier. x starts at 1 because position 0 would select
      // the float maps.
      const double fixed = SlowSample(src, x, y, kPhase10Q7, kPhase3Q7) / (128 * 128);
      EXPECT_EQ(Remap(y << 16 | x, 3 << 16 | 10), std::clamp(std::floor(fixed), 0.0, 255.0));
      const double real = SlowSample(src, x - 2, y - 1, kPhase0, kPhase4);
      // 0.3 x 16 = 4.8 is cut to phase 4. The result is cut as well and may lie up to 1 below the
      // exact value, hence the shift by 0.5.
      EXPECT_NEAR(Remap(0, 0, y + 0.3f, x - 1.0f), std::clamp(real, 0.0, 255.0) - 0.5, 0.501);
    }
  }
  EXPECT_EQ(Remap(INT_MAX, 0), src(8, 10));
  EXPECT_NEAR(Remap(0, 0, 1e30f, -1e30f), src(8, 0), 1);
}

TEST_F(TiltToCentre, EveryPhaseKeepsAFlatSource) {
  src = 100;
  for (int phase = 0; phase < 16; ++phase) {
    EXPECT_EQ(Remap(1, phase << 16 | phase), 100);
    const float at = 2 + static_cast<float>(phase) / 16;
    EXPECT_NEAR(RemapPair(cv::Mat2f(6, 6, {100, 100}), at, at)[0], 100, 0.03);
  }
}

TEST_F(TiltToCentre, PixelsWithoutASourceAreUntouched) {
  EXPECT_EQ(Remap(-1, 0), kUntouched);
  for (const int phase : {16, 16 << 16, -1}) EXPECT_EQ(Remap(1, phase), kUntouched);
  for (const float bad : {NAN, INFINITY, -0.5f}) EXPECT_EQ(Remap(0, 0, bad, 1), kUntouched);
  const cv::Mat2f pairs(3, 3, {1, 2});
  for (const float bad : {NAN, -INFINITY, -1.0f}) {
    EXPECT_EQ(RemapPair(pairs, bad, 1)[0], kUntouched);
    EXPECT_EQ(RemapPair(pairs, 1, bad)[1], kUntouched);
  }
}

TEST_F(TiltToCentre, PairsAreInterpolatedWithoutClamping) {
  const cv::Mat1f first = src * 1;
  const cv::Mat1f second = first * -3;
  cv::Mat pairs;
  cv::merge(std::vector<cv::Mat>{first, second}, pairs);
  // Only the pitch in bytes tells how long a row is: 11 pairs and a half take 92 bytes, which hold
  // 11 whole pairs.
  const cv::Mat padded = WithRowGaps(pairs.reshape(1), 1);  // half a pair after each row
  for (int i = -1; i < src.cols; ++i) {
    const double expected = SlowSample(first, i - 1, 7, kPhase4, kPhase0);
    const cv::Vec2f pixel = RemapPair(padded, 8, i + 0.25f);
    EXPECT_NEAR(pixel[0], expected, 1e-3);
    EXPECT_NEAR(pixel[1], -3 * expected, 1e-3);
  }
}

TEST_F(TiltToCentre, WritesOnlyItsBandAndRefusesWhatItWouldNeed) {
  LogCapture log;
  src = 100;
  cv::Mat1i position(4, 3, 1);
  const cv::Mat1i phase(4, 3, 0);
  cv::Mat1b dst(4, 3, kUntouched);
  const auto remap = [&](int first, int last, const int* phases, int srcHeight) {
    QEF_KFUTiltToCenter_CalcOutImage_optm(tilt.get(), src.data, src.cols, dst.data, first, last,
                                          srcHeight, 3, position[0], phases, nullptr, nullptr);
  };
  // Position 0 sends this pixel to the float maps, which are null here. The whole call is refused
  // before even row 0 is written.
  position(3, 2) = 0;
  remap(0, 3, phase[0], 9);
  EXPECT_TRUE(log.Refused("mapY"));
  remap(0, 1, nullptr, 9);
  EXPECT_TRUE(log.Refused("phase"));
  remap(-1, 1, phase[0], 9);
  EXPECT_TRUE(log.Refused("rowFirst"));
  remap(0, 1, phase[0], 0);
  EXPECT_TRUE(log.Refused("srcHeight"));
  // A first row past the last is an empty band, not an error. The call after it covers rows 1 and
  // 2 inclusive, so the 0 in row 3 does not matter.
  remap(3, 0, phase[0], 9);
  remap(1, 2, phase[0], 9);
  EXPECT_TRUE(log.TakeReports().empty());

  cv::Mat1b expected(4, 3, kUntouched);
  expected.rowRange(1, 3) = 100;
  EXPECT_TRUE(Matches(dst, expected));
}

}  // namespace
}  // namespace qef::test
