/*
 * Builds a low-pass image and sharpens the frame with a high pass taken from it. GaussianLowPass
 * or AsLowPass must fill lowPass first, because Sharpen relies on its extra column at either side.
 * Sharpen then goes row by row: it computes one row of high pass, and MixRow blends that with the
 * source and low pass into dst.
 */
#include "tissue/edge/sharpening.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

// Both kernels are symmetric in every way; entry [i][j] weighs the pixels i and j steps away.
constexpr double kGaussian[3][3] = {
    {0.1621, 0.0983, 0.0219}, {0.0983, 0.0596, 0.0133}, {0.0219, 0.0133, 0.003}};
// The nine weights add up to about 0 (3.3333 - 4 * 0.6667 - 4 * 0.1667 = -0.0003), so flat areas
// give almost no high pass.
constexpr double kHighPass[2][2] = {{3.3333, -0.6667}, {-0.6667, -0.1667}};

QEF_HOT_KERNEL void GaussianRow(const std::uint8_t* __restrict row, std::ptrdiff_t stride,
                                double* __restrict low, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    // The four pixels that a quarter turn at a time makes of (i, j).
    const auto turned = [&](int i, int j) {
      return row[x + i + j * stride] + row[x - j + i * stride] + row[x - i - j * stride] +
             row[x + j - i * stride];
    };
    low[x] = kGaussian[0][0] * row[x] + kGaussian[0][1] * turned(0, 1) +
             kGaussian[0][2] * turned(0, 2) + kGaussian[1][1] * turned(1, 1) +
             kGaussian[1][2] * (turned(1, 2) + turned(2, 1)) + kGaussian[2][2] * turned(2, 2);
  }
}

// Reads x - 1 and x + 1 in all three rows, so each needs a valid sample before its start and after
// its end.
QEF_HOT_KERNEL void HighPassRow(const double* above, const double* row, const double* below,
                                double* high, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    high[x] = kHighPass[0][0] * row[x] +
              kHighPass[0][1] * (above[x] + row[x - 1] + row[x + 1] + below[x]) +
              kHighPass[1][1] * (above[x - 1] + above[x + 1] + below[x - 1] + below[x + 1]);
  }
}

QEF_HOT_KERNEL void MixRow(const std::uint8_t* src, const double* low, const double* high,
                           SharpeningWeights weights, std::uint8_t* dst, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const double grey = src[x];
    const double mixed = high[x] * weights.high + grey * weights.source + low[x] * weights.low;
    // With a high pass of 10 weighed 0.05, a source weight of 1 and a low weight of 0, grey 100
    // mixes to 100.5 and is stored as 100.
    dst[x] = TruncateToGrey(high[x] > weights.threshold ? mixed : grey);
  }
}

}  // namespace

void GaussianLowPass(const cv::Mat1b& src, cv::Mat1b& padded, cv::Mat1d& lowPass) {
  cv::copyMakeBorder(src, padded, 2, 2, 2, 2, cv::BORDER_REPLICATE);
  lowPass.create(src.rows, src.cols + 2);
  for (int y = 0; y < src.rows; ++y) {
    double* low = lowPass[y] + 1;
    // Starts past the two border pixels on each side; using padded.cols as the stride requires
    // rows without gaps between them.
    GaussianRow(padded[y + 2] + 2, padded.cols, low, src.cols);
    low[-1] = low[0];
    low[src.cols] = low[src.cols - 1];
  }
}

void AsLowPass(const cv::Mat1b& src, cv::Mat1b& padded, cv::Mat1d& lowPass) {
  cv::copyMakeBorder(src, padded, 0, 0, 1, 1, cv::BORDER_REPLICATE);
  padded.convertTo(lowPass, CV_64F);
}

void Sharpen(const cv::Mat1b& src, const cv::Mat1d& lowPass, bool unsharpMask,
             const SharpeningWeights& weights, cv::Mat1b dst) {
  // Rows beyond the top or bottom repeat the edge row, and the + 1 skips the replicated column so
  // that index 0 is the first pixel.
  const auto low = [&](int y) { return lowPass[std::clamp(y, 0, src.rows - 1)] + 1; };
  std::vector<double> high(src.cols);
  for (int y = 0; y < src.rows; ++y) {
    if (unsharpMask) {
      std::transform(src[y], src[y] + src.cols, low(y), high.begin(), std::minus());
    } else {
      HighPassRow(low(y - 1), low(y), low(y + 1), high.data(), src.cols);
    }
    MixRow(src[y], low(y), high.data(), weights, dst[y], src.cols);
  }
}

}  // namespace qef
