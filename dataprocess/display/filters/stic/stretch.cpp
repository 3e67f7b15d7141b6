#include "stic/stretch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "common/cubic.h"
#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr float kWeightSteps = 2048;  // OpenCV's resolution for the weights of 8-bit images

struct Tap {
  const std::uint8_t* row;
  float weight;
};

float TapWeight(float distance) {
  return std::nearbyint(CubicWeight(distance, kOpenCvCubic) * kWeightSteps) / kWeightSteps;
}

QEF_HOT_KERNEL void BlendRows(std::array<Tap, 4> taps, std::uint8_t* dst, int width) noexcept {
  const auto [a, b, c, d] = taps;
  for (int x = 0; x < width; ++x) {
    dst[x] = RoundToGrey(a.row[x] * a.weight + b.row[x] * b.weight + c.row[x] * c.weight +
                         d.row[x] * d.weight);
  }
}

}  // namespace

void StretchVertically(const cv::Mat1b& src, int height, cv::Mat1b& dst) {
  dst.create(height, src.cols);
  const double rowsPerRow = static_cast<double>(src.rows) / height;
  for (int y = 0; y < height; ++y) {
    const auto position = static_cast<float>((y + 0.5) * rowsPerRow - 0.5);
    int row = cvFloor(position) - 1;
    std::array<Tap, 4> taps{};
    for (Tap& tap : taps) {
      tap = {src[std::clamp(row, 0, src.rows - 1)], TapWeight(position - static_cast<float>(row))};
      ++row;
    }
    BlendRows(taps, dst[y], src.cols);
  }
}

}  // namespace qef
