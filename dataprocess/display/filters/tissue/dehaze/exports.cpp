/*
 * Offers the dehazing filter to C callers as create, filter and delete functions on an opaque
 * handle, with the work of the first two run inside Guarded.
 */
#include <memory>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/tissue.h"
#include "tissue/dehaze/dehazefilter.h"

using namespace qef;

template <>
struct qef::Behind<QEF_deHazeFilter> {
  using Class = deHazeFilter;
};

QEF_deHazeFilter* QEF_deHazeFilter_Create(Tovrand* source) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_deHazeFilter>(
        std::make_unique<deHazeFilterImpl>(NotNull("source", source)));
  });
}

void QEF_deHazeFilter_filter(QEF_deHazeFilter* handle, const uint8_t* src, uint8_t* dst,
                             int32_t width, int32_t height, int32_t level) {
  // A null handle returns before the images are looked at, so dst stays as it was.
  if (handle == nullptr) return;
  Guarded([&] {
    Object(handle).filter(Packed("src", src, width, height), Packed("dst", dst, width, height),
                          level);
  });
}

void QEF_deHazeFilter_Delete(QEF_deHazeFilter* handle) { Release(handle); }
