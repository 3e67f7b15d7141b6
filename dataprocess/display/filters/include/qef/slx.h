/* Super-resolution microvascular imaging (SLX). */
#ifndef QEF_SLX_H
#define QEF_SLX_H

#include "qef/common.h"

/* ---- SLX imaging --------------------------------------------------------------------------------
 *
 * Turns the host's planes into four maps, paints them into its display through colour tables, and
 * renders a video of microbubble tracks. The calling order:
 *
 *   1. QEF_CreateSLXProcess
 *   2. QEF_SetSLXImgBaseParams, and after each one QEF_SetSLXParam
 *   3. QEF_SetSLXImgDrawParams
 *   4. QEF_CalSLXTraceMaskImg, again after every 2 or 3
 *   5. for each picture, QEF_CalSLXImg and QEF_DrawSLXImg
 *   6. after a draw, QEF_CalSLXMeasurImg or the video calls
 *   7. QEF_SLXMain_Release
 *
 * The maps and the measurement image hand parts of their work to OpenCV's pool of threads (see
 * qef_filters.h); the other calls run wholly on the caller's thread.
 *
 * A call that comes before what it needs does nothing, reports nothing and returns false. The
 * setters copy their records; a field that cannot work is refused by the call that uses it. So is
 * a real field that is not a finite number, where the call reads it: a field that the variant and
 * mode in force do not read may hold anything. Mode 1 of the variant that has modes hands `alpha`
 * to the speckle filter as a float, so there an `alpha` beyond float's range (3.4e38 in magnitude)
 * is refused, naming it, and one within it is taken; the filter's own presets beyond that range act
 * as the largest float instead (see QEF_CalSLXImg). Presets: sections "SLXKSpeckelParamden" and
 * "SLXKSpeckelParamvel", for the speckle filter. */

typedef struct QEF_SLXProcess QEF_SLXProcess;

/* The maps, and the limits that come with each. */
enum {
  /* Variant 0 always weights the region by its vesselness, in every `mode`: the blurred density
   * ^ `gamma` keeps 1 - `alpha` of itself where the vesselness is lowest, rising to all of it where
   * it is highest. It stretches that map to 0 .. 255 and gives the map's extremes ^ (1 / `gamma`,
   * to two decimals), not the region's, so that they follow the plane's size and layout as its
   * vesselness does: with `divisor` 1, a plane of 60 x 40 whose top half is 20 and bottom half 40
   * gives about 0.94 and 39.3, and the same halves side by side about 1.03 and 37.9. The other
   * variant keeps the region's brightness relative to the whole plane and gives the plane's
   * extremes. */
  QEF_SLX_MAP_DENSITY = 0,
  /* The density on either side of 128. Variant 0 puts positive flow above and gives +- the largest
   * density; the other puts it below and gives +- the top speed, and takes each pixel's sense from
   * the `boxSize` box around it: where the box holds no flow, the pixel shows none. A region whose
   * signed plane is 0 throughout is 128 and leaves the limits unwritten. */
  QEF_SLX_MAP_SIGNED = 1,
  /* The speed from `velLower` to `velUpper` times the top speed, which are its limits. The top
   * speed is the 0.98 quantile of the positive speeds, rounded up: of the region in variant 0, of
   * the whole plane in the other. Without any it is -1, and a line goes to standard error. */
  QEF_SLX_MAP_VELOCITY = 2,
  /* Whole degrees, with the limits 0 and 360. A direction below 0 or not finite is not painted. */
  QEF_SLX_MAP_DIRECTION = 3
};

/* The value of each field before the host sends its own is in brackets. */
typedef struct SLXParam {
  double scale;      /* maps are computed at plane size / `divisor` * `scale` [3] */
  double gamma;      /* exponent of the density in the density and velocity maps [0.3] */
  double videoExp;   /* exponent of the density in the signed map and the video [0.25] */
  double blurSigma;  /* of every map's blur, in map pixels; 0 for none [0.8] */
  double alpha;      /* weight of the vesselness, or strength of the speckle filter [0.6] */
  double velUpper;   /* speed shown as 255, as a fraction of the top speed [1] */
  double velLower;   /* speed shown as 0, likewise [0] */
  int32_t boxPasses; /* of the box filter over the signed plane; not in variant 0 [1] */
  int32_t reserved1;
  double sigmaMax;  /* vesselness scales run from 0.1 to below this [5] */
  double sigmaStep; /* in steps of this: above 0, and at most 10,000 scales [0.1] */
  int32_t boxSize;  /* of the box filter, in map pixels [10] */
  int32_t reserved2;
} SLXParam;

