#include "slx/specklefilter/filterwork.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "common/checks.h"
#include "common/saturate.h"

namespace qef::slx {
namespace {

// Fitted to the filter's times on one core. At the defaults a map of 3000 x 2400 takes 1.5e9, and
// one of 3162 x 2529, the largest, 1.6e9.
constexpr double kLevelSteps = 90;   // a pixel of any level, whatever the presets
constexpr double kPassSteps = 1;     // a smoothing or sharpening pass over a pixel
constexpr double kSobelSteps = 2.5;  // a slope
constexpr double kTapSteps = 0.7;    // a tap of one direction of a Gaussian
constexpr double kIterationSteps = 8;
// Even a level of one pixel costs its calls and buffers, up to 35 us.
constexpr double kLeastLevelPixels = 512;
constexpr double kMaxWork = 1.8e9;  // with the rest of a map, about 2 s

constexpr double kLeastSuppression = 0.0001;
constexpr double kLeastNoiseSigma = 0.1;

double Area(cv::Size size) { return static_cast<double>(size.width) * size.height; }

// The taps of both directions of the platform's Gaussian, one half of the kernel each: a kernel
// wider than the image folds onto its edges.
double GaussianTaps(double sigma, double kernelSize, cv::Size size) {
  if (!(sigma > 0) || kernelSize < 2) return 2;
  const double radius = std::floor(kernelSize / 2);
  return std::min(radius, static_cast<double>(size.width)) +
         std::min(radius, static_cast<double>(size.height)) + 2;
}

// The diffusion blurs three sigmas wide, but never wider than the image.
double DiffusionBlurTaps(float sigma, cv::Size size) {
  const double widest = std::max(size.width, size.height);
  const double reach = std::min(std::ceil(3 * std::max(double{sigma}, 0.0)), widest);
  return GaussianTaps(sigma, 2 * reach + 1, size);
}

// One iteration: a blur under which the slopes are taken, and three that pool them.
double IterationSteps(float sigma, float rho, cv::Size size) {
  return kIterationSteps +
         kTapSteps * (DiffusionBlurTaps(sigma, size) + 3 * DiffusionBlurTaps(rho, size));
}

// The edge probe's one iteration, and the level's schedule.
double DiffusionSteps(const fex::PDEParams& schedule, cv::Size size) {
  double steps = IterationSteps(1, 1, size);
  for (int k = 0; k < schedule.iterations; ++k) {
    steps += IterationSteps(schedule.sigma[k], schedule.rho[k], size);
  }
  return steps;
}

// A negative strength subtracts the smoothed slope ceil(-strength) - 1 times.
double SuppressionSteps(const SpecklePresets& presets) {
  const double strength = presets.gradK1;
  if (strength >= kLeastSuppression) return kSobelSteps + kPassSteps;
  const double subtractions = std::max(std::ceil(-strength) - 1, 0.0);
  const double smoothing = std::max(std::trunc(double{presets.Smooth1}), 0.0);
  return subtractions * (kSobelSteps + (smoothing + 1) * kPassSteps);
}

// The slope that damps the noise, and the two blurs of its texture.
double NoiseSteps(const fex::NoiseParams& noise, cv::Size size) {
  if (!(noise.dogSigma1 > kLeastNoiseSigma)) return kSobelSteps + kPassSteps;
  const int kernelSize = TruncateTo<int>(noise.dogSigma1 * 6) | 1;
  return kSobelSteps + kTapSteps * (GaussianTaps(noise.dogSigma1, kernelSize, size) +
                                    GaussianTaps(noise.dogSigma2, kernelSize, size));
}

}  // namespace

double FilterWork::Total() const {
  return levels + diffusion + sharpening + suppression + noise + unsharpMask;
}

FilterWork PlannedWork(const SpecklePresets& presets, const std::vector<fex::PDEParams>& schedules,
                       cv::Size map) {
  const double passes = std::max(presets.level.forward, 0) + presets.level.BackwardPasses();
  FilterWork work;
  cv::Size size = map;
  for (int level = 0; level < presets.levels; ++level) {
    const double pixels = std::max(Area(size), kLeastLevelPixels);
    work.levels += kLevelSteps * pixels;
    work.sharpening += kPassSteps * passes * pixels;
    // The middle levels diffuse their detail by the schedule of the next coarser one.
    if (level > 0 && level < presets.levels - 1) {
      work.diffusion += DiffusionSteps(schedules[level + 1], size) * pixels;
    }
    size = {(size.width + 1) / 2, (size.height + 1) / 2};
  }
  const double full = Area(map);
  work.suppression = SuppressionSteps(presets) * full;
  if (presets.defactor == 0) work.noise = NoiseSteps(presets.noise, map) * full;
  if (presets.unsharpMask.amount != 0) {
    work.unsharpMask = kTapSteps *
                       GaussianTaps(presets.unsharpMask.usmsigma, presets.unsharpMask.radius, map) *
                       full;
  }
  return work;
}

void CheckFilterWork(const std::string& section, const SpecklePresets& presets,
                     const std::vector<fex::PDEParams>& schedules, cv::Size map) {
  const FilterWork work = PlannedWork(presets, schedules, map);
  // A plan that is not a number is refused too.
  if (work.Total() <= kMaxWork) return;
  const std::array<std::pair<double, const char*>, 6> parts{
      {{work.levels, "SLXLevels"},
       {work.diffusion, "Iter, sigma and rho"},
       {work.sharpening, "forward and backward"},
       {work.suppression, "gradK1 and Smooth1"},
       {work.noise, "dogSigma1"},
       {work.unsharpMask, "radius"}}};
  const auto largest = *std::max_element(parts.begin(), parts.end());
  Refuse("the presets of ", section, " would filter a map of ", map.width, " x ", map.height,
         " in ", work.Total(), " pixel-steps, ", largest.first, " of them for ", largest.second,
         "; a map may take at most ", kMaxWork);
}

}  // namespace qef::slx
