/*
 * Spreads block gains over the pixels and adds them to the frame. InterpolateGains must run first,
 * as it sizes the map; FillGainBorders then overwrites the map's outer bands, and AddGain applies
 * the result. Interpolation is separable: first along each row of blocks, then between those rows.
 */
#include "tissue/echoboost/gainmap.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

// Three blocks a side leave at least 2 * blockSize + 1 inner samples, so three fit even when a
// block is one pixel.
constexpr int kBorderSamples = 3;

// A pixel's place between two neighbouring block centres.
struct Between {
  int first;
  double firstWeight;
  double secondWeight;
};

// Needs two blocks or more. With 5 blocks of 10, pixel 17 has offset 13 and lies between blocks 1
// and 2 with weights 0.7 and 0.3. Pixel 49 is clamped to offset 40; the limit of blocks - 2 then
// gives block 3 with weights 0 and 1, so that first + 1 stays a valid index.
Between InterpLinear(int pixel, int blockSize, int blocks) {
  const int offset = std::clamp(pixel - (blockSize - 1) / 2, 0, (blocks - 1) * blockSize);
  const int first = std::min(offset / blockSize, blocks - 2);
  const double beyond = offset - first * blockSize;
  return {first, (blockSize - beyond) / blockSize, beyond / blockSize};
}

QEF_HOT_KERNEL void BlendRows(const double* first, const double* second, Between place, double* row,
                              int width) noexcept {
  for (int x = 0; x < width; ++x)
    row[x] = place.secondWeight * second[x] + place.firstWeight * first[x];
}

QEF_HOT_KERNEL void AddRow(const std::uint8_t* src, const double* gain, std::uint8_t* dst,
                           int width) noexcept {
  for (int x = 0; x < width; ++x) dst[x] = TruncateToGrey(src[x] + gain[x] + 0.5);
}

// The rows or columns that keep their interpolated gains: from the first block's centre to the last
// whole block's, so that a length that is a multiple of the block size keeps its last block too.
cv::Range Inner(int blockSize, int length) {
  // For blocks of 10 and a length of 57 this is 5 up to, not including, 46.
  return {blockSize / 2, (length / blockSize - 1) * blockSize + blockSize / 2 + 1};
}

// Fills the ends of one row or column, whose elements lie `step` apart.
void FillEnds(double* line, std::ptrdiff_t step, int length, cv::Range inner) {
  const auto meanFrom = [&](int first) {
    double sum = 0;
    for (int i = first; i < first + kBorderSamples; ++i) sum += line[i * step];
    return sum / kBorderSamples;
  };
  const double before = meanFrom(inner.start);
  const double after = meanFrom(inner.end - kBorderSamples);
  for (int i = 0; i < inner.start; ++i) line[i * step] = before;
  for (int i = inner.end; i < length; ++i) line[i * step] = after;
}

// The equally long range on the inner side of a band: 0 to 5 gives 5 to 10, and 46 to 57 gives 35
// to 46.
cv::Range Inwards(cv::Range band) { return band + (band.start == 0 ? band.size() : -band.size()); }

}  // namespace

void InterpolateGains(const cv::Mat1d& blockGains, cv::Size block, cv::Size frame,
                      cv::Mat1d& rowGains, cv::Mat1d& gainMap) {
  std::vector<Between> columns(frame.width);
  for (int x = 0; x < frame.width; ++x) columns[x] = InterpLinear(x, block.width, blockGains.cols);
  rowGains.create(blockGains.rows, frame.width);
  for (int row = 0; row < blockGains.rows; ++row) {
    const double* gains = blockGains[row];
    std::ranges::transform(columns, rowGains[row], [&](const Between& place) {
      return place.secondWeight * gains[place.first + 1] + place.firstWeight * gains[place.first];
    });
  }

  gainMap.create(frame);
  for (int y = 0; y < frame.height; ++y) {
    const Between place = InterpLinear(y, block.height, blockGains.rows);
    BlendRows(rowGains[place.first], rowGains[place.first + 1], place, gainMap[y], frame.width);
  }
}

void FillGainBorders(cv::Size block, cv::Mat1d& gainMap) {
  const cv::Range rows = Inner(block.height, gainMap.rows);
  const cv::Range columns = Inner(block.width, gainMap.cols);
  // Stepping by gainMap.cols moves down one row only while the map is continuous, with no padding
  // between rows.
  for (int x = columns.start; x < columns.end; ++x)
    FillEnds(&gainMap(0, x), gainMap.cols, gainMap.rows, rows);
  for (int y = rows.start; y < rows.end; ++y) FillEnds(gainMap[y], 1, gainMap.cols, columns);

  for (const cv::Range down : {cv::Range(0, rows.start), cv::Range(rows.end, gainMap.rows)}) {
    for (const cv::Range across :
         {cv::Range(0, columns.start), cv::Range(columns.end, gainMap.cols)}) {
      if (down.empty() || across.empty()) continue;
      // The source lies wholly within the inner area, so it never overlaps the corner being
      // filled.
      gainMap(Inwards(down), Inwards(across)).copyTo(gainMap(down, across));
    }
  }
}

void AddGain(const cv::Mat1b& src, const cv::Mat1d& gainMap, cv::Mat1b dst) {
  for (int y = 0; y < src.rows; ++y) AddRow(src[y], gainMap[y], dst[y], src.cols);
}

}  // namespace qef
