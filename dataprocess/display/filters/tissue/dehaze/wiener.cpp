/*
 * Smooths a frame by pulling each pixel towards its local mean, less so the more the local
 * variance exceeds the noise power. MeasureLocalStatistics must run on the frame before
 * ApplyWiener overwrites it; MeanVariance can supply the noise power in between.
 */
#include "tissue/dehaze/wiener.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"

namespace qef {
namespace {

// Turns the mean of the squares into the variance. Rounding can take that just below 0.
QEF_HOT_KERNEL void VarianceRow(const float* mean, float* meanSquare, int width) noexcept {
  for (int x = 0; x < width; ++x) meanSquare[x] = std::max(0.0f, meanSquare[x] - mean[x] * mean[x]);
}

QEF_HOT_KERNEL void WienerRow(const float* mean, const float* variance, float noisePower,
                              float* frame, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    const float signalPower = variance[x] - noisePower;
    // A variance of 4 and a noise power of 1 give 0.75, so a pixel 10 above the mean ends 7.5
    // above it. The second test keeps a flat area from dividing by 0 when noisePower is negative.
    const float gain = signalPower > 0 && variance[x] > 0 ? signalPower / variance[x] : 0.0f;
    frame[x] = mean[x] + gain * (frame[x] - mean[x]);
  }
}

}  // namespace

void MeasureLocalStatistics(const cv::Mat1f& frame, cv::Size mask, LocalStatistics& statistics) {
  cv::boxFilter(frame, statistics.mean, CV_32F, mask, {-1, -1}, true, cv::BORDER_REPLICATE);
  // Holds the mean of the squares until VarianceRow, which needs the finished mean, turns it into
  // the variance.
  cv::sqrBoxFilter(frame, statistics.variance, CV_32F, mask, {-1, -1}, true, cv::BORDER_REPLICATE);
  for (int y = 0; y < frame.rows; ++y) {
    VarianceRow(statistics.mean[y], statistics.variance[y], frame.cols);
  }
}

float MeanVariance(const LocalStatistics& statistics) {
  return static_cast<float>(cv::mean(statistics.variance)[0]);
}

void ApplyWiener(const LocalStatistics& statistics, float noisePower, cv::Mat1f& frame) {
  for (int y = 0; y < frame.rows; ++y) {
    WienerRow(statistics.mean[y], statistics.variance[y], noisePower, frame[y], frame.cols);
  }
}

}  // namespace qef
