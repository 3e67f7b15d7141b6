/* Contrast-agent imaging. */
#ifndef QEF_CONTRAST_H
#define QEF_CONTRAST_H

#include "qef/common.h"

/* ---- Boost and log ------------------------------------------------------------------------------
 *
 * Two ways from a packed frame of float intensities to packed 8-bit grey. Both change the intensity
 * frame, and an empty frame writes nothing. They report refusals like every other call, but they
 * alone let other exceptions (no memory, an OpenCV error) pass to the caller. */

typedef struct PDA_CBIboost PDA_CBIboost;

typedef struct CbiFrameSize {
  int32_t width;
  int32_t height;
  int32_t reserved[2];
} CbiFrameSize;

QEF_ASSERT_SIZE(CbiFrameSize, 16);
QEF_ASSERT_OFFSET(CbiFrameSize, height, 4);

/* With x running from 0 at the threshold to 1 at the frame's maximum, the gain of a pixel is
 * exp(exponentScale * gain * (x + offset) + exponentOffset). Box sides may reach 8192 pixels. A
 * real field that is not finite is refused, before the frame is touched, where the mode reads it:
 * `threshold`, `gain`, `offset`, `exponentScale` and `exponentOffset` always, `detailThreshold` in
 * the detail mode only; `reserved` is not read. */
typedef struct CbiBoostParams {
  float reserved;
  /* Intensities up to it get the gain 0. It must be at least 5.87747e-39, the smallest at which
   * 2 / threshold is a finite float: a smaller one, 0 or below included, is refused. */
  float threshold;
  float gain;
  float offset;
  float exponentScale;
  float exponentOffset;
  int32_t smoothWidth; /* with both sides at least 1, the gains are averaged over this box */
  int32_t smoothHeight;
  int32_t detailMode;    /* without smoothing: not 0 keeps only the gains that stand out */
  float detailThreshold; /* by more than this from their mean over the detail box */
  int32_t detailWidth;
  int32_t detailHeight;
} CbiBoostParams;

QEF_ASSERT_SIZE(CbiBoostParams, 48);
QEF_ASSERT_OFFSET(CbiBoostParams, threshold, 4);
QEF_ASSERT_OFFSET(CbiBoostParams, smoothWidth, 24);
QEF_ASSERT_OFFSET(CbiBoostParams, detailMode, 32);
QEF_ASSERT_OFFSET(CbiBoostParams, detailHeight, 44);

/* Creates the log filter's table of 1 MiB. Nothing in it outlasts a frame. */
QEF_API PDA_CBIboost* PDA_CBIboost_Create(void);

/* Writes `image` times the gains to `out`, rounded and saturated; NaN gives 0. Intensities that are
 * not above the threshold are set to 0 in place. `handle` is not used. */
QEF_API void PDA_CBIboost_FilterFrame(PDA_CBIboost* handle, float* intensity, const uint8_t* image,
                                      uint8_t* out, CbiFrameSize size,
                                      const CbiBoostParams* params);

/* Replaces each intensity by its magnitude (NaN by 0) in place. One below `lowCut` gives 0. Of the
 * others, the excess over `lowCut` is amplified by `gainDb` to a level x, which gives about
 *
 *   255 * ln(1 + curvature * (x - baseLevel) / (upper - baseLevel)) / ln(1 + curvature).
 *
 * `upper` is the frame's `percentile` (0 .. 1; above 1, even infinite, its maximum), at least
 * `minUpperLevel` and at most 1048575. A curvature of 0 or less gives the straight line, and an
 * upper level that is not above the base level a step there. A `lowCut` or `gainDb` that is not
 * finite is refused, and so is a gainDb above 770.63, whose gain a float cannot hold. */
QEF_API void PDA_CBILog_FilterFrame(PDA_CBIboost* handle, float* intensity, uint8_t* out,
                                    CbiFrameSize size, float percentile, int32_t minUpperLevel,
                                    int32_t baseLevel, float curvature, float lowCut, float gainDb);