QEF_ASSERT_SIZE(SLXParam, 88);
QEF_ASSERT_OFFSET(SLXParam, gamma, 8);
QEF_ASSERT_OFFSET(SLXParam, videoExp, 16);
QEF_ASSERT_OFFSET(SLXParam, blurSigma, 24);
QEF_ASSERT_OFFSET(SLXParam, alpha, 32);
QEF_ASSERT_OFFSET(SLXParam, velUpper, 40);
QEF_ASSERT_OFFSET(SLXParam, velLower, 48);
QEF_ASSERT_OFFSET(SLXParam, boxPasses, 56);
QEF_ASSERT_OFFSET(SLXParam, sigmaMax, 64);
QEF_ASSERT_OFFSET(SLXParam, sigmaStep, 72);
QEF_ASSERT_OFFSET(SLXParam, boxSize, 80);

/* The planes are packed, `cols` x `rows`. They are read by later calls, so they must stay valid
 * until the next such record or the release. A value that is not a finite number counts as no flow
 * at its own pixel: in the density, signed and speed planes as 0 would, in the maps and the video,
 * and in the direction plane as a direction that is not painted. */
typedef struct SLXImgBaseParams {
  const double* densityPlane;
  const double* signedPlane; /* its sign is the sense of the flow */
  /* Negative speeds are set to 0 in place by the video's preparation, and by the signed and
   * velocity maps of any variant but 0. */
  double* speedPlane;
  const double* directionPlane; /* degrees */
  const uint8_t* maskPlane;     /* nothing is painted where it is 0 */
  int32_t cols;
  int32_t rows;
  double divisor; /* a pure number: plane pixels to every `scale` map pixels (see SLXParam) */
  /* Track units to every `divisor` plane rows: a track's `axial` * `divisor` / this is a row. The
   * video refuses 0. */
  double trackScaleRow;
  double trackScaleCol; /* the same for `lateral` and columns */
  int32_t variant;      /* 0, or any other value for the variant that has modes */
  int32_t mode;         /* 0 vesselness, 1 speckle filter, any other neither */
} SLXImgBaseParams;

QEF_ASSERT_SIZE(SLXImgBaseParams, 80);
QEF_ASSERT_OFFSET(SLXImgBaseParams, signedPlane, 8);
QEF_ASSERT_OFFSET(SLXImgBaseParams, speedPlane, 16);
QEF_ASSERT_OFFSET(SLXImgBaseParams, directionPlane, 24);
QEF_ASSERT_OFFSET(SLXImgBaseParams, maskPlane, 32);
QEF_ASSERT_OFFSET(SLXImgBaseParams, cols, 40);
QEF_ASSERT_OFFSET(SLXImgBaseParams, rows, 44);
QEF_ASSERT_OFFSET(SLXImgBaseParams, divisor, 48);
QEF_ASSERT_OFFSET(SLXImgBaseParams, trackScaleRow, 56);
QEF_ASSERT_OFFSET(SLXImgBaseParams, trackScaleCol, 64);
QEF_ASSERT_OFFSET(SLXImgBaseParams, variant, 72);
QEF_ASSERT_OFFSET(SLXImgBaseParams, mode, 76);

typedef struct SLXImgDrawParams {
  /* Packed 0xAARRGGBB pixels, `width` x `height`; valid until the next such record or the release.
   */
  uint32_t* display;
  int32_t width;
  int32_t height;
  int32_t roiEnable; /* 1 shows the region below, any other value the whole plane */
  int32_t reserved;
  double roiX; /* the region, in fractions of the plane, inside which it must lie */
  double roiY;
  double roiWidth;
  double roiHeight;
  /* The rectangle that the region fills; it may reach beyond the display. The maps, masks and video
   * frames are made at its whole size, and each of its rows and columns costs about as much as 8
   * pixels more, so the calls that make them refuse, naming it, a rectangle whose pixels and 8 for
   * each row and each column pass 16,777,216: 4088 x 4088 or 1,864,134 x 1 is the largest of its
   * shape. Within the bound a map, a draw, a measurement image or a video frame takes at most about
   * 0.75 s and 450 MB on one core, besides the kept copy of the display; at 3840 x 2160 at most
   * 0.2 s and 230 MB. */
  int32_t roiPixelX;
  int32_t roiPixelY;
  int32_t roiPixelWidth;
  int32_t roiPixelHeight;
  int32_t flipLR; /* not 0 mirrors the rectangle's contents; the trace mask is never mirrored */
  int32_t flipUD;
} SLXImgDrawParams;

