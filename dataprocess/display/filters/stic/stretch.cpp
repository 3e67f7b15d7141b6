#include "stic/stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "common/checks.h"
#include "common/cubic.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr float kWeightSteps = 2048;  // OpenCV's resolution for the weights of 8-bit images
constexpr int kNarrow = 16;           // pixels across, below which a call a row costs too much

float TapWeight(float distance) {
  return std::nearbyint(CubicWeight(distance, kOpenCvCubic) * kWeightSteps) / kWeightSteps;
}

struct TapColumns {
  int* firstRow;
  float* weights[4];
};

QEF_HOT_KERNEL void FillTaps(double rowsPerRow, int height, TapColumns taps) noexcept {
  for (int y = 0; y < height; ++y) {
    const auto position = static_cast<float>((y + 0.5) * rowsPerRow - 0.5);
    const int row = cvFloor(position) - 1;
    taps.firstRow[y] = row;
    for (int tap = 0; tap < 4; ++tap) {
      taps.weights[tap][y] = TapWeight(position - static_cast<float>(row + tap));
    }
  }
}

struct Tap {
  const std::uint8_t* row;
  float weight;
};

using Taps = std::array<Tap, 4>;

// Taken by value, so that the pixels written cannot alias the taps.
QEF_HOT_KERNEL void BlendRows(Taps taps, std::uint8_t* dst, int width) noexcept {
  const auto [a, b, c, d] = taps;
  for (int x = 0; x < width; ++x) {
    dst[x] = RoundToGrey(a.row[x] * a.weight + b.row[x] * b.weight + c.row[x] * c.weight +
                         d.row[x] * d.weight);
  }
}

Taps RowTaps(const std::uint8_t* src, std::size_t step, int sourceRows, const StretchTaps& taps,
             int y) {
  Taps row{};
  for (int tap = 0; tap < 4; ++tap) {
    row[tap] = {src + std::clamp(taps.firstRow[y] + tap, 0, sourceRows - 1) * step,
                taps.weights[tap][y]};
  }
  return row;
}

// A slice a few pixels across stretches along its length in one call, a call a row being far too
// slow there.
QEF_HOT_KERNEL void BlendNarrow(const std::uint8_t* src, std::size_t step, int sourceRows,
                                int width, const StretchTaps& taps, std::uint8_t* dst,
                                std::size_t dstStep) noexcept {
  const int height = static_cast<int>(taps.firstRow.size());
  const int* firstRow = taps.firstRow.data();
  const float* first = taps.weights[0].data();
  const float* second = taps.weights[1].data();
  const float* third = taps.weights[2].data();
  const float* fourth = taps.weights[3].data();
  for (int y = 0; y < height; ++y) {
    const int row = firstRow[y];
    std::uint8_t* out = dst + y * dstStep;
    if (row < 0 || row + 3 >= sourceRows) {
      BlendRows(RowTaps(src, step, sourceRows, taps, y), out, width);
      continue;
    }
    const std::uint8_t* pixel = src + static_cast<std::size_t>(row) * step;
    for (int x = 0; x < width; ++x) {
      out[x] = RoundToGrey(pixel[x] * first[y] + pixel[x + step] * second[y] +
                           pixel[x + 2 * step] * third[y] + pixel[x + 3 * step] * fourth[y]);
    }
  }
}

}  // namespace

StretchTaps::StretchTaps(int rows, int height)
    : sourceRows(AtLeast("source rows", rows, 1)), firstRow(height) {
  for (std::vector<float>& column : weights) column.resize(height);
  FillTaps(static_cast<double>(rows) / height, height,
           {firstRow.data(),
            {weights[0].data(), weights[1].data(), weights[2].data(), weights[3].data()}});
}

void StretchVertically(const cv::Mat1b& src, int height, cv::Mat1b& dst) {
  StretchVertically(src, StretchTaps(src.rows, height), dst);
}

void StretchVertically(const cv::Mat1b& src, const StretchTaps& taps, cv::Mat1b& dst) {
  CV_Assert(src.rows == taps.sourceRows);
  const int height = static_cast<int>(taps.firstRow.size());
  dst.create(height, src.cols);
  if (src.cols < kNarrow) {
    BlendNarrow(src.data, src.step, src.rows, src.cols, taps, dst.data, dst.step);
    return;
  }
  for (int y = 0; y < height; ++y) {
    BlendRows(RowTaps(src.data, src.step, src.rows, taps, y), dst[y], src.cols);
  }
}

}  // namespace qef