QEF_API void PDA_CBIboost_Release(PDA_CBIboost* handle);

/* ---- Contrast guide -----------------------------------------------------------------------------
 *
 * Finds the enhancing region of a display image: `rgba` has 4 bytes to a pixel, of which the first
 * is the grey. All images are packed and have `width` x `height` pixels, at least 1 x 1. The family
 * has no handle, and its calls must not overlap; both hand parts of their work to OpenCV's pool of
 * threads (see qef_filters.h). With the setting "DebugHelper" / "dump_cbi_guide"
 * the edge call rewrites "d:/dump_cbi_guide.bin" and the score call appends to it. */

/* `thresholdIndex` (1 .. 10) picks one of the image's ten ascending Otsu thresholds, which goes to
 * `threshold`. `mask` becomes 255 above it, except in 8-connected regions of fewer than `minArea`
 * pixels, and 0 elsewhere. `edge` becomes 255 on the mask's outline, taken after filling its holes
 * and a median of `medianRadius` (0 .. 4096), and widened by a disk of `diskRadius` (by a 3 x 3
 * square if that is negative). */
QEF_API void qef_cbi_guide_get_edge(const uint8_t* rgba, int32_t width, int32_t height,
                                    int32_t thresholdIndex, int32_t minArea, int32_t medianRadius,
                                    int32_t diskRadius, uint8_t* edge, uint8_t* threshold,
                                    uint8_t* mask);

/* Compares the 8-bit image `grey` with the 0 / 255 mask of the pixels above `threshold`, in which
 * the bounding box of every region of fewer than `minArea` pixels is cleared. Each first loses its
 * mean. That difference and the products inside the normalised cross-correlation `ncc` saturate to
 * 0 .. 255. `psnr` is in dB, and infinite when the mean squared error `mse` is 0. */
QEF_API void qef_cbi_guide_get_score(const uint8_t* rgba, int32_t width, int32_t height,
                                     uint8_t threshold, int32_t minArea, const uint8_t* grey,
                                     double* ncc, double* psnr, double* mse);

/* Frees the work images that the score call keeps. The family stays usable. */
QEF_API void qef_cbi_guide_release(void);

/* ---- Grey-scale time filter ---------------------------------------------------------------------
 *
 * The temporal stage of one stream of 8-bit frames: persistence, a look-up with a motion estimate,
 * or a maximum over time (MVI). A motion is a row-major 3 x 3 matrix that takes (row, column, 1) of
 * the previous frame to the current one. A record with a motion is "active" when it is enabled and
 * motion[8] is at least 0.5. The start mode, the accumulation and the motion estimate (with two
 * levels or more, or with its dump on) hand parts of their work to OpenCV's pool of threads (see
 * qef_filters.h). The settings "DebugHelper" / "dump_affine_estimate" and "dump_cbi_mvi" write
 * "d:/<key><n>.bin", where n counts the filters that were alive at this one's creation. */

typedef struct QEF_GrayScaleTimeFilter QEF_GrayScaleTimeFilter;

/* The first two frames only fill the history and leave `result` alone, also after a disabled
 * record or a change of the frame size, `averageReference` or `levels`. A region without texture
 * gives the identity. */
typedef struct GrayScaleAffineParam {
  float* result; /* receives the nine elements of the motion */
  uint8_t enable;
  uint8_t averageReference; /* not 0: from the mean of the last two frames, not the last */
  uint8_t reserved[2];
  int32_t levels; /* of the pyramid, at least 1; each doubles the shift that can be found */
  int32_t roi[4]; /* x, y, width and height, inside the frame */
} GrayScaleAffineParam;

QEF_ASSERT_SIZE(GrayScaleAffineParam, 32);
QEF_ASSERT_OFFSET(GrayScaleAffineParam, enable, 8);
QEF_ASSERT_OFFSET(GrayScaleAffineParam, levels, 12);
QEF_ASSERT_OFFSET(GrayScaleAffineParam, roi, 16);

