// Slow, obvious versions of the wavelet filter's steps.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "speckle/wavelet/diffusion.h"
#include "speckle/wavelet/sharpening.h"
#include "tests/support/images.h"

namespace qef::test::slow {

using std::int16_t;

// Adds `term` of the eight pixels around (x, y); i = 4 is the pixel itself and is left out. For
// example, i = 5 is the neighbour on the right. Beyond the border the nearest pixel is repeated.
template <typename Term>
int SumOverNeighbours(const cv::Mat1s& plane, int x, int y, Term term) {
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    if (i != 4) sum += term(Replicated(plane, x + i % 3 - 1, y + i / 3 - 1));
  }
  return sum;
}

// The Gaussian of (int)(6 sigma) taps made odd over the replicated border, tap by tap in double,
// down and then across.
inline cv::Mat1d ReplicatedGaussian(const cv::Mat1d& image, double sigma) {
  // A sigma of 1 gives 6 / 2 = 3, so 7 taps.
  const int radius = static_cast<int>(6 * sigma) / 2;
  std::vector<double> taps;
  for (int offset = -radius; offset <= radius; ++offset) {
    taps.push_back(std::exp(-offset * (offset / (2 * sigma * sigma))));
  }
  double total = 0;
  for (const double tap : taps) total += tap;
  const auto blurred = [&](const cv::Mat1d& source, int dx, int dy) {
    cv::Mat1d result(source.size());
    for (int y = 0; y < source.rows; ++y) {
      for (int x = 0; x < source.cols; ++x) {
        double sum = 0;
        for (int offset = -radius; offset <= radius; ++offset) {
          sum += taps[offset + radius] * Replicated(source, x + offset * dx, y + offset * dy);
        }
        // Dividing by the sum of the taps keeps a flat image flat.
        result(y, x) = sum / total;
      }
    }
    return result;
  };
  return blurred(blurred(image, 0, 1), 1, 0);
}

// The first and last columns stay 0, while the first and last rows use the repeated border. The
// shift rounds down, so a sum of -9 gives a mean of -2.
inline cv::Mat1s Detail(const cv::Mat1s& plane, int limit) {
  cv::Mat1s detail = cv::Mat1s::zeros(plane.size());
  for (int y = 0; y < plane.rows; ++y) {
    for (int x = 1; x < plane.cols - 1; ++x) {
      const int mean = SumOverNeighbours(plane, x, y, [](int value) { return value; }) >> 3;
      detail(y, x) = std::clamp(plane(y, x) - mean, -limit, limit);
    }
  }
  return detail;
}

// One lifting step on each row, whose length must be even. The odd samples are predicted first,
// because the even ones are then updated from the results. The last odd sample has no right
// neighbour and loses the whole left one; sample 0 stays as it is. The row 10, 20, 30, 44 becomes
// 10, 33, 0, 14, with the even samples in the first half, and is stored as a column.
inline cv::Mat1s LiftRowsAndTranspose(const cv::Mat1s& region) {
  const int n = region.cols;
  cv::Mat1s result(n, region.rows);
  for (int y = 0; y < region.rows; ++y) {
    std::vector<int16_t> t(region[y], region[y] + n);
    for (int i = 1; i <= n - 3; i += 2) t[i] -= (t[i - 1] + t[i + 1]) >> 1;
    t[n - 1] -= t[n - 2];
    for (int i = 2; i <= n - 2; i += 2) t[i] += (t[i - 1] + t[i + 1]) >> 2;
    for (int i = 0; i < n; ++i) result(i / 2 + (i % 2 == 0 ? 0 : n / 2), y) = t[i];
  }
  return result;
}

// The second pass works on the former columns and turns the result upright again, so the height
// must be even too.
inline cv::Mat1s Forward(const cv::Mat1s& region) {
  return LiftRowsAndTranspose(LiftRowsAndTranspose(region));
}

