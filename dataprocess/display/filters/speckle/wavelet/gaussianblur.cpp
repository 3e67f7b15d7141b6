#include "speckle/wavelet/gaussianblur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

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

  int Length() const { return static_cast<int>(m_end.size()); }
  // By the distance from an inner pixel, whose tap it is.
  const std::vector<float>& Inner() const { return m_inner; }
  // By the distance from an end pixel, which takes every tap at or beyond it.
  const std::vector<float>& End() const { return m_end; }

 private:
  std::vector<float> m_inner;
  std::vector<float> m_end;
};

QEF_HOT_KERNEL void AddScaledRow(const float* row, float factor, float* out, int width) noexcept {
  for (int x = 0; x < width; ++x) out[x] += factor * row[x];
}

// The kernel of a line that the replicated border gives: its taps up to the line's length, the
// outermost of them taking every tap beyond, which lands on the same end pixel from every pixel of
// the line.
cv::Mat1f FoldedKernel(const FoldedWeights& weights, double radius) {
  const int reach = static_cast<int>(std::min<double>(radius, weights.Length() - 1));
  cv::Mat1f kernel(2 * reach + 1, 1);
  for (int offset = 0; offset <= reach; ++offset) {
    const float tap = offset < reach ? weights.Inner()[offset] : weights.End()[reach];
    kernel(reach - offset) = kernel(reach + offset) = tap;
  }
  return kernel;
}

// Up to this many taps, convolving costs less than taking a line to the frequency domain and back.
constexpr int kLongestConvolvedKernel = 49;

// A plane may be part of a wider one, whose pixels beyond its edges must not count.
constexpr int kReplicatedBorder = cv::BORDER_REPLICATE | cv::BORDER_ISOLATED;

// The blur of a line of the plane in the frequency domain. Its inner pixels are convolved there,
// with a period long enough that no tap wraps around onto a pixel of the line; the end pixels add
// their shares apart.
class SpectralLine {
 public:
  SpectralLine(const FoldedWeights& weights, double radius)
      : m_length(weights.Length()),
        m_fromStart(weights.End()),
        m_fromEnd(m_fromStart.rbegin(), m_fromStart.rend()),
        m_innerPixelsCount(weights.Inner()[0] != 0) {
    // An inner pixel lies at most length - 2 pixels from any other.
    const int reach = static_cast<int>(std::min<double>(radius, m_length - 2));
    cv::Mat1f kernel = cv::Mat1f::zeros(1, cv::getOptimalDFTSize(m_length + reach));
    for (int offset = 0; offset <= reach; ++offset) {
      kernel(offset) = kernel((kernel.cols - offset) % kernel.cols) = weights.Inner()[offset];
    }
    cv::dft(kernel, m_spectrum);
  }

  int Period() const { return m_spectrum.cols; }

  // Blurs the line at the start of each row; the rest of the row is scratch.
  void Blur(cv::Mat1f lines) const {
    std::vector<float> starts(lines.rows), ends(lines.rows);
    for (int i = 0; i < lines.rows; ++i) {
      float* line = lines[i];
      starts[i] = std::exchange(line[0], 0.0f);
      ends[i] = std::exchange(line[m_length - 1], 0.0f);
      std::fill(line + m_length, line + Period(), 0.0f);
    }
    if (m_innerPixelsCount) {
      cv::dft(lines, lines, cv::DFT_ROWS);
      for (int i = 0; i < lines.rows; ++i) {
        const cv::Mat1f line = lines.row(i);
        cv::mulSpectrums(line, m_spectrum, line, cv::DFT_ROWS);
      }
      cv::dft(lines, lines, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_ROWS);
    } else {
      lines.colRange(0, m_length).setTo(0);
    }
    for (int i = 0; i < lines.rows; ++i) {
      AddScaledRow(m_fromStart.data(), starts[i], lines[i], m_length);
      AddScaledRow(m_fromEnd.data(), ends[i], lines[i], m_length);
    }
  }

  // Lines taken at a time: enough to share the transform's set-up, few enough to stay in cache.
  int LinesPerTurn(int lines) const {
    constexpr int kTurnElements = 1 << 18;
    return std::clamp(kTurnElements / Period(), 1, lines);
  }

