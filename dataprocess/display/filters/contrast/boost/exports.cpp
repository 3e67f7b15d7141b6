/*
 * The C interface to two filters, one that boosts an image by its intensity and one that maps
 * intensity to grey on a logarithmic curve. The handle stands for the lookup table that the second
 * one refills for each non-empty frame; the first ignores it.
 */
#include <memory>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "contrast/boost/boost.h"
#include "contrast/boost/logfilter.h"
#include "qef/contrast.h"

using namespace qef;

template <>
struct qef::Behind<PDA_CBIboost> {
  using Class = CbiLogTable;
};

namespace {

// In place of the guard: the frame functions report their refusals and let other exceptions pass.
template <typename Body>
void ReportingRefusals(Body&& body) {
  try {
    body();
  } catch (const Refusal&) {
    ReportCurrentException();
  }
}

}  // namespace

PDA_CBIboost* PDA_CBIboost_Create() {
  return Guarded(nullptr, [] {
    // The table starts uninitialised, which is fine because the log filter fills every entry
    // before it reads one.
    return NewHandle<PDA_CBIboost>(std::make_unique_for_overwrite<CbiLogTable>());
  });
}

void PDA_CBIboost_FilterFrame(PDA_CBIboost* /*handle*/, float* intensity, const uint8_t* image,
                              uint8_t* out, CbiFrameSize size, const CbiBoostParams* params) {
  ReportingRefusals([&] {
    // Parameters and all frames are checked before the filter starts, so a refused call leaves the
    // pixels unchanged.
    CheckBoostParams(*NotNull("params", params));
    const cv::Mat1f frame = Packed("intensity", intensity, size.width, size.height);
    CbiBoostFilterFrame(frame, Packed("image", image, size.width, size.height),
                        Packed("out", out, size.width, size.height), *params);
  });
}

void PDA_CBILog_FilterFrame(PDA_CBIboost* handle, float* intensity, uint8_t* out, CbiFrameSize size,
                            float percentile, int32_t minUpperLevel, int32_t baseLevel,
                            float curvature, float lowCut, float gainDb) {
  ReportingRefusals([&] {
    const cv::Mat1f frame = Packed("intensity", intensity, size.width, size.height);
    const CbiLogParams params{percentile, minUpperLevel, baseLevel, curvature, lowCut, gainDb};
    // Comes after Packed, which has limited the frame to an area that fits an int.
    CheckLogParams(params, frame.size().area());
    CbiLogFilterFrame(Object(handle), frame, Packed("out", out, size.width, size.height), params);
  });
}

void PDA_CBIboost_Release(PDA_CBIboost* handle) { Release(handle); }
