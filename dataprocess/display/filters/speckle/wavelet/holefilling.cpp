/*
 * Lifts isolated dark pixels of a grey image towards their neighbours. The whole image is copied
 * first, and interior rows are then rewritten from the source, so a filled pixel never influences
 * the next one and the outermost rows and columns stay as copied.
 */
#include "speckle/wavelet/holefilling.h"

#include <algorithm>
#include <cstdint>

#include "common/hotkernel.h"

namespace qef::wavelet {
namespace {

using std::uint8_t;

QEF_HOT_KERNEL void FillRow(const uint8_t* above, const uint8_t* row, const uint8_t* below,
                            int width, int depth, bool byFour, uint8_t* __restrict out) noexcept {
  for (int x = 1; x < width - 1; ++x) {
    const int centre = row[x];
    const auto bright = [&](int neighbour) { return neighbour > centre + depth ? 1 : 0; };
    const int sides = bright(row[x - 1]) + bright(row[x + 1]) + bright(above[x]) + bright(below[x]);
    const int corners =
        bright(above[x - 1]) + bright(above[x + 1]) + bright(below[x - 1]) + bright(below[x + 1]);
    const int brightOfEight = sides + sides * byFour + corners * !byFour;  // never seven by four
    const int sum = row[x - 1] + row[x + 1] + above[x] + below[x];
    // With centre 20, depth 10 and sides of 100, eight bright neighbours give 400 >> 2 = 100; with
    // one dark corner, seven give (400 + 40) / 6 = 73.
    const int partlyFilled = brightOfEight == 7 ? (sum + 2 * centre) / 6 : centre;
    out[x] = static_cast<uint8_t>(brightOfEight == 8 ? sum >> 2 : partlyFilled);
  }
}

}  // namespace

void FillHoles(const cv::Mat1b& src, const HoleRules& rules, cv::Mat1b dst) {
  src.copyTo(dst);
  if (rules.BlackHoleYuZhi <= 0) return;
  // Beyond 255 no neighbour can count as bright, and the cap keeps centre + depth from
  // overflowing.
  const int depth = std::min(rules.BlackHoleYuZhi, 255);
  for (int y = 1; y < src.rows - 1; ++y) {
    FillRow(src[y - 1], src[y], src[y + 1], src.cols, depth, rules.DoBlackHoleRemove, dst[y]);
  }
}

}  // namespace qef::wavelet
