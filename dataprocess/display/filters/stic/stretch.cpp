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

// The rows of a stretch whose taps all lie inside the source: one run, since the taps move down
// with the row.
cv::Range Interior(const StretchTaps& taps) {
  const auto& first = taps.firstRow;
  const auto begin = std::ranges::lower_bound(first, 0);
  const auto end = std::ranges::upper_bound(begin, first.end(), taps.sourceRows - 4);
  return {static_cast<int>(begin - first.begin()), static_cast<int>(end - first.begin())};
}

// Rows of a slice a few pixels across, with no tap outside the source.
QEF_HOT_KERNEL void BlendInterior(const std::uint8_t* src, std::size_t step, int width,
                                  const StretchTaps& taps, cv::Range rows, std::uint8_t* dst,
                                  std::size_t dstStep) noexcept {
  const int* firstRow = taps.firstRow.data();
  const float* first = taps.weights[0].data();
  const float* second = taps.weights[1].data();
  const float* third = taps.weights[2].data();
  const float* fourth = taps.weights[3].data();
  if (width == 1) {
    // Gathered a block at a time, so that the arithmetic runs on whole vectors.
    constexpr int kBlock = 256;
    float gathered[4][kBlock];
    std::uint8_t blended[kBlock];
    for (int start = rows.start; start < rows.end; start += kBlock) {
      const int count = std::min(kBlock, rows.end - start);
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* pixel = src + static_cast<std::size_t>(firstRow[start + i]) * step;
        for (int tap = 0; tap < 4; ++tap) gathered[tap][i] = pixel[tap * step];
      }
      for (int i = 0; i < count; ++i) {
        const int y = start + i;
        blended[i] = RoundToGrey(gathered[0][i] * first[y] + gathered[1][i] * second[y] +
                                 gathered[2][i] * third[y] + gathered[3][i] * fourth[y]);
      }
      for (int i = 0; i < count; ++i) dst[(start + i) * dstStep] = blended[i];
    }
    return;
  }
  for (int y = rows.start; y < rows.end; ++y) {
    const std::uint8_t* pixel = src + static_cast<std::size_t>(firstRow[y]) * step;
    std::uint8_t* out = dst + y * dstStep;
    for (int x = 0; x < width; ++x) {
      out[x] = RoundToGrey(pixel[x] * first[y] + pixel[x + step] * second[y] +
                           pixel[x + 2 * step] * third[y] + pixel[x + 3 * step] * fourth[y]);
    }
  }
}

// A slice a few pixels across stretches along its length in few calls, a call a row being far too
// slow there.
void BlendNarrow(const cv::Mat1b& src, const StretchTaps& taps, cv::Mat1b& dst) {
  const cv::Range interior = Interior(taps);
  for (int y = 0; y < dst.rows; ++y) {
    if (y == interior.start) y = interior.end;
    if (y < dst.rows) BlendRows(RowTaps(src.data, src.step, src.rows, taps, y), dst[y], src.cols);
  }
  BlendInterior(src.data, src.step, src.cols, taps, interior, dst.data, dst.step);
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
    BlendNarrow(src, taps, dst);
    return;
  }
  for (int y = 0; y < height; ++y) {
    BlendRows(RowTaps(src.data, src.step, src.rows, taps, y), dst[y], src.cols);
  }
}

}  // namespace qef
