/*
 * Finds the column from which a frame is noise and builds a gain that falls from there.
 * TemporalVariance measures how much each column flickers over several frames of one size,
 * FirstNoisyColumn turns that into a start, and BuildNoiseRamp takes such a start; one equal to
 * the width leaves the gain at 0.
 */
#include "tissue/dynamicrange/lateral.h"

#include <algorithm>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kNoisyShare = 0.8;

float RelativeVariance(std::span<const cv::Mat1f> frames, int y, int x) {
  const auto count = static_cast<float>(frames.size());
  float sum = 0;
  for (const cv::Mat1f& frame : frames) sum += frame(y, x);
  // At least 1, so that black pixels neither divide by 0 nor inflate the result.
  const float mean = std::max(sum / count, 1.0f);
  float squares = 0;
  for (const cv::Mat1f& frame : frames) {
    const float deviation = frame(y, x) / mean - 1;
    squares += deviation * deviation;
  }
  return squares / std::max(count - 1, 1.0f);
}

}  // namespace

std::vector<float> TemporalVariance(std::span<const cv::Mat1f> frames) {
  const cv::Size size = frames.front().size();
  std::vector<float> variance(size.width, 0.0f);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) variance[x] += RelativeVariance(frames, y, x);
  }
  for (float& sum : variance) sum /= static_cast<float>(size.height);
  return variance;
}

// A noisy column moves the count on by one bin at most, so stray ones far apart share early bins.
int FirstNoisyColumn(const std::vector<float>& variance, float threshold, int binColumns) {
  const int width = static_cast<int>(variance.size());
  const float binWidth =
      static_cast<float>(width) / static_cast<float>(std::max(width / binColumns, 1));
  const auto binStart = [&](int bin) {
    return TruncateTo<int>(static_cast<float>(bin) * binWidth);
  };
  // 512 columns in bins of 50 make 10 bins of 51.2; the limit is then 40, so the 41st noisy column
  // decides.
  const int limit = TruncateTo<int>(binWidth * kNoisyShare);

  for (int column = 0, bin = 0, count = 0; column < width; ++column) {
    // Negated, so that a NaN variance does not count as noisy.
    if (!(variance[column] > threshold)) continue;
    if (column > binStart(bin + 1)) {
      ++bin;
      count = 0;
    }
    if (++count > limit) return binStart(bin);
  }
  return width;
}

ColumnGain BuildNoiseRamp(int width, int start, int length, float slope) {
  ColumnGain gain(width, 0.0f);
  for (int x = start; x < width; ++x) {
    gain[x] = -static_cast<float>(std::min(x - start, length)) * slope;
  }
  return gain;
}

}  // namespace qef
