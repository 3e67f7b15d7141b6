#include "slx/numeric/resizebicubic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "common/cubic.h"
#include "common/saturate.h"
#include "slx/numeric/weightedsum.h"

namespace qef::slx {
namespace {

// For one direction: a row for each output sample, a column for each tap.
struct Contributions {
  cv::Mat1d weights;
  cv::Mat1i sources;
};

// ... 1 0 | 0 1 ... length - 1 | length - 1 ...
int Mirrored(std::int64_t index, std::int64_t length) {
  if (index >= 0 && index < length) return static_cast<int>(index);
  const std::int64_t period = 2 * length;
  const std::int64_t phase = (index % period + period) % period;
  return static_cast<int>(phase < length ? phase : period - 1 - phase);
}

// A tap without weight in any sample would cost time, and spread NaN where it has no say.
Contributions WithoutIdleTaps(const Contributions& table) {
  std::vector<cv::Mat> weights;
  std::vector<cv::Mat> sources;
  for (int tap = 0; tap < table.weights.cols; ++tap) {
    if (cv::countNonZero(table.weights.col(tap)) == 0) continue;
    weights.push_back(table.weights.col(tap));
    sources.push_back(table.sources.col(tap));
  }
  Contributions kept;
  cv::hconcat(weights, kept.weights);
  cv::hconcat(sources, kept.sources);
  return kept;
}

Contributions cubicContributions(int inputLength, int outputLength) {
  constexpr double kKernelWidth = 4;
  const double scale = static_cast<double>(outputLength) / inputLength;
  const double shrink = std::min(scale, 1.0);
  const double width = kKernelWidth / shrink;
  const int taps = TruncateTo<int>(std::ceil(width) + 2);

  Contributions table{cv::Mat1d(outputLength, taps), cv::Mat1i(outputLength, taps)};
  for (int k = 0; k < outputLength; ++k) {
    const double centre = (k + 1) / scale + 0.5 * (1 - 1 / scale);  // counted from 1
    const double left = std::floor(centre - width / 2);
    double* weights = table.weights[k];
    for (int t = 0; t < taps; ++t) {
      weights[t] = shrink * CubicWeight(shrink * (centre - (left + t)), kCatmullRom);
      table.sources(k, t) = Mirrored(static_cast<std::int64_t>(left) + t - 1, inputLength);
    }
    const double sum = std::accumulate(weights, weights + taps, 0.0);
    for (int t = 0; t < taps; ++t) weights[t] /= sum;
  }
  return WithoutIdleTaps(table);
}

void ResizeVertically(const cv::Mat1d& src, const Contributions& table, cv::Mat1d& dst) {
  dst.create(table.weights.rows, src.cols);
  std::vector<const double*> lines(table.weights.cols);
  for (int y = 0; y < dst.rows; ++y) {
    const int* sources = table.sources[y];
    for (std::size_t t = 0; t < lines.size(); ++t) lines[t] = src[sources[t]];
    WeightedSum(lines, table.weights[y], dst[y], dst.cols);
  }
}

// Strips that fit the cache are turned on their side, where the sums vectorise.
void ResizeHorizontally(const cv::Mat1d& src, const Contributions& table, cv::Mat1d& dst) {
  constexpr int kStripRows = 32;
  dst.create(src.rows, table.weights.rows);
  cv::Mat1d turned;
  cv::Mat1d resized;
  for (int top = 0; top < src.rows; top += kStripRows) {
    const cv::Range strip(top, std::min(top + kStripRows, src.rows));
    cv::transpose(src.rowRange(strip), turned);
    ResizeVertically(turned, table, resized);
    cv::transpose(resized, dst.rowRange(strip));
  }
}

}  // namespace

cv::Mat1d resizeBicubic(const cv::Mat1d& src, cv::Size size) {
  if (src.empty() || size.empty()) return {};
  const Contributions horizontal = cubicContributions(src.cols, size.width);
  const Contributions vertical = cubicContributions(src.rows, size.height);

  // The direction that shrinks more goes first, which keeps the intermediate image small.
  cv::Mat1d intermediate;
  cv::Mat1d dst;
  if (static_cast<double>(size.height) / src.rows >= static_cast<double>(size.width) / src.cols) {
    ResizeHorizontally(src, horizontal, intermediate);
    ResizeVertically(intermediate, vertical, dst);
  } else {
    ResizeVertically(src, vertical, intermediate);
    ResizeHorizontally(intermediate, horizontal, dst);
  }
  return dst;
}

}  // namespace qef::slx
