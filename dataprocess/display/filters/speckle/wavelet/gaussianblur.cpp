#include "speckle/wavelet/gaussianblur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "common/hotkernel.h"

namespace qef::wavelet {
namespace {

constexpr float kTapsPerSigma = 6;

// Half the taps less the centre one.
double Radius(float sigma) {
  const float taps = kTapsPerSigma * sigma;  // in single precision, as the kernel was always sized
  const double wide = std::isfinite(taps) ? taps : kTapsPerSigma * static_cast<double>(sigma);
  return std::floor(std::trunc(wide) / 2);
}

double Gauss(double offset, double sigma) {
  return std::exp(-offset * offset / (2 * sigma * sigma));
}

// The sum of Gauss over the offsets 0 .. radius.
double HalfSum(double sigma, double radius) {
  // Up to here the taps are added one by one; a longer kernel has a sigma above 20,000.
  constexpr double kLongestWalk = 1 << 16;
  if (radius <= kLongestWalk) {
    double sum = 0;
    for (double offset = radius; offset >= 0; --offset) sum += Gauss(offset, sigma);
    return sum;
  }
  // Euler-Maclaurin: the integral, the mean of the ends and the correction of the first derivative.
  // The odd derivatives vanish at 0, and at the far end the next correction is below 1e-15.
  const double end = Gauss(radius, sigma);
  const double integral =
      sigma * std::sqrt(std::numbers::pi / 2) * std::erf(radius / (sigma * std::numbers::sqrt2));
  return integral + (1 + end) / 2 - radius * end / (12 * sigma * sigma);
}

// A weight so small that a line of 2^16 pixels loses less than 2^-24 of its mass without it. Its
// products with whole numbers and with one another stay normal floats, which keep their speed.
float Weight(double share) {
  constexpr double kNegligible = 0x1p-40;
  return share < kNegligible ? 0 : static_cast<float>(share);
}

// The shares of the pixels of a line of `length` in its blurred pixels.
class FoldedWeights {
 public:
  FoldedWeights(float sigma, int length) : m_inner(length), m_end(length) {
    if (length == 1) {
      m_end[0] = 1;
      return;
    }
    const double radius = Radius(sigma);
    const double half = HalfSum(sigma, radius);
    const double total = 2 * half - 1;
    double beyond = half;  // the sum of Gauss over the offsets from `offset` to the radius
    for (int offset = 0; offset < length && offset <= radius; ++offset) {
      const double tap = Gauss(offset, sigma);
      m_inner[offset] = Weight(tap / total);
      m_end[offset] = Weight(std::max(beyond, 0.0) / total);
      beyond -= tap;
    }
  }

  // The share of pixel `from` in blurred pixel `to`.
  float operator()(int to, int from) const {
    const int last = Length() - 1;
    if (from == 0) return m_end[to];
    if (from == last) return m_end[last - to];
    return m_inner[std::abs(from - to)];
  }

  int Length() const { return static_cast<int>(m_end.size()); }
  // By the distance from an inner pixel, whose tap it is.
  const std::vector<float>& Inner() const { return m_inner; }
  // By the distance from an end pixel, which takes every tap at or beyond it.
  const std::vector<float>& End() const { return m_end; }

 private:
  std::vector<float> m_inner;
  std::vector<float> m_end;
};

QEF_HOT_KERNEL void ScaleRow(const float* row, float factor, float* out, int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] = factor * row[x];
}

QEF_HOT_KERNEL void AddScaledRow(const float* row, float factor, float* out, int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] += factor * row[x];
}

void BlurColumns(const cv::Mat1f& src, const FoldedWeights& weights, cv::Mat1f dst) {
  for (int y = 0; y < dst.rows; ++y) {
    ScaleRow(src[0], weights(y, 0), dst[y], dst.cols);
    for (int from = 1; from < src.rows; ++from) {
      const float share = weights(y, from);
      if (share != 0) AddScaledRow(src[from], share, dst[y], dst.cols);
    }
  }
}

// Each pixel of a row adds its value times its shares to the whole row. The shares of an inner
// pixel are a stretch of its taps mirrored about the centre.
void BlurRows(cv::Mat1f plane, const FoldedWeights& weights) {
  const int width = plane.cols;
  if (width == 1) return;
  const std::vector<float>& inner = weights.Inner();
  const std::vector<float>& fromStart = weights.End();
  const std::vector<float> fromEnd(fromStart.rbegin(), fromStart.rend());
  std::vector<float> mirrored(2 * width - 1);
  for (int i = 0; i < std::ssize(mirrored); ++i) mirrored[i] = inner[std::abs(i - (width - 1))];

  std::vector<float> line(width);
  for (int y = 0; y < plane.rows; ++y) {
    float* out = plane[y];
    std::copy_n(out, width, line.begin());
    ScaleRow(fromStart.data(), line[0], out, width);
    AddScaledRow(fromEnd.data(), line[width - 1], out, width);
    if (inner[0] == 0) continue;  // a kernel so wide that only the ends count
    for (int from = 1; from < width - 1; ++from) {
      AddScaledRow(&mirrored[width - 1 - from], line[from], out, width);
    }
  }
}

}  // namespace

double GaussianTaps(float sigma) { return 2 * Radius(sigma) + 1; }

void FoldedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst) {
  BlurColumns(src, FoldedWeights(sigma, src.rows), dst);
  BlurRows(dst, FoldedWeights(sigma, src.cols));
}

}  // namespace qef::wavelet
