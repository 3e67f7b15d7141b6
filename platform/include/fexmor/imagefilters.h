// The image library's filters. Images are floats in grey levels (0 .. 255); borders are replicated.
#pragma once

#include <cstdint>
#include <vector>

#include "platformapi.h"

namespace fex {

struct CSize {
  std::int32_t width;
  std::int32_t height;
};

// The schedule of a diffusion: every array has one entry for each iteration. Diffusivities are in
// pixels^2 per unit of time.
struct PLATFORM_API PDEParams {
  PDEParams() : PDEParams(1) {}
  explicit PDEParams(int count);

  int iterations;
  std::vector<float> alphaA;    // diffusivity along a vessel; across it there is none
  std::vector<float> alphaB;    // diffusivity across the local direction where there is no vessel
  std::vector<float> alphaC;    // diffusivity along the local direction where there is no vessel
  std::vector<float> sigma;     // pixels: the blur under which gradients are taken
  std::vector<float> rho;       // pixels: the blur that pools gradients into a direction
  std::vector<float> timeStep;  // any length is stable
  // The oriented slope that counts as half a vessel, in tens of grey levels per pixel: the larger,
  // the more structure is smoothed away as speckle.
  std::vector<float> diffusionParam;
  std::vector<float> fidelity;  // pull back towards the input, per unit of time
};

// Shapes the noise that takes the place of an image's finest detail.
struct NoiseParams {
  float noiseAmplification = 1;
  float noiseReduction = 0;  // damping per grey level of slope
  float dogSigma1 = 0;       // pixels: the two blurs of a difference of Gaussians
  float dogSigma2 = 0;
  float dogWeight = 0;
  float noiseMix = 0;                     // share of the raw detail
  std::int32_t noiseFilter = 0;           // 0 mixes in no raw detail
  std::int32_t noiseAbsMaxLimited = 255;  // grey levels
};

// An unsharp mask.
struct UsmParams {
  std::int32_t amount = 0;    // percent
  std::int32_t difth = 0;     // no filter reads it
  std::int32_t contrast = 0;  // level of enContrast
  std::int32_t radius = 3;    // the blur's kernel size in pixels
  float usmsigma = 1;         // pixels
};

// Smooths the packed image `data` in place, along vessels and not across them. No value leaves the
// input's range. The last iteration leaves two edge strengths, in grey levels per pixel: the slope
// in `map1`, and in `map2` the part of the pooled slope that has one direction, which also marks a
// vessel's crest. Under a sigma of 1 a step of 190 grey levels has a slope of 60.
// Returns false, and writes nothing, for a null pointer, an empty image or a short schedule.
PLATFORM_API bool diffusionFilter4SLX(float* data, int cols, int rows, float* map1, float* map2,
                                      PDEParams* params);

// The only `kind` of pixel that gaussianFilter_ipp knows: floats, by their size in bytes.
inline constexpr int kFloatPixels = 4;

// Blurs `src` into `dst`, which may be the same; rows are `width` pixels apart. An even kernel size
// counts as the next odd one, and a sigma of 0 or less copies.
PLATFORM_API void gaussianFilter_ipp(void* src, void* dst, int kind, CSize size, int width,
                                     float sigma, int kernelSize);

// Moves every pixel away from the image's mean by `level` percent of its distance, within 0 .. 255.
// A negative level lowers the contrast, down to none at -100. Rows are `width` pixels apart.
PLATFORM_API void enContrast(float* src, float* dst, CSize size, int width, int level);

}  // namespace fex
