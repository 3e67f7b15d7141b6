/*
 * Exposes the spatial filters as C functions on an opaque handle. Creating a handle also loads the
 * preset and selects level 0, after which levels and frames go through the handle to the virtual
 * methods of the filter behind it. Two further functions work on a pair of frames without a
 * handle. Each body that may fail runs inside Guarded, which is given the value to return in its
 * place, null or false.
 */
#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/tissue.h"
#include "tissue/spatial/blackholes.h"
#include "tissue/spatial/spatialfilter.h"

using namespace qef;

// Tells the handle helpers which class stands behind the C type; Object(handle) then gives the
// base class, so one set of functions serves all filter types.
template <>
struct qef::Behind<QEF_SpatialFilter> {
  using Class = SpatialFilterAlgorithm;
};

QEF_SpatialFilter* QEF_SpatialFilter_Create(const char* type, Tovrand* source, const char* preset) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_SpatialFilter>(
        CreateSpatialFilter(NotNull("type", type), source, NotNull("preset", preset)));
  });
}

void QEF_SpatialFilter_UpdateLevel(QEF_SpatialFilter* handle, int32_t level) {
  Guarded([&] { Object(handle).UpdateLevel(level); });
}

// False is not only for failures: the lateral filter also returns it after merely copying a frame.
bool QEF_SpatialFilter_FilterFrame(QEF_SpatialFilter* handle, ImageFrame* in, ImageFrame* out) {
  return Guarded(
      false, [&] { return Object(handle).FilterFrame(*NotNull("in", in), *NotNull("out", out)); });
}

void QEF_SpatialFilter_Release(QEF_SpatialFilter* handle) { Release(handle); }

bool QEF_SpatialFilter_BlackHoleFilling(const ImageFrame* in, ImageFrame* out, int32_t isRect,
                                        int32_t isBlock, double threshold) {
  return Guarded(false, [&] {
    return FillBlackHolesByThreshold(*NotNull("in", in), *NotNull("out", out), isRect != 0,
                                     isBlock != 0, threshold);
  });
}

bool QEF_SpatialFilter_Gn0HolesFilter(const ImageFrame* in, ImageFrame* out) {
  return Guarded(false, [&] {
    if (!HavePixels("Cat_10", *NotNull("in", in), *NotNull("out", out))) return false;
    const FramePair frames = CheckedFrames(*in, *out);
    // Raises grey 0 to 1 and leaves the others. The output already has the input's size and type,
    // so the result lands in the caller's pixels. An empty frame skips this and still succeeds.
    if (!frames.in.empty()) cv::max(frames.in, cv::Scalar(1), cv::OutputArray(frames.out));
    return true;
  });
}
