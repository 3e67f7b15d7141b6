/*
 * Counts the greys of an image and rates each grey level as a split between dark and bright
 * pixels. The rating needs only the counts, so one histogram serves all 256 levels in a single
 * pass of running sums.
 */
#include "common/histogram.h"

#include <cstdint>

namespace qef {

// Four histograms take turns, so that a run of one grey does not wait on one counter.
GreyHistogram CountGreys(const cv::Mat1b& image) {
  constexpr int kTurns = 4;
  std::array<GreyHistogram, kTurns> partial{};
  const int width = image.cols;
  for (int y = 0; y < image.rows; ++y) {
    const std::uint8_t* row = image[y];
    int x = 0;
    for (; x <= width - kTurns; x += kTurns) {
      for (int turn = 0; turn < kTurns; ++turn) ++partial[turn][row[x + turn]];
    }
    // The up to three pixels left over by the groups of four.
    for (; x < width; ++x) ++partial[0][row[x]];
  }
  GreyHistogram counts{};
  for (const GreyHistogram& part : partial) {
    for (int grey = 0; grey < 256; ++grey) counts[grey] += part[grey];
  }
  return counts;
}

std::array<double, 256> BetweenClassVariances(const GreyHistogram& counts) {
  double count = 0;
  double sum = 0;
  for (int grey = 0; grey < 256; ++grey) {
    count += counts[grey];
    sum += static_cast<double>(counts[grey]) * grey;
  }
  std::array<double, 256> variances{};
  double lowerCount = 0;
  double lowerSum = 0;
  for (int level = 0; level < 256; ++level) {
    lowerCount += counts[level];
    lowerSum += static_cast<double>(counts[level]) * level;
    const double upperCount = count - lowerCount;
    // An empty class has no mean; skipping it avoids a division by zero and leaves 0.
    if (lowerCount == 0 || upperCount == 0) continue;
    const double distance = lowerSum / lowerCount - (sum - lowerSum) / upperCount;
    // Two pixels of grey 10 and two of 20 give 2 * 2 * 10 * 10 = 400 at levels 10 to 19.
    variances[level] = lowerCount * upperCount * distance * distance;
  }
  return variances;
}

}  // namespace qef