QEF_ASSERT_SIZE(SLXImgDrawParams, 80);
QEF_ASSERT_OFFSET(SLXImgDrawParams, width, 8);
QEF_ASSERT_OFFSET(SLXImgDrawParams, height, 12);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiEnable, 16);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiX, 24);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiY, 32);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiWidth, 40);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiHeight, 48);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiPixelX, 56);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiPixelY, 60);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiPixelWidth, 64);
QEF_ASSERT_OFFSET(SLXImgDrawParams, roiPixelHeight, 68);
QEF_ASSERT_OFFSET(SLXImgDrawParams, flipLR, 72);
QEF_ASSERT_OFFSET(SLXImgDrawParams, flipUD, 76);

typedef struct SLXVideoParams {
  double particleSize; /* a dot's radius in display pixels, truncated and kept within 1 .. 3 */
  /* Truncated. 1: dots with tails of 20 frames over the density. 2: the tails alone, wrapping round
   * to the last frames, in a range that only shrinks as frames are drawn. Any other: plain dots
   * over the density. */
  double videoMode;
  double gain; /* the strongest dot over the strongest density */
} SLXVideoParams;

QEF_ASSERT_SIZE(SLXVideoParams, 24);
QEF_ASSERT_OFFSET(SLXVideoParams, videoMode, 8);
QEF_ASSERT_OFFSET(SLXVideoParams, gain, 16);

typedef struct SLXTrackPoint {
  float axial; /* in track units, counted from 1 */
  float lateral;
  float value; /* a negative one is drawn above grey 127, any other below */
} SLXTrackPoint;

QEF_ASSERT_SIZE(SLXTrackPoint, 12);
QEF_ASSERT_OFFSET(SLXTrackPoint, lateral, 4);
QEF_ASSERT_OFFSET(SLXTrackPoint, value, 8);

QEF_API QEF_SLXProcess* QEF_CreateSLXProcess(Tovrand* source);

/* Takes the planes, discards the masks, the kept display and all maps but the direction, and starts
 * the variant afresh: it reads its presets, and of an earlier SLXParam only the map size's `scale`
 * and the video's `videoExp` remain. If the presets are refused the planes are still taken, but
 * only the direction map can be computed until a later call succeeds. */
QEF_API void QEF_SetSLXImgBaseParams(QEF_SLXProcess* handle, const SLXImgBaseParams* params);

/* Send it again after every QEF_SetSLXImgBaseParams, whose new variant starts from the values in
 * brackets. */
QEF_API void QEF_SetSLXParam(QEF_SLXProcess* handle, const SLXParam* params);

/* Takes the display, and discards the masks, the kept display and all maps but the direction. */
QEF_API void QEF_SetSLXImgDrawParams(QEF_SLXProcess* handle, const SLXImgDrawParams* params);

/* Limits painting to the pixels strictly inside a polygon of `count` (x, y) pairs, in pixels of a
 * display of `width` x `height`. Fewer than 3 points let everything through. The mask is filled row
 * by row: its time grows with the pixels and with the rows that the sides cross, about 0.04 s for
 * a display of 3840 x 3840 and a trace of 1000 points on one core. */
QEF_API void QEF_CalSLXTraceMaskImg(QEF_SLXProcess* handle, int32_t width, int32_t height,
                                    const double* points, int32_t count);

