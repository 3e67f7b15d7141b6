/*
 * Finds the bounding box of a mask's non-zero pixels by searching each row from both ends and
 * widening the box.
 */
#include "common/maskbounds.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace qef {

cv::Rect MaskBounds(const cv::Mat1b& mask) {
  const auto isSet = [](std::uint8_t value) { return value != 0; };
  int left = mask.cols;
  int right = -1;
  int top = -1;
  int bottom = -1;
  for (int y = 0; y < mask.rows; ++y) {
    const std::uint8_t* row = mask[y];
    const std::uint8_t* first = std::find_if(row, row + mask.cols, isSet);
    if (first == row + mask.cols) continue;
    const auto last =
        std::find_if(std::reverse_iterator(row + mask.cols), std::reverse_iterator(first), isSet);
    left = std::min(left, static_cast<int>(first - row));
    // The base of a reverse iterator lies one past its element: with columns 2 and 5 set it is 6,
    // so right becomes 5.
    right = std::max(right, static_cast<int>(last.base() - row) - 1);
    if (top < 0) top = y;
    bottom = y;
  }
  if (top < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace qef
