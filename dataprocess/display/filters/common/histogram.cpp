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
    for (; x < width; ++x) ++partial[0][row[x]];
  }
  GreyHistogram counts{};
  for (const GreyHistogram& part : partial) {
    for (int grey = 0; grey < 256; ++grey) counts[grey] += part[grey];
  }
  return counts;
}

}  // namespace qef