 private:
  int m_length;
  std::vector<float> m_fromStart;  // each pixel's share of the first pixel
  std::vector<float> m_fromEnd;    // and of the last
  bool m_innerPixelsCount;         // false for a kernel so wide that only the ends count
  cv::Mat1f m_spectrum;
};

void SpectralColumns(const cv::Mat1f& src, const SpectralLine& line, cv::Mat1f dst) {
  cv::Mat1f turn(line.LinesPerTurn(src.cols), line.Period());
  for (int x = 0; x < src.cols; x += turn.rows) {
    const int count = std::min(turn.rows, src.cols - x);
    cv::Mat1f columns = turn(cv::Rect(0, 0, src.rows, count));
    cv::transpose(src.colRange(x, x + count), columns);
    line.Blur(turn.rowRange(0, count));
    cv::Mat1f out = dst.colRange(x, x + count);
    cv::transpose(columns, out);
  }
}

void SpectralRows(cv::Mat1f plane, const SpectralLine& line) {
  cv::Mat1f turn(line.LinesPerTurn(plane.rows), line.Period());
  for (int y = 0; y < plane.rows; y += turn.rows) {
    const int count = std::min(turn.rows, plane.rows - y);
    cv::Mat1f rows = turn(cv::Rect(0, 0, plane.cols, count));
    plane.rowRange(y, y + count).copyTo(rows);
    line.Blur(turn.rowRange(0, count));
    cv::Mat1f out = plane.rowRange(y, y + count);
    rows.copyTo(out);
  }
}

}  // namespace

double GaussianTaps(float sigma) { return 2 * Radius(sigma) + 1; }

void ReplicatedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst) {
  // OpenCV does as many multiply-adds a pixel as the kernel has taps on each axis. It serves a
  // kernel of up to twice the plane's shorter side whose pixel-taps are no more than those of the
  // widest such kernel on 1024 x 512, at most about 0.2 s on one core, so those planes keep the
  // bytes they have always had. Beyond 46,341 taps OpenCV 4.6 builds the kernel wrong: it squares
  // the offsets in int.
  constexpr double kLongestOpenCvKernel = 46341;
  constexpr double kOpenCvPixelTaps = 1024.0 * 512 * 1024;
  const double taps = GaussianTaps(sigma);
  const double shorterSide = std::min(src.rows, src.cols);
  if (taps <= std::min(2 * shorterSide, kLongestOpenCvKernel) &&
      taps * static_cast<double>(src.total()) <= kOpenCvPixelTaps) {
    const int size = static_cast<int>(taps);
    return cv::GaussianBlur(src, dst, {size, size}, sigma, sigma, cv::BORDER_REPLICATE);
  }
  FoldedGaussianBlur(src, sigma, dst);
}

void FoldedGaussianBlur(const cv::Mat1f& src, float sigma, cv::Mat1f dst) {
  const double radius = Radius(sigma);
  const FoldedWeights down(sigma, src.rows);
  const FoldedWeights across(sigma, src.cols);
  const cv::Mat1f downKernel = FoldedKernel(down, radius);
  const cv::Mat1f acrossKernel = FoldedKernel(across, radius);
  const bool convolvesDown = downKernel.rows <= kLongestConvolvedKernel;
  const bool convolvesAcross = acrossKernel.rows <= kLongestConvolvedKernel;
  const cv::Mat1f same(1, 1, 1.0f);

  if (convolvesDown) {
    const cv::Mat1f& first = convolvesAcross ? acrossKernel : same;
    cv::sepFilter2D(src, dst, CV_32F, first, downKernel, {-1, -1}, 0, kReplicatedBorder);
    if (convolvesAcross) return;
  } else {
    SpectralColumns(src, SpectralLine(down, radius), dst);
  }
  if (convolvesAcross) {
    cv::sepFilter2D(dst, dst, CV_32F, acrossKernel, same, {-1, -1}, 0, kReplicatedBorder);
  } else {
    SpectralRows(dst, SpectralLine(across, radius));
  }
}

}  // namespace qef::wavelet
