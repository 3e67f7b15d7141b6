/* Filters for tissue (B-mode) frames and lines. */
#ifndef QEF_TISSUE_H
#define QEF_TISSUE_H

#include "qef/common.h"

/* ---- Dehaze -------------------------------------------------------------------------------------
 *
 * Splits a frame into its illumination (a Gaussian blur) and its reflectance (the frame over that),
 * and writes a weighted difference of the frame and the reflectance, with optional Wiener
 * denoising. Presets: section "deHazeFilter", overridden by "deHazeFilter:level_<level>". */

typedef struct QEF_deHazeFilter QEF_deHazeFilter;

/* Creates a filter at level -1, at which it copies frames until a call brings another level. */
QEF_API QEF_deHazeFilter* QEF_deHazeFilter_Create(Tovrand* source);

/* Filters one packed 8-bit frame of `width` x `height` pixels from `src` into `dst`, which may be
 * the same buffer. The presets are read whenever `level` differs from the last call's; a level
 * whose "deHazeMode" is not 1 copies the frame. No frame depends on an earlier one. A null handle
 * or an empty frame writes nothing. */
QEF_API void QEF_deHazeFilter_filter(QEF_deHazeFilter* handle, const uint8_t* src, uint8_t* dst,
                                     int32_t width, int32_t height, int32_t level);

QEF_API void QEF_deHazeFilter_Delete(QEF_deHazeFilter* handle);

#endif /* QEF_TISSUE_H */
