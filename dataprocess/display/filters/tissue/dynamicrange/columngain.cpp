/*
 * Builds gains with one value per column and adds them to every row of an image. FillRamp is the
 * piece that the longer curves are joined from, and SpreadGainPoints uses it to connect points
 * given in dB. RoundToFrame turns the float image into 8-bit greys once the gains are in.
 */
#include "tissue/dynamicrange/columngain.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr float kDbPerDecade = 20;
constexpr float kGainBase = 2.71828f;

QEF_HOT_KERNEL void AddRow(const float* gain, float* row, int width) noexcept {
  for (int x = 0; x < width; ++x) row[x] += gain[x];
}

QEF_HOT_KERNEL void RoundRow(const float* row, std::uint8_t* greys, int width) noexcept {
  for (int x = 0; x < width; ++x) greys[x] = RoundToGrey(row[x]);
}

}  // namespace

void FillRamp(ColumnGain& gain, std::int64_t first, std::int64_t count, float from, float to) {
  if (count < 1) return;
  const float step = (to - from) / static_cast<float>(count);
  const std::int64_t end = std::min<std::int64_t>(first + count, std::ssize(gain));
  // Counting from the unclipped first column keeps the slope when the ramp starts left of the
  // gain.
  for (std::int64_t x = std::max<std::int64_t>(first, 0); x < end; ++x) {
    gain[x] = from + static_cast<float>(x - first) * step;
  }
}

ColumnGain SpreadGainPoints(std::span<const float> pointsDb, int width, bool exponential) {
  if (pointsDb.empty()) return {};
  const int count = static_cast<int>(pointsDb.size());
  // For a width of 100 and 4 points the share is 25, and the points lie at columns 12, 37, 62 and
  // 87; the columns outside them hold the nearest point's value. With more points than columns the
  // share is 0, and the last point fills everything.
  const int share = width / count;
  ColumnGain gain(width, pointsDb.back());
  std::fill_n(gain.begin(), share / 2, pointsDb.front());
  for (int point = 1; point < count; ++point) {
    FillRamp(gain, share / 2 + (point - 1) * share, share, pointsDb[point - 1], pointsDb[point]);
  }
  for (float& value : gain) {
    value = exponential ? std::pow(kGainBase, value / kDbPerDecade) : value / kDbPerDecade;
  }
  return gain;
}

void AddColumnGain(const ColumnGain& gain, cv::Mat1f& image) {
  // Any other gain must have at least as many values as the image has columns, because AddRow does
  // not check.
  if (gain.empty()) return;
  for (int y = 0; y < image.rows; ++y) AddRow(gain.data(), image[y], image.cols);
}

void RoundToFrame(const cv::Mat1f& image, cv::Mat1b frame) {
  for (int y = 0; y < image.rows; ++y) RoundRow(image[y], frame[y], image.cols);
}

}  // namespace qef
