/*
 * Cuts a frame's columns from left to right, each strip starting where the one before ended.
 */
#include "speckle/strips/blockrect.h"

#include <algorithm>
#include <cstdint>

#include "common/saturate.h"

namespace qef {

std::vector<BlockRect> CutStrips(int columns, int count, int overlap, int widthStep) {
  const auto share = TruncateTo<std::int64_t>(static_cast<float>(columns) / count + 0.5);
  // For 100 columns, 3 strips and a step of 8, the share of 33 becomes 40 and the widths are 40,
  // 40 and 20. A share of 32 also becomes 40.
  const std::int64_t fullWidth = share + widthStep - share % widthStep;

  std::vector<BlockRect> strips;
  for (int start = 0; start < columns; start += strips.back().width) {
    const int remaining = columns - start;
    const bool isLast = std::ssize(strips) == count - 1 || remaining <= fullWidth;
    const int width = isLast ? remaining : static_cast<int>(fullWidth);
    strips.push_back(
        {start, width, std::min(overlap, start), std::min(overlap, remaining - width)});
  }
  return strips;
}

}  // namespace qef
