/*
 * Turns the host's raw pointers and numbers into checked types and passes them to the drivers. The
 * checks run inside Guarded, as does the work itself, so a refused argument and a failure in the
 * algorithm leave by the same way.
 */
#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "qef/stic.h"
#include "stic/drivers.h"

using namespace qef;

namespace {

Sweep CheckedSweep(const uint8_t* const* slices, int width, int height, int count,
                   double frameRate) {
  // Written as a negation so that NaN, for which the comparison is false, would be refused as
  // well.
  if (!(Finite("frameRate", frameRate) > 0)) {
    Refuse("frameRate is ", frameRate, "; it must be above 0");
  }
  const Sweep sweep{Array("slices", slices, AtLeast("count", count, 0)),
                    {AtLeast("width", width, 1), AtLeast("height", height, 1)},
                    frameRate};
  for (const uint8_t* slice : sweep.slices) CheckFrame("a slice", slice, sweep.size, width, 1);
  return sweep;
}

// `isB` decides the pixel layout: one byte a pixel, or else four.
cv::Mat CheckedSlice(void* slice, bool isB, int width, int height) {
  if (isB) return Packed("slice", static_cast<uint8_t*>(slice), width, height);
  return Packed("slice", static_cast<cv::Vec4b*>(slice), width, height);
}

float CheckedScale(const char* name, float scale) { return AtLeast(name, Finite(name, scale), 0); }

}  // namespace

SticSplitResult QEF_Stic_SplitVolume(const uint8_t* const* slices, int32_t width, int32_t height,
                                     int32_t count, double frameRate, double* cycleSeconds) {
  // Zero-filled but for the error code, so this fallback has no tables for the host to free.
  SticSplitResult notRun{};
  notRun.errorCode = QEF_STIC_NOT_RUN;
  return Guarded(notRun, [&] {
    return SticSplitVolume(CheckedSweep(slices, width, height, count, frameRate),
                           *NotNull("cycleSeconds", cycleSeconds));
  });
}

void QEF_Stic_Composition(void* slice, uint32_t code, bool isB, int32_t width, int32_t height,
                          int32_t maxUp, int32_t maxDown, int32_t maxLeft, int32_t maxRight,
                          float scaleX, float scaleY) {
  // Runs before the checks, so with all four at zero even a null slice is accepted.
  if (maxUp == 0 && maxDown == 0 && maxLeft == 0 && maxRight == 0) return;
  Guarded([&] {
    const LargestShifts largest{AtLeast("maxUp", maxUp, 0), AtLeast("maxDown", maxDown, 0),
                                AtLeast("maxLeft", maxLeft, 0), AtLeast("maxRight", maxRight, 0)};
    const cv::Point2f scale{CheckedScale("scaleX", scaleX), CheckedScale("scaleY", scaleY)};
    SticCompose(CheckedSlice(slice, isB, width, height), code, isB, largest, scale);
  });
}
