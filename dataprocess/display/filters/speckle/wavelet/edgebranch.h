// The floating-point steps that only whole frames take. All work in place on fixed-point regions
// and repeat the region's border.
#pragma once

#include <array>
#include <limits>

#include <opencv2/core.hpp>

namespace qef::wavelet {

// Float planes that serve regions of any size up to the reserved one.
class WaveletWorkPlanes {
 public:
  using Planes = std::array<cv::Mat1f, 3>;

  void Reserve(cv::Size size);
  void Release();
  Planes Of(cv::Size size);

 private:
  Planes m_planes;
};

struct PresmoothingRules {
  static constexpr float kSmallestSigma = 0.25f;

  bool Smooths() const { return SmoothGauss >= kSmallestSigma; }
  bool MakesDetail() const { return NoiseGauss > kSmallestSigma; }

  float SmoothGauss = 0;     // sigma of the smoothing, pixels
  float NoiseGauss = 0;      // sigma of the blur that the detail is measured against, pixels
  float NoiseAmp = 1;        // weight of the plane less that blur
  float NoiseDogWeight = 0;  // weight of the smoothed plane less that blur
};

// Smooths `plane` and, if the rules make detail, writes that within +-detailLimit greys.
void Presmooth(cv::Mat1s plane, const PresmoothingRules& rules, float detailLimit, cv::Mat1s detail,
               WaveletWorkPlanes& work);

struct Suppression {
  float strength;
  float knee;  // greys per pixel; well below it a gradient has next to no effect
  bool smoothsGradient;
};

// Lowers the region by g * q^2 / (1 + q^2), with g = strength * gradient and q = g / knee.
void SuppressGradients(cv::Mat1s region, const Suppression& suppression, WaveletWorkPlanes& work);

// The largest magnitude of strength with which g and q^2 stay within float on every region. A
// region holds int16, whose gradient is at most 46,341.
double LargestStrength(float knee);

struct InverseDiffusion {
  float strength;
  float power;  // of the gradient, which is scaled to a largest value of 1
  int reach;    // of the Laplacian, elements
};

// Steepens edges by subtracting strength * gradient^power * Laplacian.
void DiffuseInversely(cv::Mat1s region, const InverseDiffusion& diffusion, WaveletWorkPlanes& work);

// The largest magnitude of strength whose product with the Laplacian of an int16 region, at most
// 8 * 32,767.5, stays within float.
inline constexpr double kLargestInverseStrength = std::numeric_limits<float>::max() / 262140;

}  // namespace qef::wavelet
