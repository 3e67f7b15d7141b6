/*
 * Makes bright, thin structures stand out from speckle. One path builds a table from a grey map
 * and the image's extremes, then applies it in place or blends the result into another image. The
 * other operations smooth by a diffusion that weakens across strong edges, and measure ridges with
 * a hat filter along each axis. Their per-pixel arithmetic sits in row kernels that work on
 * floats, and the results are converted to bytes only at the end.
 */
#include "speckle/needle/needlefilters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <opencv2/imgproc.hpp>

#include "common/hotkernel.h"
#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kLowestKeptGrey = 50;
constexpr double kKeptShareOfBrightest = 0.9;
constexpr double kFadedMultipleOfDarkest = 1.9;

constexpr float kEdgeContrastSquared = 95;  // greys^2; a step of this size conducts by half

constexpr int kHatRadius = 7;                    // taps
constexpr float kHatScale = 4;                   // taps from the centre to the zero crossing
constexpr float kHatNorm = 0.8673250675201416f;  // 2 / (sqrt(3) pi^(1/4))
constexpr double kWeakestResponse = 0.01;        // of the strongest

// Grows with the difference up to about 9.7 greys and then shrinks, so small steps are levelled
// while edges last: a step of 10 yields 4.9, one of 50 only 1.8.
float Flux(float difference) {
  const float conduction = 1 / (difference * difference / kEdgeContrastSquared + 1);
  return conduction * difference;
}

QEF_HOT_KERNEL void DiffuseRow(const float* above, const float* row, const float* below,
                               float lambda, float* out, int width) noexcept {
  for (int x = 1; x < width - 1; ++x) {
    const float centre = row[x];
    out[x] = centre + lambda * (Flux(below[x] - centre) + Flux(above[x] - centre) +
                                Flux(row[x - 1] - centre) + Flux(row[x + 1] - centre));
  }
}

QEF_HOT_KERNEL void RidgeStrengthRow(const float* across, float* down, int width) noexcept {
  for (int x = 0; x < width; ++x) {
    // Negative responses are cut before squaring, or dark ridges would count like bright ones.
    const float horizontal = std::max(across[x], 0.0f);
    const float vertical = std::max(down[x], 0.0f);
    down[x] = std::sqrt(horizontal * horizontal + vertical * vertical);
  }
}

}  // namespace

StretchTable NeedleStretch(const cv::Mat1b& image, const GrayMap& grayMap) {
  constexpr double kAgainstZeroSpan = 1e-6;
  double darkest = 0;
  double brightest = 0;
  cv::minMaxLoc(image, &darkest, &brightest);
  const double faded = kFadedMultipleOfDarkest * grayMap[TruncateToGrey(darkest)];
  const double kept =
      std::max(kLowestKeptGrey, kKeptShareOfBrightest * grayMap[TruncateToGrey(brightest)]);
  // The weight falls from 1 at `kept` to 0 at `faded`. With 180 and 38, a grey of 100 that maps to
  // 109 lies half way down, weighs 1 - 1/16 and becomes 93.75. The small addend prevents a NaN
  // weight when the two limits are equal.
  const double falloff = -1 / (std::pow(kept - faded, 4) + kAgainstZeroSpan);

  StretchTable stretch{};
  for (int grey = 0; grey < 256; ++grey) {
    const double distance = std::min(grayMap[grey] - kept, 0.0);
    const double squared = distance * distance;
    // The mapped grey only sets the weight; what it scales is the original grey.
    stretch[grey] = grey * std::max(squared * falloff * squared + 1, 0.0) + 0.5;
  }
  return stretch;
}

// Works in place: the caller's pixels change although the matrix header is passed by value.
void ApplyStretch(const StretchTable& stretch, cv::Mat1b image) {
  GrayMap table{};
  std::transform(stretch.begin(), stretch.end(), table.begin(), TruncateToGrey<double>);
  cv::LUT(image, table, image);
}

void BlendWhereBrighter(const cv::Mat1b& src, const StretchTable& stretch, double alpha,
                        cv::Mat1b dst) {
  // A table of all pairs of greys is far smaller than a frame, and spares a branch on speckle.
  cv::Mat1b blended(256, 256);
  for (int needle = 0; needle < 256; ++needle) {
    const double target = stretch[needle];
    std::uint8_t* row = blended[needle];
    for (int grey = 0; grey < 256; ++grey) {
      row[grey] = TruncateToGrey(grey < target ? grey * (1 - alpha) + target * alpha : grey);
    }
  }
  // A newly allocated matrix has no gaps between its rows, so one index reaches each pair.
  const std::uint8_t* table = blended.data;
  for (int y = 0; y < dst.rows; ++y) {
    std::transform(dst[y], dst[y] + dst.cols, src[y], dst[y],
                   [table](int grey, int needle) { return table[needle * 256 + grey]; });
  }
}

void AnisotropicDiffusion(const cv::Mat1b& src, cv::Mat1b& dst, int iterations, float lambda) {
  cv::Mat1f current;
  src.convertTo(current, CV_32F);
  // Cloned rather than just allocated: DiffuseRow never writes the border, and after each swap the
  // other buffer is the one read.
  cv::Mat1f next = current.clone();
  for (int i = 0; i < iterations; ++i) {
    for (int y = 1; y < src.rows - 1; ++y) {
      DiffuseRow(current[y - 1], current[y], current[y + 1], lambda, next[y], src.cols);
    }
    cv::swap(current, next);
  }
  current.convertTo(dst, CV_8U);
}

HatKernels MakeHatKernels() {
  cv::Mat1f hat(1, 2 * kHatRadius + 1);
  const float height = kHatNorm / std::sqrt(kHatScale);
  for (int tap = 0; tap < hat.cols; ++tap) {
    const float x = static_cast<float>(tap - kHatRadius) / kHatScale;
    hat(tap) = (1 - x * x) * height * std::exp(-x * x / 2);
  }
  // Cutting the hat off at 7 taps leaves a sum above 0, and flat areas would respond to it.
  hat -= cv::mean(hat);
  return {hat, cv::Mat1f(1, 1, 1.0f)};
}

void LineResponse(const cv::Mat1b& src, cv::Mat1b& dst) {
  const auto [hat, delta] = MakeHatKernels();
  cv::Mat1f across;
  cv::Mat1f strength;
  // The hat along x answers to vertical lines, the hat along y to horizontal ones. Replicated
  // borders keep the frame's edge from acting as a step.
  cv::sepFilter2D(src, across, CV_32F, hat, delta, {-1, -1}, 0, cv::BORDER_REPLICATE);
  cv::sepFilter2D(src, strength, CV_32F, delta, hat, {-1, -1}, 0, cv::BORDER_REPLICATE);
  for (int y = 0; y < src.rows; ++y) RidgeStrengthRow(across[y], strength[y], src.cols);
  cv::normalize(strength, strength, 0, 1, cv::NORM_MINMAX);
  cv::threshold(strength, strength, kWeakestResponse, 0, cv::THRESH_TOZERO);
  strength.convertTo(dst, CV_8U, 255);
}

}  // namespace qef
