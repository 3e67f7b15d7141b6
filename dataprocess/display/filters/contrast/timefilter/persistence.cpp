/*
 * Combines two frames pixel by pixel, by a fixed weight, by a weight from a table or by a grey
 * from a table, and looks for a band of dark rows. The public functions walk the rows and leave
 * the pixels to small row loops. The size of out governs the walk, so both inputs must be at least
 * as large, and an empty out does nothing.
 */
#include "contrast/timefilter/persistence.h"

#include <algorithm>
#include <vector>

#include "common/hotkernel.h"

namespace qef {
namespace {

constexpr int kWeightBits = 6;
constexpr unsigned kWholeWeight = 1 << kWeightBits;

// Only 14 bits of the sum reach the result, so 16-bit lanes are enough.
std::uint8_t Blend(unsigned previous, unsigned current, unsigned weight) {
  // With a weight of 16, a previous grey of 100 and a current one of 200, the sum is 48 * 100 + 16
  // * 200 = 8000, and the shift gives 125. The fraction is cut off, not rounded.
  const auto sum =
      static_cast<std::uint16_t>((kWholeWeight - weight) * previous + weight * current);
  return static_cast<std::uint8_t>(sum >> kWeightBits);
}

QEF_HOT_KERNEL void FixedBlendRow(const std::uint8_t* previous, const std::uint8_t* current,
                                  std::uint16_t weight, std::uint8_t* out, int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] = Blend(previous[x], current[x], weight);
}

// Three loops, of which only the look-up stays scalar. `work` holds the indices, then the weights.
QEF_HOT_KERNEL void TableBlendRow(const std::uint8_t* previous, const std::uint8_t* current,
                                  const std::uint8_t* weights, std::uint16_t* work,
                                  std::uint8_t* out, int width) noexcept {
  // Dropping two bits leaves 64 levels a frame. Previous 130 and current 7 give 32 * 64 + 1 =
  // 2049; the largest index is 4095, which fits the 16-bit lanes.
  for (int x = 0; x < width; ++x) work[x] = (previous[x] >> 2) * 64 + (current[x] >> 2);
#pragma GCC unroll 8
  for (int x = 0; x < width; ++x) work[x] = weights[work[x]];
  // The first write to out comes after the indices are taken, so out may share its row with an
  // input.
  for (int x = 0; x < width; ++x) out[x] = Blend(previous[x], current[x], work[x]);
}

void LookUpRow(const std::uint8_t* previous, const std::uint8_t* current, const std::uint8_t* table,
               std::uint8_t* out, int width) {
  // Current 2 and previous 3 read entry 2 * 256 + 3 = 515.
  for (int x = 0; x < width; ++x) out[x] = table[current[x] * 256 + previous[x]];
}

}  // namespace

void BlendFixedWeight(const cv::Mat1b& previous, const cv::Mat1b& current, int weight,
                      cv::Mat1b out) {
  for (int y = 0; y < out.rows; ++y) {
    FixedBlendRow(previous[y], current[y], weight, out[y], out.cols);
  }
}

void BlendTableWeight(const cv::Mat1b& previous, const cv::Mat1b& current,
                      const std::uint8_t* weights, cv::Mat1b out) {
  // One row's worth of scratch, reused for all rows.
  std::vector<std::uint16_t> work(out.cols);
  for (int y = 0; y < out.rows; ++y) {
    TableBlendRow(previous[y], current[y], weights, work.data(), out[y], out.cols);
  }
}

void LookUpPairs(const cv::Mat1b& previous, const cv::Mat1b& current, const std::uint8_t* table,
                 cv::Mat1b out) {
  for (int y = 0; y < out.rows; ++y) LookUpRow(previous[y], current[y], table, out[y], out.cols);
}

bool HasBlackRows(const cv::Mat1b& image, int count, std::uint8_t threshold) {
  const auto isBlack = [=](std::uint8_t grey) { return grey <= threshold; };
  int run = 0;
  for (int y = 0; y < image.rows && run < count; ++y) {
    // A brighter row starts the count afresh, and the loop ends once the run is long enough. For a
    // count of 2, the rows black, bright, black, black succeed at the fourth. A count of 0 or less
    // succeeds without reading a row.
    run = std::all_of(image[y], image[y] + image.cols, isBlack) ? run + 1 : 0;
  }
  return run >= count;
}

}  // namespace qef