/* Computes and keeps one QEF_SLX_MAP_ and writes its limits, in the plane's units; each map says
 * what they are. Every call also takes the mask plane anew; with any other map number it does only
 * that.
 *
 * The density, signed and velocity maps are computed at C x R pixels, the plane's columns and rows
 * over `divisor`, times `scale`, each truncated, and a map may have at most 8,000,000 of them: a
 * larger one is refused, naming `divisor` and `scale`. At the default scales and presets, on one
 * core, a map of 3000 x 2400 (a plane of 1000 x 800 with `divisor` 1 and `scale` 3) takes up to
 * 0.5 s and 210 MB for the density and 1.4 s and 370 MB for variant 0's signed map; mode 1 of the
 * other variant, the slowest, takes about 2 s for any of the three.
 *
 * Variant 0, and mode 0 of the other, weight these maps by vesselness, and refuse a map on which
 * that would take too long. They work on a copy of 200 x H pixels, with H = 200 x R / C truncated,
 * which may be at most 4,000. Each scale sigma (0.1, 0.1 + `sigmaStep`, ... below `sigmaMax`) costs
 * 200 x H x (8 x sigma + 18) pixel-taps a pass. The signed map of variant 0 makes three passes,
 * the other maps one, and a call may do at most 2e9 pixel-taps in all, under a second on one core.
 * A plane of 1000 x 800 needs 6e7 a pass at the default scales.
 *
 * Mode 1 of the other variant filters these maps' speckle, and refuses before any work presets that
 * would filter a map for more than about 2 s on one core: at most 1.8e9 pixel-steps, of about a
 * nanosecond each. Every level of the filter's pyramid (the map, then halves rounded up,
 * `SLXLevels` in all, each counted as at least 512 pixels) costs a pixel 90 steps, plus one for
 * each pass of `forward` and of sharpening. Each level but the first and the last adds, for one
 * probe and each iteration that `Iter` gives the next coarser level, 8 + 0.7 x (the taps of the
 * `sigma` blur + 3 x those of the `rho` blur), where a blur of s pixels has min(ceil(3 s), that
 * side's pixels) + 1 taps along each side of the level. The map itself adds 3.5 for each
 * subtraction of `gradK1` plus one for each of its `Smooth1` passes, and 0.7 a tap of the two
 * `dogSigma1` blurs when the finest detail is replaced and of the unsharp mask's `radius` blur. The
 * defaults plan 1.5e9 on a map of 3000 x 2400 and 1.6e9 on one of 8,000,000. The report names the
 * presets that cost the most; presets refused for one map may serve a smaller one.
 *
 * The same maps refuse before any work, with one report naming it, a real preset of the filter
 * that is NaN or infinite, whether a switch of the filter uses it or not: any of its doubles, the
 * second entry of `defactor`, `gradK1` and `Smooth1`, an entry of `enhance` that a sharpening pass
 * takes, and either of the first two of `step`, `alpha`, `sigma` and `rho`, named as in "sigma[1]".
 * The limits are not written. Once the preset is mended, the next map filters as fresh presets do:
 * for the diffusion's keys at once, for the others from the next QEF_SetSLXImgBaseParams. Maps that
 * do without the filter take such presets. A double beyond float's range acts as the largest float
 * of its sign.
 *
 * The filter works in floats. A map that reaches beyond float's range before it is filtered (from
 * a density of 1e200 raised to `gamma` 0.3, say) is refused, naming its reach; so are finite
 * presets that take the filter's arithmetic beyond float's range, by one report naming them, their
 * section and the largest float. Either way the limits are not written. `step`, `alpha`, `sigma` or
 * `rho` whose iterations step from the first value to the last beyond that range (as 0.8,3.4e38 or
 * -3.4e38,3.4e38 do) are refused before any work; during the work, the presets of the first step
 * that takes the map there, such as a `step` or `alpha` of 1e37 in the diffusion, or `k_cfd` or
 * `noiseReduction` near the largest float. Presets with which the arithmetic stays in range are
 * taken, however large. */
QEF_API bool QEF_CalSLXImg(QEF_SLXProcess* handle, double* upper, double* lower, int32_t map);

/* Keeps a copy of the display, then paints a computed map into it through `table`: 256 colours, or
 * 360 for the direction. Only pixels inside both masks are painted, and never a display pixel of 0
 * or 0x80000000, which stand for no image: a display that is black where the map may show must
 * hold 0xFF000000 there. `drawMode` decides what the colour 0xFF000000 does: 0 paints it, 1 halves
 * the display's brightness, any other leaves the display as it is. */
QEF_API void QEF_DrawSLXImg(QEF_SLXProcess* handle, int32_t map, const uint32_t* table,
                            int32_t drawMode);

/* Fills `out`, packed bytes of the display's size, with the density or velocity map wherever the
 * last draw could paint and with 0 elsewhere, and writes the map's limits. The map is computed, as
 * QEF_CalSLXImg does, if it is not yet. Any other map number gives zeros and no limits. */
