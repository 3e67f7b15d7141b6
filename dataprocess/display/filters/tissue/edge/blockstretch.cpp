/*
 * Holds the steps of the block-wise edge filter. SmoothForBlocks feeds FlagBlocks, whose flags
 * DropLoneBlocks thins out; SumWindows prepares the local sums. StretchBlocks combines flags and
 * sums to rewrite a frame that already holds the source's pixels.
 */
#include "tissue/edge/blockstretch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr int kDarkestStretched = 16;
constexpr int kBrightestDarkened = 150;
constexpr double kMaxExponent = 100;  // beyond which the curve is level

struct BlockMoments {
  double mean = 0;
  double meanSquare = 0;
};

BlockMoments BlockHistogramStats(const cv::Mat1f& smoothed, cv::Rect block) {
  std::int64_t sum = 0;
  std::int64_t squares = 0;
  for (int y = block.y; y < block.br().y; ++y) {
    for (const float grey : std::span(smoothed[y] + block.x, block.width)) {
      const int level = static_cast<int>(grey) + 1;
      sum += level;
      squares += level * level;
    }
  }
  return {static_cast<double>(sum) / block.area(), static_cast<double>(squares) / block.area()};
}

// The moments are of greys plus one, so mean - 1 is the mean grey. Brightness counts as well as
// spread: a flat block of 100 has mean 101 and mean square 10201, which gives 50.5, 10100.5 and
// 100.5. A flat 99 gives 99.5 for the last, and fails a correlation threshold of 100.
bool Passes(BlockMoments moments, BlockThresholds thresholds) {
  const double squaredGrey = (moments.mean - 1) * (moments.mean - 1);
  return moments.mean / 2 > thresholds.mean &&
         (moments.meanSquare + squaredGrey) / 2 > thresholds.variance &&
         (moments.meanSquare - squaredGrey) / 2 > thresholds.correlation;
}

// A window that would start before the frame starts at 1, not 0; presets are tuned to that.
int WindowStart(int pixel, int window, int length) {
  // With a window of 5 and a length of 100, pixels 0 and 1 start at 1, pixel 2 at 0 and pixel 99
  // at 95.
  return std::min(pixel < window / 2 ? 1 : pixel - window / 2, length - window);
}

QEF_HOT_KERNEL void ExponentRow(const std::uint8_t* greys, const double* means, double stretch,
                                double* exponents, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    exponents[x] = std::min(std::max(-kMaxExponent, (means[x] - greys[x]) / stretch), kMaxExponent);
  }
}

QEF_HOT_KERNEL void CurveRow(const std::uint8_t* flags, const double* means, const double* powers,
                             double amplitude, std::uint8_t* greys, int width) noexcept {
  const auto half = static_cast<float>(amplitude * 0.5);
  for (int x = 0; x < width; ++x) {
    const std::uint8_t grey = greys[x];
    // A grey equal to the mean stays put. With amplitude 255, stretch 30 and mean 100, grey 130
    // becomes 158 and grey 70 becomes 41.
    const std::uint8_t stretched =
        TruncateToGrey(static_cast<float>(amplitude / (powers[x] + 1) + means[x] - half));
    // Greys above 150 may be brightened but not darkened.
    const std::uint8_t lowest = grey > kBrightestDarkened ? grey : 0;
    // The bitwise test works because a set flag is 255, whose lowest bit is 1.
    greys[x] = (flags[x] & (grey >= kDarkestStretched)) != 0 ? std::max(stretched, lowest) : grey;
  }
}

}  // namespace

void SmoothForBlocks(const cv::Mat1b& src, cv::Mat1f& smoothed) {
  const cv::Mat taps = cv::getGaussianKernel(9, 1.0, CV_32F);
  // Outside the frame counts as black, so greys near its edges come out darker.
  cv::sepFilter2D(src, smoothed, CV_32F, taps, taps, {-1, -1}, 0, cv::BORDER_CONSTANT);
}

void FlagBlocks(const cv::Mat1f& smoothed, int blockSize, BlockThresholds thresholds,
                cv::Mat1b& blocks) {
  blocks.create((smoothed.rows - 1) / blockSize + 1, (smoothed.cols - 1) / blockSize + 1);
  for (int row = 0; row < blocks.rows; ++row) {
    for (int column = 0; column < blocks.cols; ++column) {
      // The last block is moved back to fit: with 23 columns and blocks of 5 it is measured from
      // column 18, though its flag serves columns 20 to 22. The frame must be at least one block
      // in size.
      const cv::Rect block(std::min(column * blockSize, smoothed.cols - blockSize),
                           std::min(row * blockSize, smoothed.rows - blockSize), blockSize,
                           blockSize);
      blocks(row, column) = Passes(BlockHistogramStats(smoothed, block), thresholds) ? 255 : 0;
    }
  }
}

void DropLoneBlocks(cv::Mat1b& blocks) {
  const cv::Matx<std::uint8_t, 3, 3> neighbours(1, 1, 1, 1, 0, 1, 1, 1, 1);
  cv::Mat1b touching;
  // The kernel leaves out the centre, so a block needs a flagged neighbour to survive. Replication
  // repeats border blocks outside the grid, so a flagged one there is its own neighbour and stays.
  cv::dilate(blocks, touching, neighbours, {-1, -1}, 1, cv::BORDER_REPLICATE);
  blocks &= touching;
}

void SumWindows(const cv::Mat1b& src, int window, cv::Mat1i& sums) {
  // Anchored at its first pixel, each sum is stored where its window starts, which is how
  // WindowStart's result can index it.
  cv::boxFilter(src, sums, CV_32S, {window, window}, {0, 0}, false, cv::BORDER_CONSTANT);
}

void StretchBlocks(const cv::Mat1b& blocks, int blockSize, const cv::Mat1i& windowSums,
                   SCurve curve, cv::Mat1b frame) {
  const int width = frame.cols;
  const double pixels = curve.window * curve.window;
  std::vector<std::uint8_t> flags(width);
  std::vector<double> means(width);
  std::vector<double> powers(width);
  for (int y = 0; y < frame.rows; ++y) {
    if (y % blockSize == 0) {
      for (int x = 0; x < width; ++x) flags[x] = blocks(y / blockSize, x / blockSize);
    }
    const int* sums = windowSums[WindowStart(y, curve.window, frame.rows)];
    for (int x = 0; x < width; ++x) means[x] = sums[WindowStart(x, curve.window, width)] / pixels;
    // `powers` first holds the exponents and is then exponentiated in place.
    ExponentRow(frame[y], means.data(), curve.stretch, powers.data(), width);
    cv::hal::exp64f(powers.data(), powers.data(), width);
    CurveRow(flags.data(), means.data(), powers.data(), curve.amplitude, frame[y], width);
  }
}

}  // namespace qef
