/*
 * The C entry points of the fusion filter, which turn a handle into its C++ object and forward the
 * call. Each but the release runs inside Guarded, which is handed the call's fallback result:
 * null, false or kNoNeedleAngle.
 */
#include <memory>
#include <string_view>

#include "common/checks.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/speckle.h"
#include "speckle/fusion/xremean.h"

using namespace qef;

// Ties the handle type to the class whose methods the calls below reach. It must stand before any
// template that uses it is instantiated for this handle.
template <>
struct qef::Behind<QEF_KFusionFilter> {
  using Class = KFusionAlgorithmAPI;
};

QEF_KFusionFilter* QEF_KFusionFilter_Create(const char* name) {
  return Guarded(nullptr, [&]() -> QEF_KFusionFilter* {
    // The null check comes first because a string_view cannot be built from null. The match is
    // exact, and any other name yields null.
    if (std::string_view(NotNull("name", name)) != "XreMean") return nullptr;
    return NewHandle<QEF_KFusionFilter>(std::make_unique<XreMean>());
  });
}

bool QEF_KFusionFilter_Init(QEF_KFusionFilter* handle, const FusionParams* params,
                            FusionFrameRecord* records, const FusionSettings* settings,
                            const double* positions, int32_t positionCount,
                            const int32_t* const* validCounts, const float* levels) {
  return Guarded(false, [&] {
    // params and settings are dereferenced here, so they are checked before the call is made.
    return Object(handle).Init(*NotNull("params", params), NotNull("records", records),
                               *NotNull("settings", settings),
                               {positions, positionCount, validCounts}, NotNull("levels", levels));
  });
}

bool QEF_KFusionFilter_combine(QEF_KFusionFilter* handle, const uint8_t* const* frames,
                               void* /*reserved*/, uint8_t* dst, const FusionParams* params,
                               FusionFrameRecord* records, uint8_t* aux) {
  return Guarded(false, [&] { return Object(handle).combine(frames, dst, params, records, aux); });
}

float QEF_GetNeedleEnhanceAngle(QEF_KFusionFilter* handle) {
  return Guarded(kNoNeedleAngle, [&] { return Object(handle).GetNeedleEnhanceAngle(); });
}

void QEF_KFusionFilter_Release(QEF_KFusionFilter* handle) { Release(handle); }