/* The start mode passes the first frame of a sequence on and warps the later ones onto it, by the
 * accumulated inverse of their motions. The tolerances, read with the first frame, limit that
 * transform; that frame is refused, naming the tolerance, if one is NaN or infinite. A singular or
 * non-finite motion counts as none. */
typedef struct GrayScaleMviStartParam {
  uint8_t enable;
  uint8_t reserved[3];
  float scaleTolerance; /* of the diagonal terms, around 1 */
  float shearTolerance; /* of the other linear terms, around 0 */
  float shiftTolerance; /* pixels */
  float motion[9];
} GrayScaleMviStartParam;

QEF_ASSERT_SIZE(GrayScaleMviStartParam, 52);
QEF_ASSERT_OFFSET(GrayScaleMviStartParam, scaleTolerance, 4);
QEF_ASSERT_OFFSET(GrayScaleMviStartParam, motion, 16);

/* The accumulation warps each frame in the same way, reshapes its greys and gives each pixel's
 * maximum over a window. It starts anew when the frame size changes, or any float but `motion`,
 * `detailPower` and `detailTop`. The curve works on x = grey / the frame's maximum.
 *
 * A float but `motion` that is NaN or infinite is refused where it is read, naming it, with the
 * sequence left as it was: `expWeight`, `sigmoidGain`, `frameRate`, `gain` and `windowSeconds` on
 * every frame, the tolerances when the motion is used, `detailRadius` and `smoothSize` with
 * `useDetailMap`, and the other detail fields with a `detailRadius` above 0 as well. */
typedef struct GrayScaleMviParam {
  uint8_t enable;
  uint8_t reserved1[3];
  float expWeight;   /* x becomes exp(x / expWeight) - 1; 0 for off */
  float sigmoidGain; /* then 1 / (1 + exp(sigmoidGain * (0.5 - x))); 0 for off */
  float frameRate;   /* frames per second */
  float gain;        /* the factor on the reshaped frame */
  float motion[9];
  float scaleTolerance;
  float shearTolerance;
  float shiftTolerance;
  /* Rounded to frames, at least one. The window keeps its frames in one block of memory, taken
   * with the first frame and filled as frames arrive: a frame costs its pixels, and the block 8 KiB
   * besides. It may take at most 1 GiB (3,495 frames of 640 x 480, 4,194,272 of 16 x 16,
   * 1,073,733,632 of 1 x 1): a longer window is refused. Besides the window, the work takes two
   * frames of bytes, and with `useDetailMap` a few of floats. Once a window's length of frames, a
   * frame also takes one pass over the block: about 0.12 s for 1 GiB of frames of 640 x 480, and up
   * to 0.85 s for 1 GiB of frames of a few pixels (1,073,733,632 frames of 1 x 1). */
  float windowSeconds;
  float detailRadius; /* 1 .. 256 pixels, or 0 for off: weighs a pixel against the peak nearby */
  float smoothSize;   /* 1 .. 8192 pixels, or 0 for off: the side of a final box filter */
  float detailSpan;   /* weights run from detailTop - detailSpan to detailTop at the peaks */
  float detailPower;  /* and are raised to this power */
  float detailTop;
  uint8_t useDetailMap; /* 0 ignores the five fields above */
  uint8_t reserved2[3];
} GrayScaleMviParam;

QEF_ASSERT_SIZE(GrayScaleMviParam, 96);
QEF_ASSERT_OFFSET(GrayScaleMviParam, expWeight, 4);
QEF_ASSERT_OFFSET(GrayScaleMviParam, motion, 20);
QEF_ASSERT_OFFSET(GrayScaleMviParam, scaleTolerance, 56);
QEF_ASSERT_OFFSET(GrayScaleMviParam, windowSeconds, 68);
QEF_ASSERT_OFFSET(GrayScaleMviParam, useDetailMap, 92);