// With a `clipLimit` above 0, as on the finest level.
inline cv::Mat1s Diffuse(const cv::Mat1s& plane, const wavelet::InfluenceTable& table,
                         int clipLimit = 0) {
  // Counts the groups of eight columns that are clipped instead of looked up; the last group
  // counted is not used. With 32 columns the starts are 1, 9 and 17, so columns 1 to 16 are
  // clipped. Without a limit there are none.
  int groups = 0;
  for (int start = 1; clipLimit > 0 && start < plane.cols - 9; start += 8) ++groups;
  cv::Mat1s result(plane.size());
  for (int y = 0; y < plane.rows; ++y) {
    for (int x = 0; x < plane.cols; ++x) {
      const int own = plane(y, x);
      const auto clipped = [&](int n) { return std::clamp(n - own, -clipLimit, clipLimit); };
      // A difference of 0 reads entry 2048, and larger ones stop at the ends of the table.
      const auto tabulated = [&](int n) { return table[std::clamp(n - own + 2048, 0, 4095)]; };
      result(y, x) =
          x >= 1 && x <= 8 * (groups - 1)
              ? own + (static_cast<int16_t>(3 * SumOverNeighbours(plane, x, y, clipped) + 16) >> 5)
              : own + (SumOverNeighbours(plane, x, y, tabulated) >> 16);
    }
  }
  return result;
}

inline cv::Mat1s Sharpen(const cv::Mat1s& plane, float gain,
                         const wavelet::SharpeningRules& rules) {
  const int knee = 4 * rules.EdgeGuaiDian;
  // With -1020 no difference from -1020 upwards falls below the threshold, so none is halved.
  const int threshold = rules.DoSameEnhance ? -1020 : static_cast<int>(4.0 * rules.EdgeYuzhi);
  const int gain16 = static_cast<int>(16.0 * gain);
  cv::Mat1s result(plane.size());
  for (int i = 0; i < plane.size().area(); ++i) {
    const int x = i % plane.cols;
    const int y = i / plane.cols;
    const auto at = [&](int dx, int dy) -> int { return Replicated(plane, x + dx, y + dy); };
    const auto vertical = [&](int dx) { return (2 * at(dx, 0) + at(dx, -1) + at(dx, 1)) >> 2; };
    const int own = at(0, 0);
    if (x == 0 || x == plane.cols - 1) {
      // The gain is full up to the knee and falls to 0 at 1020. A knee of 1020 would divide by
      // zero, hence the separate case.
      const float taper =
          knee == 1020 ? 1 : std::clamp((1020.0f - plane(y, 0)) / (1020 - knee), 0.0f, 1.0f);
      int d = vertical(0) - own;
      if (-threshold < d && d < threshold) d >>= 1;
      result(i) = own + ((d * static_cast<int>(gain16 * taper)) >> 4);
      continue;
    }

    struct Line {
      int range, term;
      float share;
    };
    const auto line = [&](int dx, int dy, float share) {
      const auto [lowest, highest] = std::minmax({at(dx, dy), own, at(-dx, -dy)});
      const int d = ((at(dx, dy) + at(-dx, -dy) + 2 * own) >> 2) -
                    ((vertical(-1) + 2 * vertical(0) + vertical(1)) >> 2);
      return Line{highest - lowest, d < threshold ? d >> 1 : d, share};
    };
    std::array lines{line(1, 0, 0.5f), line(0, 1, 0.5f), line(1, 1, 0.5f), line(1, -1, 0.707105f)};
    // These five exchanges bring the smallest range to place 0 and the next one to place 3; places
    // 1 and 2 are not used afterwards. Ranges of 5, 3, 9 and 4 end as 3, 9, 5 and 4.
    for (const auto& [a, b] : {std::pair{0, 1}, {0, 2}, {0, 3}, {2, 1}, {3, 2}}) {
      if (lines[a].range > lines[b].range) std::swap(lines[a], lines[b]);
    }
    const Line& best = lines[0];
    // If the second line's range is not close enough to the best, the best line counts twice.
    const Line& second = lines[3].range - best.range < rules.EdgeTiQuYuzhi / 2 ? lines[3] : best;
    // With a gain of 1, a share of 0.5 and a pixel at or below the knee, g is 32. Each line then
    // adds 32 / 64, half of its term.
    const int g = std::lrint(
        knee == 1020 ? gain16 * 4 * best.share
                     : (1020 - std::min(std::max(own, knee), 1020)) *
                           (static_cast<float>(gain16 * 4.0 / (1020 - knee)) * best.share));
    result(i) = own + (static_cast<int16_t>(best.term * g) >> 6) +
                (static_cast<int16_t>(second.term * g) >> 6);
  }
  return result;
}

}  // namespace qef::test::slow
