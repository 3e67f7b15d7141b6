/*
 * Exposes the edge filters as C functions on an opaque handle, with the bodies run inside Guarded.
 * Creation, level, frame and release calls serve any filter; the contrast calls first check the
 * handle's type and let a host run the steps itself. That order is EnsureBuffer, Sync1,
 * MaskProcess1, EdgeMask, Normalization, Sync2, Process2, Sync3. Steps without an image argument
 * work on the filter's own planes, so the host has to have the earlier results written there,
 * through pointers from QEF_Contrast_GetRawData.
 */
#include <tuple>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/tissue.h"
#include "tissue/edge/contrastenhance.h"
#include "tissue/edge/edgefilter.h"

using namespace qef;

// Ties the handle to the base class, so the shared calls reach each filter through its virtual
// methods.
template <>
struct qef::Behind<QEF_KEdge> {
  using Class = CEdgeEhanceFilterBase;
};

namespace {

CContrastEnhance& Contrast(QEF_KEdge* handle) {
  auto* filter = dynamic_cast<CContrastEnhance*>(&Object(handle));
  // Refuse must not return, because the pointer is dereferenced next.
  if (filter == nullptr) Refuse("handle is a filter of another type than ", kContrastEnhanceType);
  return *filter;
}

}  // namespace

// The size is not used: the contrast filter sizes its planes in EnsureBuffer or with each frame.
QEF_KEdge* QEF_KEdge_CreateEdgeEhanceFilter(int32_t /*height*/, int32_t /*width*/,
                                            Tovrand* source) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_KEdge>(CreateEdgeEhanceFilter(*NotNull("source", source)));
  });
}

void QEF_KEdge_UpdateFilterLevel(QEF_KEdge* handle, int32_t level) {
  // The answer whether every preset has the level is dropped here, and a negative level is
  // ignored.
  Guarded([&] { Object(handle).UpdateFilterLevel(level); });
}

void QEF_KEdge_FrameProcess(QEF_KEdge* handle, const uint8_t* src, uint8_t* dst, int32_t height,
                            int32_t width, int32_t pitch) {
  Guarded([&] { Object(handle).FrameProcess(src, dst, height, width, pitch); });
}

void QEF_KEdge_Release(QEF_KEdge* handle) { Release(handle); }

int32_t QEF_Contrast_ParamLevel(QEF_KEdge* handle) {
  return Guarded(0, [&] { return Contrast(handle).Level(); });
}

void* QEF_Contrast_GetRawData(QEF_KEdge* handle, int32_t index) {
  // Diffused holds bytes, weighted and edge floats, and mask doubles. A pointer lasts until
  // EnsureBuffer, which FrameProcess also calls, replaces the planes.
  return Guarded(nullptr, [&] { return Contrast(handle).RawData(index); });
}

void QEF_Contrast_EnsureBuffer(QEF_KEdge* handle, int32_t width, int32_t height) {
  Guarded([&] { Contrast(handle).EnsureBuffer({width, height}); });
}

void QEF_Contrast_Sync1(QEF_KEdge* handle, int32_t width, int32_t height, const uint8_t* src,
                        int32_t* low, int32_t* high, int32_t* mid) {
  Guarded([&] {
    // All three pointers are checked before any work, and they are written only once the step has
    // succeeded. The outputs run low, high, mid, unlike the fields of GreyLandmarks.
    auto outputs = std::tie(*NotNull("low", low), *NotNull("high", high), *NotNull("mid", mid));
    const GreyLandmarks greys = Contrast(handle).Sync1(Packed("src", src, width, height));
    outputs = std::tuple(greys.low, greys.high, greys.mid);
  });
}

void QEF_Contrast_MaskProcess1(QEF_KEdge* handle, const uint8_t* diffused, const uint8_t* src,
                               int32_t width, int32_t height, int32_t low, int32_t high,
                               int32_t mid, float* out) {
  Guarded([&] {
    // Reorders the greys from the argument order low, high, mid to the struct's low, mid, high.
    Contrast(handle).MaskProcess1(Packed("diffused", diffused, width, height),
                                  Packed("src", src, width, height), {low, mid, high},
                                  Packed("out", out, width, height));
  });
}

void QEF_Contrast_EdgeMask(QEF_KEdge* handle, const uint8_t* diffused, const uint8_t* src,
                           int32_t width, int32_t height, float* edge, double* mask) {
  Guarded([&] {
    Contrast(handle).EdgeMask(
        Packed("diffused", diffused, width, height), Packed("src", src, width, height),
        Packed("edge", edge, width, height), Packed("mask", mask, width, height));
  });
}

void QEF_Contrast_Normalization(QEF_KEdge* handle, int32_t width, int32_t height) {
  Guarded([&] { Contrast(handle).Normalization({width, height}); });
}

void QEF_Contrast_Sync2(QEF_KEdge* handle, int32_t width, int32_t height, void* /*unused*/,
                        int32_t* mode, int32_t* low, int32_t* top) {
  Guarded([&] {
    auto outputs = std::tie(*NotNull("mode", mode), *NotNull("low", low), *NotNull("top", top));
    const EdgeLandmarks edges = Contrast(handle).Sync2({width, height});
    outputs = std::tuple(edges.mode, edges.low, edges.top);
  });
}

void QEF_Contrast_Process2(QEF_KEdge* handle, int32_t width, int32_t height, void* /*unused*/,
                           int32_t mode, int32_t low, int32_t top, int32_t offset) {
  // The offset counts pixels, so a strip from row 100 of a frame 512 wide starts at 51200. Strips
  // can be processed separately with the landmarks of the whole frame, but each just once, since
  // the weighted plane is changed in place.
  Guarded([&] { Contrast(handle).Process2({width, height}, {mode, low, top}, offset); });
}

void QEF_Contrast_Sync3(QEF_KEdge* handle, int32_t width, int32_t height, uint8_t* dst) {
  Guarded([&] { Contrast(handle).Sync3(Packed("dst", dst, width, height)); });
}
