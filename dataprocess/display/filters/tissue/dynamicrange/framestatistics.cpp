/*
 * Measures the mean and deviation of a frame in greys, plainly or without its dark end.
 * HistogramStatistics finds the floor from a histogram, and AboveFloor, given that result,
 * measures the pixels themselves from the floor up.
 */
#include "tissue/dynamicrange/framestatistics.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kGreysPerBin = 255.0 / 256;
constexpr int kFloorStep = 5;

using Counts = std::array<double, 256>;

Counts CountBins(const cv::Mat1f& image) {
  Counts counts{};
  // Rounds to the nearest bin of 255/256 grey: grey 128 gives 128.502 + 0.5 and so bin 129.
  for (const float grey : image) ++counts[TruncateToGrey(grey / kGreysPerBin + 0.5)];
  return counts;
}

// In bins.
FrameStatistics Moments(const Counts& counts, int firstBin) {
  double count = 0;
  double sum = 0;
  for (int bin = firstBin; bin < 256; ++bin) {
    count += counts[bin];
    sum += counts[bin] * bin;
  }
  // Too few for the division by count - 1. The deviation of 0 also ends the loop in
  // HistogramStatistics.
  if (count < 2) return {sum, 0};
  const double mean = sum / count;
  double squares = 0;
  for (int bin = firstBin; bin < 256; ++bin) squares += counts[bin] * (bin - mean) * (bin - mean);
  return {mean, std::sqrt(squares / (count - 1))};
}

}  // namespace

FrameStatistics PlainStatistics(const cv::Mat1f& image) {
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(image, mean, deviation);
  return {mean[0], deviation[0]};
}

FrameStatistics HistogramStatistics(const cv::Mat1f& image, float outputOffset, float outputScale) {
  const Counts counts = CountBins(image);
  FrameStatistics bins = Moments(counts, 0);
  int floor = 0;
  while (bins.mean < 3 * bins.deviation && floor < 255) {
    // The floor runs 0, 1, 6, 11 and so on, to 256 at most. Once it is above 0, bin 0 at least is
    // left out.
    floor = floor == 0 ? 1 : floor + kFloorStep;
    const double bin = (floor - double{outputOffset}) / outputScale * 256 / 255;
    bins = Moments(counts, std::max(TruncateTo<int>(bin), 1));
  }
  return {bins.mean * kGreysPerBin, bins.deviation * kGreysPerBin, floor};
}

FrameStatistics AboveFloor(const cv::Mat1f& image, FrameStatistics statistics) {
  const cv::Mat1b counted = image >= statistics.floor;
  const double count = cv::countNonZero(counted);
  if (count == 0) return statistics;
  cv::Scalar mean;
  cv::Scalar deviation;
  cv::meanStdDev(image, mean, deviation, counted);
  // Turns OpenCV's deviation over n into one over n - 1, as in Moments.
  return {mean[0], deviation[0] * std::sqrt(count / std::max(count - 1, 1.0)), statistics.floor};
}

}  // namespace qef
