/*
 * Converts a fixed-point region to float, filters it there and writes it back rounded, for
 * pre-smoothing, gradient suppression or inverse diffusion. Each of these steps borrows the same
 * three float planes from WaveletWorkPlanes, which must have been reserved large enough
 * beforehand. One plane keeps the unfiltered values, so the region can be overwritten while its
 * neighbourhoods are still being read.
 */
#include "speckle/wavelet/edgebranch.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"
#include "speckle/wavelet/fixedpoint.h"
#include "speckle/wavelet/gaussianblur.h"

namespace qef::wavelet {
namespace {

// Sets every element of `out` to valueAt(y, x).
template <typename T, typename ValueAt>
void Generate(cv::Mat_<T> out, const ValueAt& valueAt) {
  for (int y = 0; y < out.rows; ++y) {
    T* row = out[y];
    for (int x = 0; x < out.cols; ++x) row[x] = valueAt(y, x);
  }
}

void Gaussian(const cv::Mat1f& src, float sigma, cv::Mat1f dst) {
  // Negated so that a NaN sigma also copies the plane instead of reaching the blur.
  if (!(sigma >= PresmoothingRules::kSmallestSigma)) return src.copyTo(dst);
  ReplicatedGaussianBlur(src, sigma, dst);
}

// The magnitude of the Sobel derivatives, scaled to a slope per element.
void Gradient(const cv::Mat1f& src, cv::Mat1f scratch, cv::Mat1f dst) {
  // A ramp of 1 per element gives a 3x3 Sobel response of 8, which this brings back to 1.
  constexpr double kSobelToSlope = 0.125;
  cv::Sobel(src, dst, CV_32F, 1, 0, 3, kSobelToSlope, 0, cv::BORDER_REPLICATE);
  cv::Sobel(src, scratch, CV_32F, 0, 1, 3, kSobelToSlope, 0, cv::BORDER_REPLICATE);
  Generate(dst, [&](int y, int x) {
    return std::sqrt(dst(y, x) * dst(y, x) + scratch(y, x) * scratch(y, x));
  });
}

// The five-point Laplacian whose outer points lie `reach` elements away.
float Laplacian(const cv::Mat1f& src, int y, int x, int reach) {
  // Outer points stop at the border: with a reach of 3, column 1 reads column 0 on its left.
  const float vertical =
      src(y - std::min(reach, y), x) + src(y + std::min(reach, src.rows - 1 - y), x);
  const float horizontal =
      src(y, x - std::min(reach, x)) + src(y, x + std::min(reach, src.cols - 1 - x));
  return vertical + horizontal - 4 * src(y, x);
}

// One explicit step of linear diffusion.
void Smooth(const cv::Mat1f& src, cv::Mat1f dst) {
  // At 0.2 the element and its four neighbours weigh 0.2 each, so the result is an average and,
  // rounding aside, exceeds no input. `src` and `dst` must not share memory, because neighbours
  // are read after earlier elements are written.
  constexpr float kStep = 0.2f;
  Generate(dst, [&](int y, int x) { return src(y, x) + kStep * Laplacian(src, y, x, 1); });
}

// The factor that brings the largest magnitude to 1, or 1 for a plane that is all but 0.
float NormalisingFactor(const cv::Mat1f& plane) {
  constexpr double kFlat = 0.001;
  const double largest = cv::norm(plane, cv::NORM_INF);
  return largest > kFlat ? 1 / static_cast<float>(largest) : 1;
}

// q = g * PerKnee(knee).
float PerKnee(float knee) {
  constexpr double kKneeOffset = 0.001;  // keeps a knee of 0 from dividing by it
  return static_cast<float>(1 / (kFixedPerGrey * knee + kKneeOffset));
}

}  // namespace

void WaveletWorkPlanes::Reserve(cv::Size size) {
  for (cv::Mat1f& plane : m_planes) plane.create(size);
}

void WaveletWorkPlanes::Release() {
  for (cv::Mat1f& plane : m_planes) plane.release();
}

// Headers of their own, not sub-matrices, whose surroundings OpenCV's filters would read.
WaveletWorkPlanes::Planes WaveletWorkPlanes::Of(cv::Size size) {
  // These headers do not own the memory: they are valid until the planes are released or
  // reallocated, and the next call hands out the same elements.
  Planes planes;
  std::ranges::transform(m_planes, planes.begin(), [&](cv::Mat1f& plane) {
    return cv::Mat1f(size.height, size.width, plane[0]);
  });
  return planes;
}

void Presmooth(cv::Mat1s plane, const PresmoothingRules& rules, float detailLimit, cv::Mat1s detail,
               WaveletWorkPlanes& work) {
  if (!rules.Smooths() && !rules.MakesDetail()) return;
  const WaveletWorkPlanes::Planes planes = work.Of(plane.size());
  const cv::Mat1f &values = planes[0], &smoothed = planes[1], &blurred = planes[2];
  plane.convertTo(values, CV_32F);
  // Below the smallest sigma this is a plain copy, so rules that only make detail leave the plane
  // unchanged.
  Gaussian(values, rules.SmoothGauss, smoothed);
  if (rules.MakesDetail()) {
    Gaussian(values, rules.NoiseGauss, blurred);
    Generate(detail, [&](int y, int x) {
      const float difference = (values(y, x) - blurred(y, x)) * rules.NoiseAmp +
                               (smoothed(y, x) - blurred(y, x)) * rules.NoiseDogWeight;
      // Wrap loses nothing while detailLimit stays below 8,192 greys, which is 32,768 in fixed
      // point.
      return Wrap(TruncateTo<int>(Clip(difference, kFixedPerGrey * detailLimit)));
    });
  }
  Generate(plane, [&](int y, int x) { return RoundToFixed(smoothed(y, x)); });
}

void SuppressGradients(cv::Mat1s region, const Suppression& suppression, WaveletWorkPlanes& work) {
  constexpr double kNegligibleStrength = 0.0001;
  if (!(std::abs(suppression.strength) > kNegligibleStrength)) return;
  const WaveletWorkPlanes::Planes planes = work.Of(region.size());
  const cv::Mat1f &values = planes[0], &gradient = planes[1], &smoothed = planes[2];
  region.convertTo(values, CV_32F);
  // The plane for the smoothed gradient is scratch here, so Smooth may fill it only afterwards.
  Gradient(values, smoothed, gradient);
  if (suppression.smoothsGradient) Smooth(gradient, smoothed);

  const cv::Mat1f& slopes = suppression.smoothsGradient ? smoothed : gradient;
  const float perKnee = PerKnee(suppression.knee);
  Generate(region, [&](int y, int x) {
    const float slope = suppression.strength * slopes(y, x);
    const float knees = slope * perKnee;
    // With a knee of 1 grey, a slope of 4 gives q of about 1 and lowers the value by 2; a slope of
    // 1 lowers it by 0.06, which rounds away. In this form an infinite q^2 gives a factor of 1,
    // where q^2 / (1 + q^2) would give NaN.
    return RoundToFixed(values(y, x) - (1 - 1 / (knees * knees + 1)) * slope);
  });
}

double LargestStrength(float knee) {
  // The Sobel derivatives of an int16 region, scaled to a slope, reach 4 * 65,535 / 8 each.
  constexpr double kLargestGradient = 46341;
  constexpr double kLargestFloat = std::numeric_limits<float>::max();
  // The first bound keeps g finite, the second q^2; a knee of 0 makes PerKnee 1000 and so the
  // second bound the smaller.
  const double largestSlope =
      std::min(kLargestFloat, std::sqrt(kLargestFloat) / std::abs(PerKnee(knee)));
  return largestSlope / kLargestGradient;
}

void DiffuseInversely(cv::Mat1s region, const InverseDiffusion& diffusion,
                      WaveletWorkPlanes& work) {
  if (diffusion.strength == 0) return;
  const WaveletWorkPlanes::Planes planes = work.Of(region.size());
  const cv::Mat1f &values = planes[0], &gradient = planes[1], &smoothed = planes[2];
  region.convertTo(values, CV_32F);
  Gradient(values, smoothed, gradient);
  Smooth(gradient, smoothed);

  // The maximum is taken over the whole region, so one strong edge weakens the effect everywhere
  // else.
  const float toUnit = NormalisingFactor(smoothed);
  Generate(region, [&](int y, int x) {
    // A negative base with a fractional power would give NaN, and a negative power would give
    // infinity where the gradient is 0.
    const float edginess = std::pow(std::abs(smoothed(y, x) * toUnit), std::abs(diffusion.power));
    // With full edginess and a strength of 0.1, a vertical edge from 0 to 100 has Laplacians of
    // 100 and -100 at reach 1 and becomes -10 to 110.
    return RoundToFixed(values(y, x) -
                        Laplacian(values, y, x, diffusion.reach) * (diffusion.strength * edginess));
  });
}

}  // namespace qef::wavelet
