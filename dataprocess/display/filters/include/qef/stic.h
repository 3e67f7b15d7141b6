/* STIC (spatio-temporal image correlation): one slow sweep over a beating fetal heart becomes a set
 * of volumes, one for each phase of the heart's cycle.
 *
 * Call QEF_Stic_SplitVolume on the sweep, then QEF_Stic_Composition on a copy of each slice that
 * goes into a volume. Neither keeps any state, so any number of threads may call them at once, and
 * each runs wholly on the caller's thread. */
#ifndef QEF_STIC_H
#define QEF_STIC_H

#include "qef/common.h"

enum {
  QEF_STIC_SUCCESS = 0,
  /* Fewer than 51 slices, or less than one heart cycle. The result is one volume of all the slices
   * in their order, with codes, maxima and heart rate 0. */
  QEF_STIC_TOO_SHORT = 1,
  /* Refused, or ended by an exception. Every other field is 0 or null. */
  QEF_STIC_NOT_RUN = 3
};

/* The three arrays come from the platform's task allocator and belong to the caller, who gives each
 * back to it: with qef_host_task_free on the stand-in platform, and in its own way on a scanner's
 * platform. They are null only with QEF_STIC_NOT_RUN. */
typedef struct SticSplitResult {
  int32_t errorCode;
  uint32_t volumeCount; /* the phases of the cycle, at most 50 to the second */
  uint32_t sliceCount;  /* in each volume, one from every whole cycle of the sweep */
  uint32_t reserved;
  /* [volume * sliceCount + cycle]: which slice of the sweep goes there. */
  uint32_t* sliceIndex;
  /* In the same order, the shift that aligns each slice with its neighbours in the volume, as the
   * decimal digits VvvHhh: V is 1 for up and 2 for down, H is 1 for left and 2 for right, and vv
   * and hh are pixels. */
  uint32_t* compoCode;
  /* The largest shifts up, down, left and right in pixels; 0 where none exceeds 5. */
  uint32_t* maxCompo;
  double heartRate; /* beats a minute */
} SticSplitResult;

QEF_ASSERT_SIZE(SticSplitResult, 48);
QEF_ASSERT_OFFSET(SticSplitResult, volumeCount, 4);
QEF_ASSERT_OFFSET(SticSplitResult, sliceCount, 8);
QEF_ASSERT_OFFSET(SticSplitResult, sliceIndex, 16);
QEF_ASSERT_OFFSET(SticSplitResult, compoCode, 24);
QEF_ASSERT_OFFSET(SticSplitResult, maxCompo, 32);
QEF_ASSERT_OFFSET(SticSplitResult, heartRate, 40);

/* Finds the heart rate of a sweep and groups its slices by phase. `slices` holds `count` pointers,
 * in the order of acquisition, to packed 8-bit slices of `width` x `height` pixels, taken at
 * `frameRate` slices a second: a finite number above 0 and, once there are 51 slices, at most
 * float's largest (3.4e38), or the call is refused. The slices are only read.
 *
 * The rate is sought between the settings "SticMinBPM" and "SticMaxBPM" of section "3D4D"; a band
 * that is empty, or starts above half the frame rate, is refused. With "DumpSticVolume" set the
 * sweep is also written to drive D:.
 *
 * The cycle is rounded down to whole slices, and on success `cycleSeconds` receives that length.
 * When the heart's period is not a whole number of slices, the phase within a volume therefore
 * drifts along the sweep, by the fraction of a slice that is left over in every cycle. 150.017
 * beats a minute at 60 slices a second is a period of 23.997 slices, taken as 23: over a sweep of
 * 14 cycles (336 slices) the last cycle's slice of a volume lies about 13 slices earlier in the
 * beat than the first's.
 *
 * Shifts are sought only in sweeps whose left edge is dark and whose longer side has at least 275
 * pixels. The search stretches each slice of a searched cycle once for every shift that it tries,
 * so the call's time grows with the sweep's pixels: on one core about 10 to 85 ns a pixel, the more
 * the thinner the slices (500 slices of 640 x 480 take 1.5 to 2.5 s, 179 slices of 1 x 65,536 0.5
 * to 0.8 s). */
QEF_API SticSplitResult QEF_Stic_SplitVolume(const uint8_t* const* slices, int32_t width,
                                             int32_t height, int32_t count, double frameRate,
                                             double* cycleSeconds);

/* Shifts one packed slice in place by its `code`, and blanks the margins that the largest shifts
 * (`maxCompo`, in its order) leave empty, with the last row and column, so that all slices of a
 * volume share one outline. With all four maxima 0 the slice stays as it is, whatever its code.
 *
 * Pixels have one byte with `isB` (grey) and four without (colour flow). `scaleX` and `scaleY` are
 * this slice's pixels per pixel of the sweep. They scale every shift, and the margins of colour
 * slices only. A shift or margin that reaches the slice's size blanks the slice; negative ones are
 * refused. */
QEF_API void QEF_Stic_Composition(void* slice, uint32_t code, bool isB, int32_t width,
                                  int32_t height, int32_t maxUp, int32_t maxDown, int32_t maxLeft,
                                  int32_t maxRight, float scaleX, float scaleY);

#endif /* QEF_STIC_H */