QEF_API QEF_GrayScaleTimeFilter* qef_gray_scale_time_filter_create(void);

/* Filters one frame. `strides` holds those of `previous`, `current` and `out`. A `frameCount` other
 * than 2 logs an error and gives false. With p and c a pixel of `previous` and `current`:
 *
 *   mode 0 .. 510  out = ((64 - w) * p + w * c) >> 6 with w = mode; weights above 64 wrap.
 *   mode 256       The same with w = table[(p >> 2) * 64 + (c >> 2)], from 4096 entries.
 *   other modes    The start mode if `start` is active, or else the accumulation if `mvi` is. With
 *                  neither, their sequence ends, out = table[c * 256 + p] from 65536 entries, the
 *                  motion is estimated as `affine` asks, and `score` becomes sum |c - p| / sum p
 *                  (0 between black frames, huge after one).
 *
 * The start mode, the accumulation and the estimate take their frames as packed, whatever `strides`
 * says. Modes 0 .. 510 read no record and no `score`, and of them only mode 256 reads `table`. The
 * other modes refuse a null `start`; unless it is active, a null `mvi`; and unless that is active
 * too, a null `affine`, `table` or `score`. */
QEF_API bool qef_gray_scale_time_filter_execute(
    QEF_GrayScaleTimeFilter* handle, int32_t width, int32_t height, const uint8_t* table,
    const uint8_t* previous, const uint8_t* current, uint8_t* out, const int32_t* strides,
    int32_t frameCount, double* score, const GrayScaleAffineParam* affine,
    const GrayScaleMviParam* mvi, const GrayScaleMviStartParam* start, int32_t mode);

/* On packed frames: runs the start mode on frames[0] if `start` is active, or else the accumulation
 * if `mvi` is enabled, with its motion only if it is also active. With neither, their sequence ends
 * and `out` becomes the maximum of what it holds and of `count` frames. A null `start` is refused,
 * and so is a null `mvi` unless `start` is active. */
QEF_API void qef_gray_scale_time_filter_selectmax(QEF_GrayScaleTimeFilter* handle,
                                                  const uint8_t* const* frames, int32_t count,
                                                  uint8_t* out, int32_t width, int32_t height,
                                                  const GrayScaleMviParam* mvi,
                                                  const GrayScaleMviStartParam* start);

/* Whether `minRows` consecutive rows, or all if there are fewer, have no byte above `threshold`
 * among their first min(width, stride). False without rows. `context` is not used. */
QEF_API bool qef_gray_scale_time_filter_checkblackimage(void* context, int32_t stride, int32_t rows,
                                                        int32_t width, int32_t minRows,
                                                        uint8_t threshold, const uint8_t* image);

QEF_API void qef_gray_scale_time_filter_release(QEF_GrayScaleTimeFilter* handle);

/* ---- Time-intensity curves ----------------------------------------------------------------------
 *
 * Fits five perfusion models to a region's mean intensity over time. The calls keep no state, may
 * overlap, and run wholly on the caller's thread. With t in seconds from the start sample, the
 * models above the baseline are
 *
 *   0  p0 * t^p1 * exp(-t / p2), the gamma variate
 *   1  p0 * (t - p1) * exp(-p2 * (t - p1)) + p3
 *   2  p0 * (1 + erf(t / p1)) / 2 * exp(-p2 * t) - p3
 *   3  p0 * sqrt(p1 * p2 / (2 pi t)) * exp(p1 / p2) * exp(-p1 / 2 * (p2 / t + t / p2))
 *   4  p0 * (1 - exp(-p1 * t))
 *
 * A model is valid when its p0, p1 and p2 are positive. The failure value of both calls is -1.
 * Both refuse a time or an intensity that is NaN or infinite, naming the first such sample, since
 * one would spoil the baseline, the fit or its figures; they refuse in the same way a
 * `slopeDivisor`, `duration` or baseline that is not finite. */

