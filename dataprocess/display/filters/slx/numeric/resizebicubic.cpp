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

// ... 1 0 | 0 1 ... length - 1 | length - 1 ...
int Mirrored(std::int64_t index, std::int64_t length) {
  if (index >= 0 && index < length) return static_cast<int>(index);
  const std::int64_t period = 2 * length;
  const std::int64_t phase = (index % period + period) % period;
  return static_cast<int>(phase < length ? phase : period - 1 - phase);
}

// The taps of one direction, worked out for each output sample when it is made: a table of them
// would cost more than the image for a long, thin one.
class CubicTaps {
 public:
  CubicTaps(int inputLength, int outputLength)
      : m_inputLength(inputLength),
        m_scale(static_cast<double>(outputLength) / inputLength),
        m_shrink(std::min(m_scale, 1.0)),
        m_width(kKernelWidth / m_shrink),
        m_taps(TruncateTo<int>(std::ceil(m_width) + 2)),
        m_weights(m_taps) {
    FindWorkingTaps(outputLength);
  }

  int Count() const { return static_cast<int>(m_working.size()); }

  // The weights and source indices of output sample `k`, one of each for every working tap.
  void Sample(int k, double* weights, int* sources) const {
    const std::int64_t left = Weigh(k);
    for (std::size_t i = 0; i < m_working.size(); ++i) {
      const int tap = m_working[i];
      weights[i] = m_weights[tap];
      sources[i] = Mirrored(left + tap - 1, m_inputLength);
    }
  }

 private:
  static constexpr double kKernelWidth = 4;

  // Fills the weights of every tap for sample `k`, and returns the first tap's position.
  std::int64_t Weigh(int k) const {
    const double centre = (k + 1) / m_scale + 0.5 * (1 - 1 / m_scale);  // counted from 1
    const double left = std::floor(centre - m_width / 2);
    for (int t = 0; t < m_taps; ++t) {
      m_weights[t] = m_shrink * CubicWeight(m_shrink * (centre - (left + t)), kCatmullRom);
    }
    const double sum = std::accumulate(m_weights.begin(), m_weights.end(), 0.0);
    for (double& weight : m_weights) weight /= sum;
    return static_cast<std::int64_t>(left);
  }

  // A tap without weight in any sample would cost time, and spread NaN where it has no say. Most
  // taps show their weight in the first samples; only those that have none are followed to the end.
  void FindWorkingTaps(int outputLength) {
    std::vector<bool> working(m_taps, false);
    int idle = m_taps;
    for (int k = 0; k < outputLength && idle > 0; ++k) {
      Weigh(k);
      for (int t = 0; t < m_taps; ++t) {
        if (!working[t] && m_weights[t] != 0) {
          working[t] = true;
          --idle;
        }
      }
    }
    for (int t = 0; t < m_taps; ++t) {
      if (working[t]) m_working.push_back(t);
    }
  }

  int m_inputLength;
  double m_scale;
  double m_shrink;
  double m_width;
  int m_taps;
  std::vector<int> m_working;
  mutable std::vector<double> m_weights;  // of every tap, for the sample last weighed
};

void ResizeVertically(const cv::Mat1d& src, const CubicTaps& taps, int rows, cv::Mat1d& dst) {
  dst.create(rows, src.cols);
  std::vector<double> weights(taps.Count());
  std::vector<int> sources(taps.Count());
  std::vector<const double*> lines(taps.Count());
  for (int y = 0; y < dst.rows; ++y) {
    taps.Sample(y, weights.data(), sources.data());
    for (std::size_t t = 0; t < lines.size(); ++t) lines[t] = src[sources[t]];
    WeightedSum(lines, weights.data(), dst[y], dst.cols);
  }
}

// Strips that fit the cache are turned on their side, where the sums vectorise.
void ResizeHorizontally(const cv::Mat1d& src, const CubicTaps& taps, int cols, cv::Mat1d& dst) {
  constexpr int kStripRows = 32;
  dst.create(src.rows, cols);
  cv::Mat1d turned;
  cv::Mat1d resized;
  for (int top = 0; top < src.rows; top += kStripRows) {
    const cv::Range strip(top, std::min(top + kStripRows, src.rows));
    cv::transpose(src.rowRange(strip), turned);
    ResizeVertically(turned, taps, cols, resized);
    cv::transpose(resized, dst.rowRange(strip));
  }
}

}  // namespace

cv::Mat1d resizeBicubic(const cv::Mat1d& src, cv::Size size) {
  if (src.empty() || size.empty()) return {};
  const CubicTaps horizontal(src.cols, size.width);
  const CubicTaps vertical(src.rows, size.height);

  // The direction that shrinks more goes first, which keeps the intermediate image small.
  cv::Mat1d intermediate;
  cv::Mat1d dst;
  if (static_cast<double>(size.height) / src.rows >= static_cast<double>(size.width) / src.cols) {
    ResizeHorizontally(src, horizontal, size.width, intermediate);
    ResizeVertically(intermediate, vertical, size.height, dst);
  } else {
    ResizeVertically(src, vertical, size.height, intermediate);
    ResizeHorizontally(intermediate, horizontal, size.width, dst);
  }
  return dst;
}

}  // namespace qef::slx
