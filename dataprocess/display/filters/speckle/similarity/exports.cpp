/*
 * Exports the frame comparison: both buffers are taken as frames of one size and handed to
 * FrameSimilarity.
 */
#include <algorithm>

#include "common/frames.h"
#include "common/guard.h"
#include "qef/speckle.h"
#include "speckle/similarity/framesimilarity.h"

using namespace qef;

double QEF_motionestimation(const uint8_t* a, const uint8_t* b, int32_t width, int32_t height) {
  return Guarded(0.0, [&] {
    // A negative size counts as 0.
    const int columns = std::max(width, 0);
    const int rows = std::max(height, 0);
    return FrameSimilarity(Packed("a", a, columns, rows), Packed("b", b, columns, rows));
  });
}
