/*
 * Carries the C calls for the SLX maps, the measurement image and the track video to the
 * SLXMainProcess behind the handle. Pointers to parameter records are checked here, because they
 * are dereferenced here; colour tables, map limits and output images are passed on as they come
 * and checked where they are used. Track points arrive as one flat array and are split by frame
 * before either video call sees them.
 */
#include <cstdint>
#include <memory>
#include <optional>

#include "common/checks.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/slx.h"
#include "slx/imaging/slxmainprocess.h"

using namespace qef;
using namespace qef::slx;

template <>
struct qef::Behind<QEF_SLXProcess> {
  using Class = SLXMainProcess;
};

namespace {

// The frames lie end to end in `points`: counts of 2, 0 and 3 give points 0 to 1, none, and 2 to
// 4. A frame without points keeps its entry, so the later frames keep their index.
Tracks SplitByFrame(const SLXTrackPoint* points, int32_t frameCount, const int32_t* counts) {
  Tracks tracks;
  for (const int32_t count : Array("counts", counts, AtLeast("frameCount", frameCount, 0))) {
    tracks.push_back(Array("tracks", points, AtLeast("an entry of counts", count, 0)));
    points += count;
  }
  return tracks;
}

}  // namespace

QEF_SLXProcess* QEF_CreateSLXProcess(Tovrand* source) {
  return Guarded(nullptr, [&] {
    return NewHandle<QEF_SLXProcess>(std::make_unique<SLXMainProcess>(NotNull("source", source)));
  });
}

void QEF_SetSLXImgBaseParams(QEF_SLXProcess* handle, const SLXImgBaseParams* params) {
  Guarded([&] { Object(handle).SetBaseParams(*NotNull("params", params)); });
}

void QEF_SetSLXParam(QEF_SLXProcess* handle, const SLXParam* params) {
  Guarded([&] { Object(handle).SetParam(*NotNull("params", params)); });
}

void QEF_SetSLXImgDrawParams(QEF_SLXProcess* handle, const SLXImgDrawParams* params) {
  Guarded([&] { Object(handle).SetDrawParams(*NotNull("params", params)); });
}

void QEF_CalSLXTraceMaskImg(QEF_SLXProcess* handle, int32_t width, int32_t height,
                            const double* points, int32_t count) {
  Guarded([&] {
    // Fewer than three points enclose nothing and count as none, which opens the whole display.
    // Each vertex is an x and a y, and the 64-bit type keeps the doubling from overflowing.
    const int64_t vertices = count < 3 ? 0 : count;
    Object(handle).CalTraceMaskImg(width, height, Array("points", points, 2 * vertices));
  });
}

bool QEF_CalSLXImg(QEF_SLXProcess* handle, double* upper, double* lower, int32_t map) {
  // Limits may be null here: CalImg checks them just for the maps that write them.
  return Guarded(false, [&] { return Object(handle).CalImg({upper, lower}, map); });
}

void QEF_DrawSLXImg(QEF_SLXProcess* handle, int32_t map, const uint32_t* table, int32_t drawMode) {
  Guarded([&] { Object(handle).DrawImg(map, {table, drawMode}); });
}

bool QEF_CalSLXMeasurImg(QEF_SLXProcess* handle, uint8_t* out, int32_t map, double* upper,
                         double* lower) {
  return Guarded(false, [&] { return Object(handle).CalMeasurImg(out, map, {upper, lower}); });
}

void QEF_PreSLXVideo(QEF_SLXProcess* handle, const SLXVideoParams* params,
                     const SLXTrackPoint* tracks, int32_t frameCount, const int32_t* counts,
                     double* rangeUpper, double* rangeLower) {
  Guarded([&] {
    // Checked before the work, since PrepareVideo replaces the stored video and a null found
    // afterwards would come too late.
    NotNull("rangeUpper", rangeUpper);
    NotNull("rangeLower", rangeLower);
    const std::optional<double> topSpeed = Object(handle).PrepareVideo(
        *NotNull("params", params), SplitByFrame(tracks, frameCount, counts));
    // Without both records there is no video, and the range stays unwritten.
    if (!topSpeed) return;
    *rangeUpper = *topSpeed;
    *rangeLower = -*topSpeed;
  });
}

void QEF_DrawSLXVideo(QEF_SLXProcess* handle, int32_t frame, const uint32_t* table,
                      int32_t drawMode) {
  Guarded([&] { Object(handle).DrawVideo(frame, {table, drawMode}); });
}

void QEF_CalSLXVideo(QEF_SLXProcess* handle, uint32_t* out, const SLXVideoParams* params,
                     const SLXTrackPoint* tracks, int32_t frameCount, const int32_t* counts,
                     const uint32_t* table, int32_t drawMode) {
  Guarded([&] {
    Object(handle).CalVideo(out, *NotNull("params", params),
                            SplitByFrame(tracks, frameCount, counts), {table, drawMode});
  });
}

void QEF_SLXMain_Release(QEF_SLXProcess* handle) { Release(handle); }
