/*
 * Cuts the image into blocks of columns, picks each block's depth zone, and runs down its rows
 * with a sliding window of five row sums. From the window a three-row or five-row rule derives a
 * gain, and the row is scaled in place. A scaled row is summed again, so the rows below it are
 * compared with the corrected values, which makes the order from top to bottom part of the result.
 */
#include "speckle/wavelet/bandremoval.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <span>

#include "common/saturate.h"

namespace qef::wavelet {
namespace {

// The sums of a block's rows y - 2 .. y + 2.
struct RowSums {
  // One brighter neighbour is enough. A sum of 0 is no dip, as no gain could lift it and it would
  // be the divisor.
  bool IsDip() const { return own > 0 && (own < above || own < below); }

  std::int64_t twoAbove, above, own, below, twoBelow;
};

using Gain = std::optional<float>;  // empty leaves the row alone

// A gain of 1 or less, or NaN, leaves the row alone; with a cap of 1.2, a gain of 1.3 becomes 1.2.
Gain Capped(float gain, const BandRules& rules) {
  return gain > 1 ? Gain(std::min(gain, rules.QuZaoZuiDaQuanZhong)) : std::nullopt;
}

// Neighbours of 1000, an own sum of 800 and an own weight of 0.5 give (2000 * 0.25 + 800 * 0.5) /
// 800 = 1.125.
Gain ThreeRowGain(const RowSums& sums, float ownWeight, bool isStrip, const BandRules& rules) {
  if (!sums.IsDip() || (isStrip && ownWeight >= 1)) return std::nullopt;
  const float sideWeight = (1 - ownWeight) / 2;
  // Equal on paper, but the last bit of the gain decides a truncated grey now and then.
  const float sides = isStrip ? sums.below * sideWeight + sums.above * sideWeight
                              : (sums.above + sums.below) * sideWeight;
  return Capped((sides + sums.own * ownWeight) / sums.own, rules);
}

Gain FiveRowGain(const RowSums& sums, std::span<const float> weights, const BandRules& rules) {
  const float gain =
      (sums.above * weights[1] + sums.twoAbove * weights[0] + sums.below * weights[3] +
       sums.twoBelow * weights[4] + sums.own * weights[2]) /
      sums.own;
  if (rules.ZDoMaxJiShuWtSoftQuZao) return gain;
  return weights[2] < 1 && sums.IsDip() ? Capped(gain, rules) : std::nullopt;
}

// Scales every row that has `reach` rows above and below it by gainOf(sums).
template <typename GainOf>
void LevelRows(cv::Mat1b block, int reach, const GainOf& gainOf) {
  const auto sumOf = [&](int y) -> std::int64_t {
    if (y < 0 || y >= block.rows) return 0;
    return std::accumulate(block[y], block[y] + block.cols, std::int64_t{0});
  };
  // Primed for row `reach - 1`, because the loop shifts the window before it uses it.
  RowSums sums{0, sumOf(reach - 2), sumOf(reach - 1), sumOf(reach), sumOf(reach + 1)};
  for (int y = reach; y < block.rows - reach; ++y) {
    sums = {sums.above, sums.own, sums.below, sums.twoBelow, sumOf(y + 2)};
    if (const Gain gain = gainOf(sums)) {
      for (auto& grey : std::span(block[y], block.cols)) grey = TruncateToGrey(grey * *gain);
      sums.own = sumOf(y);
    }
  }
}

// Empty beyond the last zone, where rows stay as they are.
std::optional<int> ZoneOf(std::int64_t column, const BandRules& rules) {
  for (int zone = 0; zone < kDepthZones; ++zone) {
    // The first limit above the column wins, so the limits have to ascend for each zone to be
    // reached.
    if (column < rules.ShenDuYuzhi[zone]) return zone;
  }
  return std::nullopt;
}

}  // namespace

void RemoveBands(cv::Mat1b image, const BandRules& rules, std::optional<int> stripStart) {
  if (!rules.IsOn()) return;
  const std::int64_t blockWidth = rules.WtBufferOffset;
  const std::int64_t pastZones = rules.ShenDuYuzhi[kDepthZones - 1] + blockWidth;
  // With zones up to column 500 and blocks of 64, a frame 640 wide is worked on up to column 564,
  // but one 512 wide only up to 448. In a frame narrower than a block the end is negative and the
  // loop does not run.
  const std::int64_t end = pastZones <= image.cols ? pastZones : image.cols - blockWidth;
  const bool fiveRows = rules.DoMaxJiShuWtSoftQuZao;
  const int zoneShift = fiveRows ? 0 : stripStart.value_or(0);

  for (std::int64_t x = 0; x < end; x += blockWidth) {
    const std::optional<int> zone = ZoneOf(x + zoneShift, rules);
    if (!zone) continue;
    const cv::Mat1b block = image.colRange(x, std::min(x + blockWidth, end));
    LevelRows(block, fiveRows ? 2 : 1, [&](const RowSums& sums) {
      if (fiveRows) return FiveRowGain(sums, rules.QuZaoQuanZhong[*zone], rules);
      return ThreeRowGain(sums, rules.ShenDuQuanZhong[*zone], stripStart.has_value(), rules);
    });
  }
}

}  // namespace qef::wavelet
