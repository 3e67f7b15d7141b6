// The optimiser's blocks of columns, and what a block shows.
#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "common/saturate.h"

namespace qef {

// Rows or columns, both ends included.
struct Stretch {
  int first;
  int last;

  int Middle() const { return first + (last - first) / 2; }
  bool operator==(const Stretch&) const = default;
};

// Tissue lies strictly between the two.
struct TissueGreys {
  float dark;
  float bright;
};

// The shares of dark and of bright pixels above which a block is no tissue.
struct ClassShares {
  float dark;
  float bright;
};

enum class BlockClass { kDark, kTissue, kBright };

struct BlockContent {
  BlockClass kind = BlockClass::kDark;
  float mean = 0;  // of the tissue pixels of a tissue block

  bool IsTissue() const { return kind == BlockClass::kTissue; }
};

inline int SkippedRows(int height, float share) {
  return TruncateTo<int>(static_cast<float>(height) * share);
}

// Blocks that lie `step` columns apart and share their edge columns, with short ones of
// `shortWidth` columns around each boundary. Without boundaries there are none.
std::vector<Stretch> CutIntoBlocks(int width, std::span<const int> boundaries, int step,
                                   int shortWidth);

BlockContent ClassifyBlock(const cv::Mat1f& image, Stretch columns, Stretch rows, TissueGreys greys,
                           ClassShares shares);

}  // namespace qef
