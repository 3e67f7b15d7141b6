// The image library's speckle filter: a diffusion that stops at edges which stand out from the
// speckle. Images are packed 8-bit grey, log-compressed, with depth down the rows.
//
// Presets, from section <name> overridden by <name>:<preset>:
//   Iterations     12    0 .. 64      steps of the diffusion; each reaches two pixels further
//   EdgeThreshold  0.3   0.01 .. 100  the slope per pixel, in speckle levels, that halves the flow
//   Texture        0.1   0 .. 1       the share of the input that is blended back
//   Sharpness      0.3   0 .. 4       the gain of the final unsharp mask
#pragma once

#include <cstdint>

#include "platformapi.h"
#include "tovrand/tovrand.h"

namespace fex {

class PLATFORM_API CKspeckle {
 public:
  // `source` must outlive the instance.
  static CKspeckle* Create(Tovrand* source);
  static void Release(CKspeckle*& instance);

  virtual ~CKspeckle() = default;

  // Both passes and the finish on a whole frame; `dst` may be `src`. `option` adds that many
  // iterations, limited to 0 .. 16. False for an empty frame.
  virtual bool FilterFrame(const std::uint8_t* src, std::uint8_t* dst, int width, int height,
                           int option) = 0;

  // The flow along the coarser direction of the grid is weakened, so that the smoothing is round in
  // the tissue. Lengths are in mm; a sector's `columnSpacing` is in radians. Values that describe
  // no grid give square pixels and false.
  virtual bool SetGeometry(bool isSector, float rowSpacing, float columnSpacing, float startDepth,
                           float probeRadius) = 0;

  // Magnified speckle takes twice the iterations; a region that is scanned anew does not.
  virtual bool SetZoom(bool isZoomed, bool isRescanned) = 0;

  // Keeps a strip and measures its speckle level. False if it is empty or `*cancel` is set.
  virtual bool FirstStripPass(const std::uint8_t* input, int rowLength, int rows,
                              const bool* cancel, int option) = 0;

  // Writes that strip, filtered for the current speckle level. False without a first pass before
  // it, or if `*cancel` is set.
  virtual bool SecondStripPass(std::uint8_t* output, const bool* cancel) = 0;

  // Sharpens an assembled frame in place.
  virtual bool FinishFrame(std::uint8_t* frame, int width, int height) = 0;

  // The speckle level: its standard deviation in greys.
  virtual float GetStripValue() const = 0;
  virtual void SetStripValue(float speckleLevel) = 0;

  // Throws std::invalid_argument for a value outside its range, and then keeps the last preset.
  virtual bool LoadParameters(const char* preset, const char* name) = 0;
};

}  // namespace fex
