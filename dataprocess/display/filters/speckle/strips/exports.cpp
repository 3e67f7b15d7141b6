/*
 * Offers the two strip runners to C callers through opaque handles. A frame call first asks the
 * runner whether the thread count leads to strips, because that decides how the source is checked
 * and how many columns it spans, then turns the raw pointers into matrices and passes them on in a
 * request. Failures are reported as null, false or -1. The workers use a runner's jobs without
 * locks, so calls on one handle must not overlap.
 */
#include <memory>
#include <string>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/speckle.h"
#include "speckle/strips/importedrunner.h"
#include "speckle/strips/waveletrunner.h"

using namespace qef;

// Ties the C handle type to the runner behind it, for NewHandle and Object below.
template <>
struct qef::Behind<QEF_KSpeckle1Thread> {
  using Class = KSpeckle1ThreadFilter;
};

template <>
struct qef::Behind<QEF_KSpeckleNcd> {
  using Class = KSpeckleNcdFilter;
};

namespace {

constexpr int32_t kSettingDone = 0;
constexpr int32_t kSettingFailed = -1;

// Without strips only the image's own columns are filtered, and the padding at the end of each row
// is left out.
SpeckleFrame WholeFrame(const uint8_t* src, uint8_t* dst, int srcPitch, int dstPitch, int width,
                        int height) {
  return {Strided("src", src, width, height, srcPitch),
          Strided("dst", dst, width, height, dstPitch)};
}

// Strips are cut from the whole pitch, padding included. With a width of 600 and a source pitch of
// 640, all 640 columns are filtered and pasted, so the target's pitch must be at least 640 too.
SpeckleFrame FullRows(const uint8_t* src, uint8_t* dst, int srcPitch, int dstPitch, int width,
                      int height, int overlap) {
  AtLeast("srcPitch", srcPitch, AtLeast("width", width, 0));
  AtLeast("dstPitch", dstPitch, srcPitch);
  return {FrameToCut(src, "srcPitch", srcPitch, height, overlap),
          Strided("dst", dst, srcPitch, height, dstPitch)};
}

// The preset pointer is looked at only when the caller says that the preset changed, so it may be
// null otherwise.
std::string PresetName(int32_t presetChanged, const char* preset) {
  return presetChanged != 0 ? NotNull("preset", preset) : "";
}

}  // namespace

// The thread count given here fixes the number of slots. A later frame call may ask for more
// threads but gets no more strips than there are slots.
QEF_KSpeckle1Thread* QEF_KSpeckle1Thread_CreateFilter(int32_t nThreads, Tovrand* source) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_KSpeckle1Thread>(
        std::make_unique<KSpeckle1ThreadFilter>(nThreads, NotNull("source", source)));
  });
}

bool QEF_KSpeckle1Thread_doFilterFrame(QEF_KSpeckle1Thread* handle, const uint8_t* src,
                                       uint8_t* dst, int32_t srcPitch, int32_t dstPitch,
                                       int32_t width, int32_t height, int32_t nThreads,
                                       int32_t overlap, int32_t presetChanged, const char* preset,
                                       int32_t sharpenIndex) {
  if (handle == nullptr) return false;
  return Guarded(false, [&] {
    KSpeckle1ThreadFilter& runner = Object(handle);
    // The request below only points to this, so it must live until doFilterFrame returns.
    const KSpeckle1ThreadFilter::Preset chosen{PresetName(presetChanged, preset), sharpenIndex};
    // doFilterFrame puts the same question to the runner, so the layout chosen here matches the
    // path taken there.
    const SpeckleFrame frame = runner.UsesStrips(nThreads)
                                   ? FullRows(src, dst, srcPitch, dstPitch, width, height, overlap)
                                   : WholeFrame(src, dst, srcPitch, dstPitch, width, height);
    return runner.doFilterFrame(
        {frame, width, nThreads, overlap, presetChanged != 0 ? &chosen : nullptr});
  });
}

void QEF_KSpeckle1Thread_Delete(QEF_KSpeckle1Thread* handle) { Release(handle); }

QEF_KSpeckleNcd* QEF_KSpeckleNcd_CreateFilter(int32_t nThreads, Tovrand* source) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_KSpeckleNcd>(
        std::make_unique<KSpeckleNcdFilter>(nThreads, NotNull("source", source)));
  });
}

bool QEF_KspeckleNcd_doFilterFrame(QEF_KSpeckleNcd* handle, const uint8_t* src, uint8_t* dst,
                                   int32_t width, int32_t height, int32_t nThreads, int32_t overlap,
                                   int32_t presetChanged, const char* preset, int32_t option) {
  if (handle == nullptr) return false;
  return Guarded(false, [&] {
    KSpeckleNcdFilter& runner = Object(handle);
    const std::string name = PresetName(presetChanged, preset);
    // The source is packed on both paths, so unlike the other runner this one has no padding to
    // filter: its strips cover exactly `width` columns.
    const cv::Mat1b input = runner.UsesStrips(nThreads)
                                ? FrameToCut(src, "width", width, height, overlap)
                                : Packed("src", src, width, height);
    const cv::Mat1b output = Packed("dst", dst, width, height);
    // A null name keeps the preset of the last call, while the option is passed with every frame.
    return runner.doFilterFrame(
        {input, output, nThreads, overlap, presetChanged != 0 ? &name : nullptr, option});
  });
}

int32_t QEF_KSpeckleNcd_SetGeometry(QEF_KSpeckleNcd* handle, bool isSector, float rowSpacing,
                                    float columnSpacing, float startDepth, float probeRadius) {
  if (handle == nullptr) return kSettingFailed;
  return Guarded(kSettingFailed, [&] {
    // The runner hands the values to the instance of every slot, so strips and whole frames filter
    // with the same geometry.
    Object(handle).SetGeometry(isSector, rowSpacing, columnSpacing, startDepth, probeRadius);
    return kSettingDone;
  });
}

int32_t QEF_KSpeckleNcd_SetZoom(QEF_KSpeckleNcd* handle, bool isZoomed, bool isRescanned) {
  if (handle == nullptr) return kSettingFailed;
  return Guarded(kSettingFailed, [&] {
    Object(handle).SetZoom(isZoomed, isRescanned);
    return kSettingDone;
  });
}

void QEF_KSpeckleNcd_Delete(QEF_KSpeckleNcd* handle) { Release(handle); }
