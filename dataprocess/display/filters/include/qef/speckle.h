/* Speckle reduction and spatial compounding. */
#ifndef QEF_SPECKLE_H
#define QEF_SPECKLE_H

#include "qef/common.h"

/* ---- Tilt to centre -----------------------------------------------------------------------------
 *
 * Resamples a steered frame onto the unsteered geometry through the host's coordinate maps, with a
 * slightly smoothing 4 x 4 cubic kernel at 16 phases per pixel. Neighbours outside the source take
 * the nearest edge pixel. A pixel whose coordinate is not finite, or whose phase is outside 0 ..
 * 15, is left untouched.
 *
 * A call writes the rows `rowFirst` .. `rowLast` (none if rowFirst > rowLast). `dst` and the maps
 * point to row 0 and have `dstWidth` pixels or entries in a row; `dst` must not overlap `src`. The
 * object never changes, so several threads may use it at once on different rows. */

typedef struct QEF_KFUTiltToCenter QEF_KFUTiltToCenter;

QEF_API QEF_KFUTiltToCenter* QEF_KFUTiltToCenter_Create(void);

/* Remaps a packed 8-bit frame. Each output pixel's `position` is one of:
 *   above 0  (Y << 16) | X of the neighbourhood's top left sample, with (phaseY << 16) | phaseX in
 *            `phase`: the fast way;
 *   0        the source row is in `mapY`, the column in `mapX`;
 *   below 0  the pixel is left untouched.
 * `phase` and the maps may be null if no position refers to them. */
QEF_API void QEF_KFUTiltToCenter_CalcOutImage_optm(QEF_KFUTiltToCenter* handle, const uint8_t* src,
                                                   int32_t srcWidth, uint8_t* dst, int32_t rowFirst,
                                                   int32_t rowLast, int32_t srcHeight,
                                                   int32_t dstWidth, const int32_t* position,
                                                   const int32_t* phase, const float* mapY,
                                                   const float* mapX);

/* Remaps a frame of two floats per pixel, without clamping the values. The source is srcPitch / 8
 * pixels wide. A pixel with -1 in either map is left untouched. */
QEF_API void QEF_KFUTiltToCenter_CalcOutImage(QEF_KFUTiltToCenter* handle, const float* src,
                                              int32_t srcPitch, float* dst, int32_t rowFirst,
                                              int32_t rowLast, int32_t srcHeight, int32_t dstWidth,
                                              const float* mapY, const float* mapX);

QEF_API void QEF_KFUTiltToCenter_Release(QEF_KFUTiltToCenter* handle);

/* ---- Frame similarity ------------------------------------------------------------------------ */

/* How alike two packed 8-bit frames are: sum(a b) / sqrt(sum(a a) sum(b b)) over the pixels that
 * are above 10 in either. It is 1 for frames that differ only by a factor and falls towards 0. It
 * is NaN if a frame is black in all those pixels or a size is below 1. Any thread may call it. */
QEF_API double QEF_motionestimation(const uint8_t* a, const uint8_t* b, int32_t width,
                                    int32_t height);

#endif /* QEF_SPECKLE_H */
