/*
 * Fills dark holes in two ways, both visiting the pixels below a limit that lie at least two from
 * the border. One looks the new grey up in a table prepared by BuildWeightTable, by the pixel's
 * grey and its depth below its neighbours. The other takes the mean of a ring around the pixel.
 * Both read only the input, so a filled pixel does not affect the next as long as the output is a
 * separate copy.
 */
#include "tissue/spatial/holefilling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "common/saturate.h"

namespace qef {
namespace {

// The far ring reads two pixels away, so a smaller border would let it leave the image.
constexpr int kBorder = 2;
constexpr double kNegligibleWeight = 0.001;

using Offsets = std::vector<std::ptrdiff_t>;

// The pixels at that distance: a square's outline, or its four midpoints.
Offsets Ring(int distance, bool isRect, std::size_t stride) {
  Offsets ring;
  for (int y = -distance; y <= distance; ++y) {
    for (int x = -distance; x <= distance; ++x) {
      const bool onOutline = std::max(std::abs(x), std::abs(y)) == distance;
      // At distance 1 this gives 8 or 4 pixels, at distance 2 it gives 16 or 4.
      if (onOutline && (isRect || x * y == 0))
        ring.push_back(y * static_cast<std::ptrdiff_t>(stride) + x);
    }
  }
  return ring;
}

// Nothing unless one of the ring reaches the limit.
std::optional<std::uint8_t> MeanOfLitRing(const std::uint8_t* centre, const Offsets& ring,
                                          int limit) {
  unsigned sum = 0;
  int brightest = 0;
  for (const std::ptrdiff_t offset : ring) {
    sum += centre[offset];
    brightest = std::max<int>(brightest, centre[offset]);
  }
  if (brightest < limit) return std::nullopt;
  // The dark pixels of the ring count as well, so the mean can lie below the limit: 0, 0, 0 and 12
  // with a limit of 10 give 3.
  return static_cast<std::uint8_t>(sum / static_cast<unsigned>(ring.size()));
}

template <typename Fill>
void ForEachPixelBelow(int limit, const cv::Mat1b& in, cv::Mat1b out, Fill fill) {
  const int end = in.cols - kBorder;
  for (int y = kBorder; y < in.rows - kBorder; ++y) {
    const std::uint8_t* row = in[y];
    std::uint8_t* filled = out[y];
    for (int x = kBorder; x < end; ++x) {
      if (row[x] < limit) fill(row + x, filled + x);
    }
  }
}

}  // namespace

HoleTable BuildWeightTable(const HoleWeighting& weighting) {
  // Written so that NaN is caught too. The empty table has cutoff 0 and so lifts nothing.
  if (!(weighting.threshold > 0)) return {};
  const auto falling = [&](int value, float half) {
    return 1 /
           (std::pow(static_cast<float>(value) / half, 2 * static_cast<float>(weighting.order)) +
            1);
  };
  std::array<float, 256> byDepth{};
  // Depth 0 keeps weight 0; starting at 1 also avoids 0 / 0 where diffThreshold is 0.
  for (int depth = 1; depth < 256; ++depth)
    byDepth[depth] = 1 - falling(depth, weighting.diffThreshold);

  HoleTable table{0, cv::Mat1b(256, 256)};
  // The cutoff counts the finished rows. Those from the cutoff on are never initialised, so a
  // reader must compare the grey with it first.
  for (int grey = 0; grey < 255; table.cutoff = ++grey) {
    const float byGrey = falling(grey, weighting.threshold);
    if (byGrey < kNegligibleWeight) break;
    for (int depth = 0; depth < 256; ++depth) {
      // With order 2, threshold 20, diffThreshold 40 and mix 0.5, grey 10 at depth 40 weighs 0.5 *
      // 0.5 + 0.5 * 0.94 = 0.72 and is lifted by 28.8 to 38.
      const float weight = (1 - weighting.mix) * byDepth[depth] + weighting.mix * byGrey;
      table.lifted(grey, depth) =
          TruncateToGrey(static_cast<float>(depth) * weight + static_cast<float>(grey));
    }
  }
  return table;
}

void LiftHoles(const cv::Mat1b& in, const HoleTable& table, cv::Mat1b out) {
  const auto stride = static_cast<std::ptrdiff_t>(in.step);
  ForEachPixelBelow(table.cutoff, in, out, [&](const std::uint8_t* hole, std::uint8_t* filled) {
    const int depth = (hole[-stride] + hole[-1] + hole[1] + hole[stride]) / 4 - *hole;
    // A pixel no darker than its neighbours' mean keeps the grey copied beforehand.
    if (depth > 0) *filled = table.lifted(*hole, depth);
  });
}

void FillHoles(const cv::Mat1b& in, bool isRect, bool isBlock, double threshold, cv::Mat1b out) {
  // Greys are whole, so rounding up keeps the comparison exact: a threshold of 9.5 becomes 10 and
  // still selects greys up to 9.
  const int limit = TruncateTo<int>(std::ceil(threshold));
  const Offsets near = Ring(1, isRect, in.step);
  const Offsets far = Ring(2, isRect, in.step);
  // Offsets for writing need the output's stride, which may differ from the input's.
  const Offsets block = Ring(1, isRect, out.step);
  ForEachPixelBelow(limit, in, out, [&](const std::uint8_t* hole, std::uint8_t* filled) {
    if (const auto nearMean = MeanOfLitRing(hole, near, limit)) {
      *filled = *nearMean;
    } else if (const auto farMean = isBlock ? MeanOfLitRing(hole, far, limit) : std::nullopt) {
      *filled = *farMean;
      // The near ring has the same shape as this block and held nothing that reaches the limit, so
      // only pixels that are dark in the input are overwritten.
      for (const std::ptrdiff_t offset : block) filled[offset] = *farMean;
    }
  });
}

}  // namespace qef