typedef struct TicFitRecord {
  double parameters[5][4]; /* p0 .. p3 of each model */
  double baseline;
  int32_t startIndex; /* the decimated sample at t = 0 */
  uint8_t reserved[4];
} TicFitRecord;

QEF_ASSERT_SIZE(TicFitRecord, 176);
QEF_ASSERT_OFFSET(TicFitRecord, baseline, 160);
QEF_ASSERT_OFFSET(TicFitRecord, startIndex, 168);

/* Figures of a fitted curve, laid out as eleven doubles. Times lie on the host's axis. */
typedef struct TicFitResults {
  double peak;        /* above the baseline */
  double arrivalTime; /* of the last sample before the curve rises */
  double arrivalToHalfWashOut;
  double washInSlope; /* peak / timeToPeak */
  double peakTime;
  double timeToPeak;   /* from the arrival */
  double area;         /* above the baseline */
  double washOutSlope; /* the mean fall from the peak to half of it, positive */
  double halfWashOutTime;
  double adjustedR2;
  double rmsError;
} TicFitResults;

QEF_ASSERT_SIZE(TicFitResults, 88);
QEF_ASSERT_OFFSET(TicFitResults, peakTime, 32);
QEF_ASSERT_OFFSET(TicFitResults, adjustedR2, 72);

/* Decimates `count` samples (`times` in seconds, ascending) to means of `window` samples each, at
 * about the rate "Product-GeneralSpecification" / "CBIAnalysisExpectedFrameFreq" but at least 3
 * samples apart if the curve is long enough. Fits all models into `record`, and evaluates `model`
 * as QEF_UpdateFitLine does.
 *
 * The fit ends at the first sample, more than `washInSeconds` after its start, at which the slope
 * is near its maximum over `slopeDivisor`. The slope is that of the trend (a median over
 * `medianWindow`, then a mean over `trendWindow` decimated samples), averaged over `slopeWindow`.
 * These three windows are doubles, truncated to whole decimated samples and kept within 1 .. the
 * decimated count. `washInSeconds` grows in proportion for a curve that ends after 120 s.
 *
 * `fitted` receives `*decimatedCount` values, but `decimatedTimes` and `decimatedIntensities`
 * receive ONE MORE than that; count - window + 1 entries always suffice. The counted intensities
 * lose the baseline, and over the wash-in their trend gives way to the fitted curve.
 *
 * Returns 0, or -1 for an invalid model. Returns 1 when the curve cannot be fitted:
 *   - with fewer than 15 samples, having written nothing;
 *   - with a `window` outside 1 .. count - 3, which leaves no decimation step, having written
 *     nothing and reported the window;
 *   - when the decimation leaves fewer than 5 counted samples, having written only the decimated
 *     curve and `*decimatedCount`. */
QEF_API int32_t QEF_NonLinearRegressionExecute(
    const double* times, const double* intensities, int32_t window, int32_t count,
    double washInSeconds, double medianWindow, double trendWindow, double slopeWindow,
    double slopeDivisor, double* decimatedTimes, double* decimatedIntensities, double* fitted,
    int32_t* decimatedCount, TicFitResults* results, TicFitRecord* record, int32_t model);

/* Evaluates `model` (0 .. 4) of a record at `count` decimated `times`, without fitting again.
 * `fitted` receives the curve above the baseline, never negative. `intensities`, baseline included,
 * serve the R2 and the error, and the curve's `duration` the area. Returns 0, or -1 with `fitted`
 * and `results` all 0 for an invalid model. */
QEF_API int32_t QEF_UpdateFitLine(double duration, const double* times, const double* intensities,
                                  double* fitted, int32_t count, TicFitResults* results,
                                  const TicFitRecord* record, int32_t model);

#endif /* QEF_CONTRAST_H */
