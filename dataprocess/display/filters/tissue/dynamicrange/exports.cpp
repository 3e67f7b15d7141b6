/*
 * Offers the dynamic range controller as plain functions over an opaque handle. Apart from
 * Release, the functions run their bodies inside Guarded, and the pointers they dereference go
 * through NotNull first. Create makes the controller that the later calls reach through Object.
 */
#include <memory>

#include "common/checks.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/tissue.h"
#include "tissue/dynamicrange/controller.h"
#include "tissue/dynamicrange/record.h"

using namespace qef;

// Ties the handle type to the class behind it. An explicit specialisation has to stand before the
// first use that would instantiate it, so it stays above the functions.
template <>
struct qef::Behind<QEF_DynamicRange> {
  using Class = DynamicRangeControlImpl;
};

QEF_DynamicRange* QEF_DynamicRange_Create(void* /*first*/, Tovrand* /*source*/) {
  return Guarded(nullptr, [] {
    return NewHandle<QEF_DynamicRange>(std::make_unique<DynamicRangeControlImpl>());
  });
}

void QEF_DynamicRange_ReadAutoOptDataFromResource(Tovrand* source, DynamicRangeParam* param) {
  Guarded([&] { ReadPresets(*NotNull("source", source), *NotNull("param", param)); });
}

int32_t QEF_DynamicRange_Initialize(QEF_DynamicRange* handle, const DynamicRangeParam* param,
                                    const int32_t size[2], int32_t* outLow, int32_t* outHigh) {
  return Guarded(false, [&] {
    // Checked on its own line, because it is read by index below and not through the checked
    // result.
    NotNull("size", size);
    return Object(handle).Initialize(*NotNull("param", param), {size[0], size[1]},
                                     *NotNull("outLow", outLow), *NotNull("outHigh", outHigh));
  });
}

bool QEF_DynamicRange_FilterFrame(QEF_DynamicRange* handle, const ImageFrame* src,
                                  ImageFrame* dst) {
  return Guarded(false, [&] {
    return Object(handle).FilterFrame(*NotNull("src", src), *NotNull("dst", dst));
  });
}

int32_t QEF_DynamicRange_StartAuto(QEF_DynamicRange* handle, int32_t on, int32_t /*second*/) {
  return Guarded(0, [&] {
    Object(handle).StartAuto(on != 0);
    return 1;
  });
}

void QEF_DynamicRange_Clear(QEF_DynamicRange* handle) {
  Guarded([&] { Object(handle).Clear(); });
}

void QEF_DynamicRange_ClearOverRide(QEF_DynamicRange* handle) {
  Guarded([&] { Object(handle).ClearOverRide(); });
}

void QEF_DynamicRange_Release(QEF_DynamicRange* handle) { Release(handle); }
