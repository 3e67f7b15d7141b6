/*
 * Gives callers a set of plain functions over an opaque handle, behind which lives one
 * GrayScaleTimeFilter. Create makes the filter and release ends it; execute and selectmax look it
 * up through the handle and pack their loose arguments into its records. The filter keeps a motion
 * sequence between calls, so the frames of one stream belong to one handle, in order. The
 * black-image check needs no filter and works on its arguments alone.
 */
#include <algorithm>
#include <memory>

#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "contrast/timefilter/grayscaletimefilter.h"
#include "contrast/timefilter/persistence.h"
#include "qef/contrast.h"

using namespace qef;

template <>
struct qef::Behind<QEF_GrayScaleTimeFilter> {
  using Class = GrayScaleTimeFilter;
};

QEF_GrayScaleTimeFilter* qef_gray_scale_time_filter_create() {
  return Guarded(nullptr, [] {
    // The filter is built first and then handed to the handle, which owns it until the release.
    return NewHandle<QEF_GrayScaleTimeFilter>(std::make_unique<GrayScaleTimeFilter>());
  });
}

bool qef_gray_scale_time_filter_execute(QEF_GrayScaleTimeFilter* handle, int32_t width,
                                        int32_t height, const uint8_t* table,
                                        const uint8_t* previous, const uint8_t* current,
                                        uint8_t* out, const int32_t* strides, int32_t frameCount,
                                        double* score, const GrayScaleAffineParam* affine,
                                        const GrayScaleMviParam* mvi,
                                        const GrayScaleMviStartParam* start, int32_t mode) {
  return Guarded(false, [&] {
    return Object(handle).Execute({{width, height}, previous, current, out, strides}, frameCount,
                                  {mode, table, score, affine, mvi, start});
  });
}

void qef_gray_scale_time_filter_selectmax(QEF_GrayScaleTimeFilter* handle,
                                          const uint8_t* const* frames, int32_t count, uint8_t* out,
                                          int32_t width, int32_t height,
                                          const GrayScaleMviParam* mvi,
                                          const GrayScaleMviStartParam* start) {
  Guarded([&] { Object(handle).SelectMax(frames, count, out, {width, height}, mvi, start); });
}

bool qef_gray_scale_time_filter_checkblackimage(void* /*context*/, int32_t stride, int32_t rows,
                                                int32_t width, int32_t minRows, uint8_t threshold,
                                                const uint8_t* image) {
  return Guarded(false, [&] {
    // The narrower of the two counts, so that no row is read past its stride: a width of 640 with
    // a stride of 512 examines 512 pixels.
    const int columns = std::min(width, stride);
    if (rows <= 0 || columns <= 0) return rows > 0;  // a row without pixels is black
    // The demand is capped at the image's height: with 10 rows and minRows at 50, all 10 must be
    // black. A minRows of 0 or less is met by any image that gets this far.
    return HasBlackRows(Strided("image", image, columns, rows, stride), std::min(minRows, rows),
                        threshold);
  });
}

void qef_gray_scale_time_filter_release(QEF_GrayScaleTimeFilter* handle) { Release(handle); }
