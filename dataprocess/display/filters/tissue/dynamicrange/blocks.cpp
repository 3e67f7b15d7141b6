/*
 * Divides the frame's columns into blocks and decides whether a block shows darkness, tissue or
 * brightness. CutIntoBlocks needs only the width and the boundaries, so its result can serve many
 * frames. ClassifyBlock counts the pixels of one block against the grey limits and compares their
 * shares of the area with the allowed ones.
 */
#include "tissue/dynamicrange/blocks.h"

#include <algorithm>
#include <cstdint>

namespace qef {
namespace {

struct PixelCounts {
  int dark = 0;
  int tissue = 0;
  double tissueSum = 0;
};

// The darkest 1/256 of the tissue's greys counts as dark as well as tissue.
PixelCounts CountPixels(const cv::Mat1f& image, Stretch columns, Stretch rows, TissueGreys greys) {
  // Limits of 20 and 148 give 0.5, so a grey of 20.4 counts twice. Limits in reverse order let no
  // pixel reach the division.
  const float binWidth = (greys.bright - greys.dark) / 256;
  PixelCounts counts;
  for (int y = rows.first; y <= rows.last; ++y) {
    const float* row = image[y];
    for (int x = columns.first; x <= columns.last; ++x) {
      if (row[x] <= greys.dark) {
        ++counts.dark;
      } else if (row[x] < greys.bright) {
        counts.dark += (row[x] - greys.dark) / binWidth < 1;
        ++counts.tissue;
        counts.tissueSum += row[x];
      }
    }
  }
  return counts;
}

}  // namespace

std::vector<Stretch> CutIntoBlocks(int width, std::span<const int> boundaries, int step,
                                   int shortWidth) {
  std::vector<Stretch> blocks;
  if (boundaries.empty()) return blocks;
  const int lastColumn = width - 1;
  const auto add = [&](std::int64_t first, std::int64_t last) {
    blocks.push_back(
        {static_cast<int>(first), static_cast<int>(std::min<std::int64_t>(last, lastColumn))});
  };

  auto boundary = boundaries.begin();
  // Both step and shortWidth must be above 0, or the loops do not advance. Width 100, boundary 30,
  // step 20 and shortWidth 5 give 0 to 20, then 20 to 24, 25 to 29 and so on up to 50 to 54, then
  // 55 to 60, 60 to 80 and 80 to 99.
  for (std::int64_t start = 0, end = 0; start < lastColumn; start = end) {
    end = start + step;
    const bool pending = boundary != boundaries.end();
    // A boundary right at the block's end would get short blocks on one side only, so the end
    // moves on by a step.
    if (pending && (*boundary == end || *boundary == end + 1)) end += step;
    if (pending && start <= *boundary && *boundary <= end && end < lastColumn) {
      end += step;
      for (; start + shortWidth < end - 1 && start < lastColumn; start += shortWidth) {
        add(start, start + shortWidth - 1);
      }
      ++boundary;
    }
    if (start < lastColumn) add(start, end);
  }
  // Short blocks can stop just before the last column, which then gets a block of its own.
  if (!blocks.empty() && blocks.back().last < lastColumn) add(blocks.back().last + 1, lastColumn);
  return blocks;
}

BlockContent ClassifyBlock(const cv::Mat1f& image, Stretch columns, Stretch rows, TissueGreys greys,
                           ClassShares shares) {
  const PixelCounts counts = CountPixels(image, columns, rows, greys);
  // The area leaves out one of the rows; the presets' shares are tuned to that.
  const float area = static_cast<float>(columns.last - columns.first + 1) *
                     (static_cast<float>(rows.last) - static_cast<float>(rows.first));
  const float darkShare = static_cast<float>(counts.dark) / area;
  // What is neither dark nor tissue. It can fall below 0, since some pixels count twice and the
  // area is a row short.
  const float brightShare = 1 - static_cast<float>(counts.tissue) / area - darkShare;
  if (darkShare > shares.dark) return {BlockClass::kDark};
  if (brightShare > shares.bright) return {BlockClass::kBright};
  // Permissive shares can let a block without tissue through to here, where the mean would divide
  // by 0.
  if (counts.tissue == 0) return {BlockClass::kDark};
  return {BlockClass::kTissue, static_cast<float>(counts.tissueSum / counts.tissue)};
}

}  // namespace qef
