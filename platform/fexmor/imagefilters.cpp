/*
 * Blurs float images with a separable Gaussian and scales their contrast about the mean.
 * gaussianFilter_ipp makes half a kernel, folds it for each direction, and runs BlurLine over the
 * rows into a buffer and then over the columns into dst. As dst is written only after all of src
 * has been read, both may be the same image.
 */
#include "fexmor/imagefilters.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <stdexcept>

namespace fex {
namespace {

// The taps from the centre outwards.
std::vector<float> HalfGaussian(float sigma, int kernelSize) {
  // A zero, negative or NaN sigma leaves a single tap of 1, which copies the image.
  if (!(sigma > 0) || kernelSize < 2) return {1};
  // A size of 7 gives 4 taps; a size of 6 also gives 4 and so acts as 7.
  std::vector<float> taps(kernelSize / 2 + 1);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    const double distance = static_cast<double>(i) / sigma;
    taps[i] = static_cast<float>(std::exp(-distance * distance / 2));
  }
  // Every tap but the centre is applied on both sides, so it counts twice in the sum that scales
  // the kernel to 1.
  const float sum = 2 * std::accumulate(taps.begin(), taps.end(), 0.0f) - taps[0];
  for (float& tap : taps) tap /= sum;
  return taps;
}

// Past the far end of a line of `length`, every tap meets the replicated edge pixel, wherever it
// starts: such taps are summed into one that meets it at distance `length`, so that a kernel wider
// than the image costs no more than one as wide as it.
std::vector<float> Folded(const std::vector<float>& taps, std::ptrdiff_t length) {
  if (std::ssize(taps) <= length + 1) return taps;
  std::vector<float> folded(taps.begin(), taps.begin() + length + 1);
  // For a length of 2 and taps 0 to 4, tap 2 becomes the sum of taps 2, 3 and 4.
  folded[length] = std::accumulate(taps.begin() + length + 1, taps.end(), taps[length]);
  return folded;
}

// `lineAt` gives the line at a signed distance from the centre.
template <typename LineAt>
void BlurLine(const std::vector<float>& taps, LineAt lineAt, float* out, int count) {
  // Output builds up one tap at a time, so `out` must not overlap the lines being read.
  const float* centre = lineAt(0);
  const float centreTap = taps[0];
  for (int x = 0; x < count; ++x) out[x] = centreTap * centre[x];
  for (std::ptrdiff_t i = 1; i < std::ssize(taps); ++i) {
    const float* before = lineAt(-i);
    const float* after = lineAt(i);
    const float tap = taps[i];
    for (int x = 0; x < count; ++x) out[x] += tap * (before[x] + after[x]);
  }
}

}  // namespace

void gaussianFilter_ipp(void* src, void* dst, int kind, CSize size, int width, float sigma,
                        int kernelSize) {
  if (kind != kFloatPixels) throw std::invalid_argument("the Gaussian filter takes floats only");
  if (size.width < 1 || size.height < 1) return;
  const std::vector<float> taps = HalfGaussian(sigma, kernelSize);
  const std::vector<float> rowTaps = Folded(taps, size.width);
  const std::vector<float> columnTaps = Folded(taps, size.height);
  const std::ptrdiff_t radius = std::ssize(rowTaps) - 1;
  const std::ptrdiff_t cols = size.width;

  // After folding, the radius is at most the row length, which bounds this buffer to three rows.
  std::vector<float> padded(cols + 2 * radius);
  std::vector<float> across(cols * size.height);
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    // `width` is the distance between rows in floats, not bytes.
    const float* row = static_cast<const float*>(src) + y * width;
    std::fill_n(padded.begin(), radius, row[0]);
    std::fill_n(std::copy_n(row, cols, padded.begin() + radius), radius, row[cols - 1]);
    const auto shifted = [&](std::ptrdiff_t i) { return &padded[radius + i]; };
    BlurLine(rowTaps, shifted, &across[y * cols], size.width);
  }
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    // Rows beyond the top or bottom repeat the edge row, as the padding does for columns.
    const auto neighbour = [&](std::ptrdiff_t i) {
      return &across[std::clamp<std::ptrdiff_t>(y + i, 0, size.height - 1) * cols];
    };
    BlurLine(columnTaps, neighbour, static_cast<float*>(dst) + y * width, size.width);
  }
}

void enContrast(float* src, float* dst, CSize size, int width, int level) {
  if (size.width < 1 || size.height < 1) return;
  double sum = 0;
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    sum = std::accumulate(src + y * width, src + y * width + size.width, sum);
  }
  const auto mean = static_cast<float>(sum / size.width / size.height);
  // Level 50 gives a gain of 1.5, which moves grey 120 to 130 about a mean of 100. Levels of -100
  // and below flatten the image to its mean.
  const float gain = std::max(1 + static_cast<float>(level) / 100, 0.0f);
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    std::transform(src + y * width, src + y * width + size.width, dst + y * width, [=](float grey) {
      return std::clamp(mean + gain * (grey - mean), 0.0f, 255.0f);
    });
  }
}

}  // namespace fex