QEF_API bool QEF_CalSLXMeasurImg(QEF_SLXProcess* handle, uint8_t* out, int32_t map, double* upper,
                                 double* lower);

/* Prepares a video for the present region and rectangle. `tracks` holds the points of all frames in
 * order, `counts[f]` of them for frame f; neither is needed after the call. The range is +- the
 * smaller of the region's and the plane's top speeds. */
QEF_API void QEF_PreSLXVideo(QEF_SLXProcess* handle, const SLXVideoParams* params,
                             const SLXTrackPoint* tracks, int32_t frameCount, const int32_t* counts,
                             double* rangeUpper, double* rangeLower);

/* Restores the display from the kept copy (made now if there is none) and paints the prepared frame
 * 0 .. frameCount - 1 as QEF_DrawSLXImg does. Of the 256 colours, entry 127 stands for no flow.
 * Frames are cut to the strength of the weaker sense of flow and stretched to 0 .. 255. Where only
 * one sense is present, they are cut to its own strength and keep to its side of 127, reaching 0 or
 * 255. */
QEF_API void QEF_DrawSLXVideo(QEF_SLXProcess* handle, int32_t frame, const uint32_t* table,
                              int32_t drawMode);

/* Prepares a video and paints every frame over the kept copy of the display, into `out`:
 * `frameCount` displays one after another. Without a kept copy `out` stays untouched. Its time
 * grows with the frames: each costs what QEF_DrawSLXVideo does, about 0.1 s at 3840 x 2160 on one
 * core. */
QEF_API void QEF_CalSLXVideo(QEF_SLXProcess* handle, uint32_t* out, const SLXVideoParams* params,
                             const SLXTrackPoint* tracks, int32_t frameCount, const int32_t* counts,
                             const uint32_t* table, int32_t drawMode);

QEF_API void QEF_SLXMain_Release(QEF_SLXProcess* handle);

/* ---- SLX analysis packets -----------------------------------------------------------------------
 *
 * Reduces packets of four float planes to four double planes, all packed and of one size: `out0` is
 * the sum of plane 0; `out1` and `out2` are the means of planes 1 and 2 weighted by plane 0, and 0
 * where that sum is not positive; `out3` is a label chosen from plane 3. A value that is not a
 * finite number, in any plane, counts as no flow: its packet is left out at that pixel, as if its
 * weight, values and label were 0 there, and the other packets make the pixel's result. */

typedef struct QEF_SLXAnalysisDataProcess QEF_SLXAnalysisDataProcess;

QEF_API QEF_SLXAnalysisDataProcess* QEF_CreateSLXAnalysisDataProcess(void);

/* Discards the collected packets, and sets the planes' size and how many packets make a result. */
QEF_API void QEF_InitSLXVectors(QEF_SLXAnalysisDataProcess* handle, int32_t cols, int32_t rows,
                                int32_t packetCount);

/* Collects a copy of one packet. It does nothing before QEF_InitSLXVectors. */
QEF_API void QEF_SetSLXSrc(QEF_SLXAnalysisDataProcess* handle, const float* plane0,
                           const float* plane1, const float* plane2, const float* plane3);

/* Reduces the collected packets and discards them. Unless they are exactly `packetCount` it only
 * discards them and returns false. Labels are truncated to integers; `out3` is the most frequent
 * one other than 0 (the smallest of equals), -1 if there is none, and 0 where `out0` is not
 * positive. The labels are counted on OpenCV's pool of threads (see qef_filters.h). */
QEF_API bool QEF_SLXGetLastResult(QEF_SLXAnalysisDataProcess* handle, double* out0, double* out1,
                                  double* out2, double* out3);

/* Reduces packets in the host's memory: each input holds `packetCount` planes one after another.
 * `out3` is the last label other than 0, untruncated, or 0. The handle is unused and may be null.
 */
QEF_API bool QEF_SLXGetLastResultFromPackets(QEF_SLXAnalysisDataProcess* handle,
                                             const float* plane0, const float* plane1,
                                             const float* plane2, const float* plane3,
                                             int32_t packetCount, int32_t cols, int32_t rows,
                                             double* out0, double* out1, double* out2,
                                             double* out3);

QEF_API void QEF_SLXAnalysisDataProcess_Release(QEF_SLXAnalysisDataProcess* handle);

#endif /* QEF_SLX_H */
