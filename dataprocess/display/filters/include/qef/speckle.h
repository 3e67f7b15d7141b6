/* Speckle reduction and spatial compounding. */
#ifndef QEF_SPECKLE_H
#define QEF_SPECKLE_H

#include "qef/common.h"

/* ---- Wavelet speckle filter ---------------------------------------------------------------------
 *
 * Fills dark holes, levels dark rows, then smooths and sharpens up to five wavelet levels of an
 * 8-bit frame. Presets: section "KSpeckleFilter", overridden by "KSpeckleFilter:<preset>", and
 * "BandRemove"; docs/presets.md gives every key.
 *
 * A preset of defaults gives back the frame unchanged: a level is smoothed only where its noise
 * level in "ZaoShengShuiPin1" is above 1 grey, and these default to 0. What matters most is
 * "ZaoShengShuiPin1" (five noise levels in greys, level 0 the finest), "WtDieDaiCiShu" (iterations
 * of each level) and "PinHuaQuanZhong1" (their weights); then "BianYuanZqXiShu" (sharpening of
 * each level, from 0.1), "BlackHoleYuZhi" (hole filling), and "GrayCutOffValue" with the setting
 * "K2SFilter" / "EnableGrayscaleStretch" (the grey-scale stretch).
 *
 * Strips. With two or more threads a frame is cut into vertical strips, one for each thread (fewer
 * if it is narrow), and each strip is filtered with `overlap` more columns on both sides. The
 * threads start on first use, run at idle priority and live as long as the filter; a call returns
 * when they are done. A strip that fails is logged under "Cat_10" and fails the frame. */

typedef struct QEF_KSpeckle1Thread QEF_KSpeckle1Thread;

/* Creates a filter that can use up to `nThreads` threads (at most 1024; below 1 counts as 1). It
 * smooths nothing until a frame call brings a preset. The setting "K2SFilter" /
 * "EnableGrayscaleStretch" is read now. */
QEF_API QEF_KSpeckle1Thread* QEF_KSpeckle1Thread_CreateFilter(int32_t nThreads, Tovrand* source);

/* Filters `width` x `height` pixels from `src` into `dst`, which may be the same buffer. Returns
 * false, with `dst` untouched, for a null handle, a height of 0 or a failed strip.
 *
 * The filter works on the frame's size (with strips, `srcPitch` x `height`) rounded up to multiples
 * of 32, which may have at most 4,194,304 pixels (2048 x 2048, 64 x 65,536, 65,536 x 64 or
 * 1 x 131,072); with strips, the strips with their overlaps, each so rounded, may have at most
 * 16,777,216 together. The diffusion's iterations are bounded by the time they take: on each level
 * l that diffuses (below "DwtLevels", with a noise level above 1 grey), its iterations of
 * "WtDieDaiCiShu" times the cost of its plane, w x h pixels, the rounded size halved l times (with
 * strips, each strip's planes with its overlaps); on level 0 a pixel costs 4 tenths of a nanosecond
 * and a row 1,000, on the coarser levels a pixel 32 and a row 400, and in rows of more than 16,384
 * pixels a pixel 11 on level 0 and 40 on the others. Summed over the levels this may come to at
 * most 6,000,000,000, about 0.6 s on one core: 318 iterations of level 0 on 2048 x 2048, 176 of
 * level 1 or 698 of level 2, while levels 3 and 4 together take less than half the bound at 1000
 * iterations each; but only 40 of level 0 on 1 x 131,072, whose rows are short, 72 on 64 x 65,536,
 * and 129 on 131,072 x 1, whose rows are long. Measured against this count on planes of those
 * shapes and of 640 x 480 to 32,768 x 128, whole and in strips, the iterations took 0.97 to 1.18
 * times it. A larger frame, or presets past that bound on its size, are refused with one report
 * that gives the sizes, the iterations, the cost and the limit, before anything is read or written;
 * a new preset that a call brings is checked against its frame first, so a refused call leaves the
 * preset before in force. So a call takes at most about 2 s and 100 MB on one core (170 MB in
 * strips), whatever presets it admits: with every step on (both blurs at their costliest sigma,
 * both gradient suppressions, inverse diffusion, five levels) and the iterations at their bound, a
 * whole frame of 1 x 131,072 took 1.8 to 2.1 s (its blurs alone up to 1.3 s), of 64 x 65,536 or
 * 65,536 x 64 up to 1.9 s, of 2048 x 2048 up to 1.7 s and of 131,072 x 1 1.5 s. A frame that there
 * is no memory for fails with an exception report.
 *
 * `nThreads` is limited to the creator's. Below 2 the frame is filtered whole on the caller's
 * thread, and only then do Gaussian pre-smoothing, gradient suppression and inverse diffusion take
 * effect. A width of 0 then returns false too, and so does a real preset of these steps (marked *
 * in docs/presets.md) that is NaN or infinite, after a report naming it; but a NaN strength of
 * gradient suppression ("EDGE_K", an entry of "EdgeWltK") turns that suppression off, and a
 * negative pre-smoothing sigma ("SmoothGauss", "NoiseGauss") smooths nothing. Every finite sigma,
 * up to the largest double, blurs in bounded time and memory. Each blur is the Gaussian of
 * (int)(6 sigma) taps, made odd, over the replicated border of the frame rounded up to multiples of
 * 32, W x H: the taps beyond an end of a row or column land on its end pixel, so a sigma far wider
 * than the frame blurs it to the mean of its four corner pixels. A kernel of at most twice the
 * shorter side whose W x H x taps is at most 536,870,912 costs taps multiply-adds a pixel on each
 * axis (1024 x 512 at any sigma: at most about 0.2 s a blur on one core). Any other blur goes axis
 * by axis, each folding its taps onto its own length: an axis whose folded kernel has at most 49
 * taps is convolved with it, a longer one line by line in the frequency domain, at a cost a pixel
 * that grows with the logarithm of the line's length and not with sigma, and memory for a few
 * lines besides the frame's planes. It differs from the Gaussian by float rounding only, so a pixel
 * may move by one grey. Measured on one core, a whole frame with both blurs at any sigma:
 * 2048 x 2048 at most about 1 s, 64 x 65,536 and 65,536 x 64 at most about 1.2 s; such a blur
 * takes 50 to 110 ns a pixel, the more the longer its lines. Strips cover `srcPitch` columns, not
 * `width`: both buffers must then hold that many in every row, the last included, and `dstPitch`
 * must be at least `srcPitch`. So with two or more threads a width of 0 still filters and writes
 * `srcPitch` columns of every row, and returns true. Choose a multiple of 8 for `overlap`; 32 hides
 * the seams of four levels.
 *
 * With `presetChanged` other than 0 the filter first loads `preset` and takes the extra sharpening
 * of entry `sharpenIndex` of "EdgeEnhanceXiShu"; an index outside that list, -1 as much as one past
 * its end, is logged and takes its last entry. Otherwise both are ignored. The preset is checked,
 * and the frame against it (its size, the diffusion's work, and on a whole frame the reals that
 * only whole frames take), before the filter takes it: a call refused for any of these leaves the
 * preset and the index before in force. Every other real preset
 * that is NaN or infinite refuses the preset, with any number of threads: the call returns false
 * after a report naming the key (an entry as in "ZaoShengShuiPin1[1]"), and the preset loaded
 * before stays in force. So does a finite value whose integer arithmetic would overflow on a level
 * that runs: a weight of "PinHuaQuanZhong1" for which the diffusion's sums of eight influences
 * pass int32, and a sharpening gain ("BianYuanZqXiShu", at level 0 plus each entry of
 * "EdgeEnhanceXiShu") above 2^31 / 16. A whole frame likewise refuses a strength of gradient
 * suppression ("EDGE_K", "EdgeWltK") or of inverse diffusion ("BianYuanZqXiShu") whose float
 * arithmetic would overflow, where every edge would turn black or white. docs/presets.md gives
 * each limit. Only the grey-scale stretch
 * depends on earlier frames: it keeps its black level while the scene is steady. */
QEF_API bool QEF_KSpeckle1Thread_doFilterFrame(QEF_KSpeckle1Thread* handle, const uint8_t* src,
                                               uint8_t* dst, int32_t srcPitch, int32_t dstPitch,
                                               int32_t width, int32_t height, int32_t nThreads,
                                               int32_t overlap, int32_t presetChanged,
                                               const char* preset, int32_t sharpenIndex);

/* Ends the filter's threads and frees it. */
QEF_API void QEF_KSpeckle1Thread_Delete(QEF_KSpeckle1Thread* handle);

/* ---- Imported speckle filter --------------------------------------------------------------------
 *
 * Runs the speckle filter of the platform's image library, whole or in strips as above. Presets,
 * geometry, zoom and option are that filter's; described here is the one in libqef_platform, an
 * edge-preserving diffusion that scales itself to the speckle that it measures. Depth runs down the
 * rows. Presets: section "KspeckleSRIParam", overridden by "KspeckleSRIParam:<preset>". */

typedef struct QEF_KSpeckleNcd QEF_KSpeckleNcd;

/* Creates a filter that can use up to `nThreads` threads (at most 1024; below 1 counts as 1). It
 * works with its defaults until a frame call brings a preset. */
QEF_API QEF_KSpeckleNcd* QEF_KSpeckleNcd_CreateFilter(int32_t nThreads, Tovrand* source);

/* Filters one packed 8-bit frame from `src` into `dst`, which may be the same buffer. Returns
 * false, with `dst` untouched, for a null handle or a failed strip. `nThreads` is limited to the
 * creator's; below 2 the frame is filtered whole on the caller's thread. All strips are filtered
 * for the strongest speckle among them, and an `overlap` of two columns for each iteration (24 by
 * default) leaves no seam. With `presetChanged` other than 0, `preset` is loaded first. `option`
 * adds that many iterations to the preset's, limited to 0 .. 16. Note the lower-case s.
 *
 * A call may count at most 5,242,880 pixels: the frame's columns, or with strips those of each
 * strip with its overlaps, and 12 more for the cost of a row, times the rows. A frame that counts
 * more is refused with one report that gives its size, its count and the bound, before any pixel is
 * read and before `preset` is loaded. The filter described here, with its costliest presets (64
 * iterations, `option` 16, zoomed), takes about 2 s and 140 MB on one core for 2548 x 2048, a frame
 * at the bound, 1.7 s for 2048 x 2048 and 1.4 s for 1 x 403,298, whose rows cost the most; its
 * defaults take a seventh of that. */
QEF_API bool QEF_KspeckleNcd_doFilterFrame(QEF_KSpeckleNcd* handle, const uint8_t* src,
                                           uint8_t* dst, int32_t width, int32_t height,
                                           int32_t nThreads, int32_t overlap, int32_t presetChanged,
                                           const char* preset, int32_t option);

/* Describes the pixel grid, so that the smoothing reaches equally far in all directions of the
 * tissue. Rows are `rowSpacing` mm apart, and columns `columnSpacing` mm, or radians in a sector,
 * whose first row lies `startDepth` mm below a probe face of `probeRadius` mm. Until this is
 * called, and with values that describe no grid, pixels count as square. Returns 0, or -1 for a
 * null handle or a failure. */
QEF_API int32_t QEF_KSpeckleNcd_SetGeometry(QEF_KSpeckleNcd* handle, bool isSector,
                                            float rowSpacing, float columnSpacing, float startDepth,
                                            float probeRadius);

/* A zoomed frame has coarser speckle and gets twice the iterations, unless the zoomed region is
 * scanned anew (`isRescanned`). Returns 0, or -1 for a null handle or a failure. */
QEF_API int32_t QEF_KSpeckleNcd_SetZoom(QEF_KSpeckleNcd* handle, bool isZoomed, bool isRescanned);

/* Ends the filter's threads and frees it. */
QEF_API void QEF_KSpeckleNcd_Delete(QEF_KSpeckleNcd* handle);

/* ---- Plug-in speckle filter ---------------------------------------------------------------------
 *
 * Hands frames to the plug-in "FilterPlugin.dll", which on this system is FilterPlugin.so beside
 * the libraries. Get its manager, create an instance, set it up if you wish, filter, and release
 * the instance. All calls but the first return the plug-in's own result, or 0 after a report. The
 * plug-in described here is the one that comes with the library: an adaptive local-statistics
 * filter whose operations return 1. Depth runs down the rows.
 *
 * A plug-in of one's own implements the classes of the platform's filterplugin/filterplugin.h. The
 * library calls entries 0 and 1 of the manager's table of virtual operations and entries 1, 2, 3
 * and 6 of an instance's (setPreset, the two geometries, filter), never the others. */

#ifdef __cplusplus
class FilterInstanceManager;
class FilterInstance;
#else
typedef struct FilterInstanceManager FilterInstanceManager;
typedef struct FilterInstance FilterInstance;
#endif

/* Loads the plug-in, once for the process, and stores its manager unless `manager` is null. The
 * manager is never freed, and any thread may ask for it and use it. Returns 0; or -2, with nothing
 * stored, if the plug-in is missing, lacks an entry point or offers another interface. A missing
 * plug-in is looked for again by the next call. */
QEF_API int32_t QEF_KSpeckle2_CreateFilterInstanceManager(FilterInstanceManager** manager);

/* Creates an instance with preset 1 and square pixels, and stores it unless `instance` is null. */
QEF_API int32_t QEF_KSpeckle2_CreateFilterInstance(FilterInstanceManager* manager,
                                                   FilterInstance** instance);

/* Frees an instance; accepts null for it. */
QEF_API int32_t QEF_KSpeckle2_ReleaseFilterInstance(FilterInstanceManager* manager,
                                                    FilterInstance* instance);

/* Chooses the smoothing: 0 light, 1 medium, 2 strong. */
QEF_API int32_t QEF_KSpeckle2_setPreset(FilterInstance* instance, int32_t preset);

/* Says that frames show `width` x `depth` mm, so that the filter's window is square in the tissue.
 */
QEF_API int32_t QEF_KSpeckle2_setParallelGeometry(FilterInstance* instance, float width,
                                                  float depth);

/* The same for frames whose columns fan out over `angle` radians, and whose rows run from
 * `startRadius` to `endRadius` mm from the apex. The last geometry set holds. */
QEF_API int32_t QEF_KSpeckle2_setSectorGeometry(FilterInstance* instance, float angle,
                                                float startRadius, float endRadius);

/* Filters one packed 8-bit frame from `src` into `dst`, which may be the same buffer. No frame
 * depends on an earlier one. A frame of more than 16,777,216 pixels (4096 x 4096) is refused with a
 * report before the plug-in sees it. The plug-in described here takes about 0.35 s and 300 MB on
 * one core for 4096 x 4096, and twice as much for a frame one pixel wide, 1 x 16,777,216. */
QEF_API int32_t QEF_KSpeckle2_filter(FilterInstance* instance, const uint8_t* src, uint8_t* dst,
                                     int32_t width, int32_t height);

/* ---- Frame fusion -------------------------------------------------------------------------------
 *
 * Spatial compounding: weights up to nine 8-bit sub-frames of one region, each acquired at its own
 * steer angle, and fuses them into one frame. In the needle modes it also finds a biopsy needle in
 * the most steered sub-frames, reports its angle and blends it into the output.
 *
 * A row of a sub-frame is one scan line from shallow to deep: `width` runs along depth, `height`
 * across the lines. Rows are packed. All lengths share one unit of the host's choice; angles are in
 * radians unless a field says degrees. A uint8_t field is a flag: any value but 0 sets it.
 *
 * The array is linear if linearArray is set, whatever its radius. Otherwise it is a sector if the
 * radius is below 0.001 in magnitude, and curved if not; the positions of its lines are then
 * angles.
 *
 * A frame is unsteered if its |steerAngle| is at most DBL_EPSILON (about 2.2e-16), and then covers
 * the whole region; with QEF_FUSION_POSITIONS_FROM_OFFSET, outside the special weights for up to
 * three frames, a frame at its referenceSteerAngle without a lateralOffset covers it instead. Every
 * other compounded frame is weighted across its footprint.
 *
 * Call Create, then Init whenever the set-up changes, then combine for each compound frame. */

typedef struct QEF_KFusionFilter QEF_KFusionFilter;

enum { QEF_FUSION_MAX_FRAMES = 9 };

/* Values of FusionParams.positionMode: where a steered frame's footprint begins. With any other
 * value it begins at the first line. */
enum {
  QEF_FUSION_POSITIONS_FROM_ORIGIN = 1, /* moved so that the lines pivot at originDepth */
  QEF_FUSION_POSITIONS_FROM_OFFSET = 2  /* moved by the frame's lateralOffset */
};

/* The set-up and the switches of a call. Init and combine normally get the same record.
 *
 * There are two needle modes. With nine frames, a needle frame is one steered by more than 0.19
 * (detectedNeedleMode) or one of the last needleFrameCount (givenNeedleMode); these are searched
 * for the needle, and the others are fused by their mean whatever the fusion mode. With fewer
 * frames, or with needlePathOff, there is no search: the last frame in key order that is steered by
 * the mode's steer angle is blended into the output. */
typedef struct FusionParams {
  int32_t width;                /* samples of a scan line */
  int32_t height;               /* scan lines */
  int32_t outputWidth;          /* 1 .. width: the output holds the first samples of each line */
  int32_t frameCount;           /* 1 .. 9 */
  int32_t referenceFrame;       /* the frame that is shown while the set of frames is incomplete */
  uint8_t forcePartial;         /* fuse the frames that there are, even of an incomplete set */
  uint8_t compensateBrightness; /* apply Init's levels, and choose depth gains by side */
  uint8_t linearArray;          /* parallel lines, whose positions are distances and not angles */
  uint8_t reserved1;
  /* Of the array, negative if convex. The special weights for up to three frames need more than
   * 0.05 in magnitude, even for a linear array. */
  double radius;
  double startDepth;
  double endDepth;
  uint8_t intersectionGeometry; /* weight by where each steered line meets the array */
  uint8_t detectedNeedleMode;
  uint8_t reserved2[6];
  double detectedNeedleSteerAngle;
  double needleGainDb;   /* of the grey map that picks the needle's pixels; about -15 */
  uint8_t motionTestOff; /* makes the mode "Motion" a plain mean */
  uint8_t reserved3[7];
  double originDepth;           /* of the point about which the lines are steered */
  uint8_t forceGeneralGeometry; /* never use the special weights for up to three frames */
  uint8_t reserved4[3];
  int32_t positionMode;
  uint8_t givenNeedleMode;
  uint8_t reserved5[7];
  double givenNeedleSteerAngle;
  double needlePasses; /* of the detector's smoothing: at most 10000, and at least 1 with a sigma */
  double needleSigma;  /* pixels, of a 3 x 3 Gaussian; 0 or less smooths by diffusion */
  double needleThreshold;     /* 0 .. 255, on the normalised ridge response; about 150 */
  int32_t defaultNeedleFrame; /* among the needle frames, in key order; until a needle is found */
  int32_t needleFrameCount;
  double lateralSpan;        /* the distance across all lines, for the needle's angle */
  double defaultNeedleAngle; /* degrees; reported in givenNeedleMode until a needle is found */
  double needleAlpha;        /* the needle's share in the blend, 0.1 .. 0.9; otherwise 0.75 */
  uint8_t needlePathOff;     /* no search; a complete set is blended at 1.2 x needleGainDb */
  uint8_t needleBlendOff;    /* with needlePathOff: no blend either */
  uint8_t reserved6[6];
} FusionParams;

QEF_ASSERT_SIZE(FusionParams, 176);
QEF_ASSERT_OFFSET(FusionParams, height, 4);
QEF_ASSERT_OFFSET(FusionParams, outputWidth, 8);
QEF_ASSERT_OFFSET(FusionParams, frameCount, 12);
QEF_ASSERT_OFFSET(FusionParams, referenceFrame, 16);
QEF_ASSERT_OFFSET(FusionParams, forcePartial, 20);
QEF_ASSERT_OFFSET(FusionParams, compensateBrightness, 21);
QEF_ASSERT_OFFSET(FusionParams, linearArray, 22);
QEF_ASSERT_OFFSET(FusionParams, radius, 24);
QEF_ASSERT_OFFSET(FusionParams, startDepth, 32);
QEF_ASSERT_OFFSET(FusionParams, endDepth, 40);
QEF_ASSERT_OFFSET(FusionParams, intersectionGeometry, 48);
QEF_ASSERT_OFFSET(FusionParams, detectedNeedleMode, 49);
QEF_ASSERT_OFFSET(FusionParams, detectedNeedleSteerAngle, 56);
QEF_ASSERT_OFFSET(FusionParams, needleGainDb, 64);
QEF_ASSERT_OFFSET(FusionParams, motionTestOff, 72);
QEF_ASSERT_OFFSET(FusionParams, originDepth, 80);
QEF_ASSERT_OFFSET(FusionParams, forceGeneralGeometry, 88);
QEF_ASSERT_OFFSET(FusionParams, positionMode, 92);
QEF_ASSERT_OFFSET(FusionParams, givenNeedleMode, 96);
QEF_ASSERT_OFFSET(FusionParams, givenNeedleSteerAngle, 104);
QEF_ASSERT_OFFSET(FusionParams, needlePasses, 112);
QEF_ASSERT_OFFSET(FusionParams, needleSigma, 120);
QEF_ASSERT_OFFSET(FusionParams, needleThreshold, 128);
QEF_ASSERT_OFFSET(FusionParams, defaultNeedleFrame, 136);
QEF_ASSERT_OFFSET(FusionParams, needleFrameCount, 140);
QEF_ASSERT_OFFSET(FusionParams, lateralSpan, 144);
QEF_ASSERT_OFFSET(FusionParams, defaultNeedleAngle, 152);
QEF_ASSERT_OFFSET(FusionParams, needleAlpha, 160);
QEF_ASSERT_OFFSET(FusionParams, needlePathOff, 168);
QEF_ASSERT_OFFSET(FusionParams, needleBlendOff, 169);

/* One for each sub-frame. */
typedef struct FusionFrameRecord {
  uint8_t updated;  /* the sub-frame is new in this call of combine */
  uint8_t compound; /* it is fused; Init and combine rewrite this in the needle modes */
  uint8_t reserved[6];
  double steerAngle; /* positive towards the last line */
  double orderKey;   /* frames are visited by ascending key */
  /* With QEF_FUSION_POSITIONS_FROM_OFFSET, a frame at its reference angle and without an offset
   * covers the whole region. */
  double referenceSteerAngle;
  double lateralOffset;
  double apexOffset; /* of a steered sector at 1024 samples; Init scales it in place */
} FusionFrameRecord;

QEF_ASSERT_SIZE(FusionFrameRecord, 48);
QEF_ASSERT_OFFSET(FusionFrameRecord, compound, 1);
QEF_ASSERT_OFFSET(FusionFrameRecord, steerAngle, 8);
QEF_ASSERT_OFFSET(FusionFrameRecord, orderKey, 16);
QEF_ASSERT_OFFSET(FusionFrameRecord, referenceSteerAngle, 24);
QEF_ASSERT_OFFSET(FusionFrameRecord, lateralOffset, 32);
QEF_ASSERT_OFFSET(FusionFrameRecord, apexOffset, 40);

/* The tuning, which Init copies. */
typedef struct FusionSettings {
  float brightnessScale; /* greys per unit of a brightness level; typically 3.56 */
  float brightnessKnee;  /* below this grey a positive level also stretches; typically 150 */
  float windowLow;       /* the fused grey that becomes 0; typically 6 */
  float windowHigh;      /* the fused grey that becomes 255; typically 220 */
  double rampStart;      /* a frame's weight at the edge of its footprint; typically 0.05 */
  double rampWidth;      /* the share of the footprint over which that rises to 1; typically 0.15 */
  /* Weights of 0 .. 1 near, midway and far, for sets of up to three frames. A frame's lie between
   * centre and edge by its steering or, with compensateBrightness, are those of its side. */
  double depthGainsCentre[3];
  double depthGainsEdge[3];
  double depthGainsLeft[3]; /* for a negative steer angle */
  double depthGainsRight[3];
  double depthGainsStraight[3];
  double
      depthKnots[4]; /* depths: near fades to midway over [0] .. [1], that to far over [2] .. [3] */
  /* The fusion, by a name compared whole and case-sensitively. "Max": the largest weighted grey of
   * the new frames. "Cor": the root of the mean product of the new frames' pairs. "Motion": a mean
   * that favours the unsteered frame as the scene moves, for three or five frames of which that is
   * the first. "Brightness", and any other text: the weighted mean; compensateBrightness alone
   * switches the compensation. */
  char modeName[128];
  float motionCeiling;    /* the motion level of a shift of 50 pixels or more */
  float motionFallFactor; /* the share of the old level that is kept when the motion falls */
  float motionRiseFactor; /* and when it rises */
  uint8_t reserved[4];
} FusionSettings;

QEF_ASSERT_SIZE(FusionSettings, 328);
QEF_ASSERT_OFFSET(FusionSettings, brightnessKnee, 4);
QEF_ASSERT_OFFSET(FusionSettings, windowLow, 8);
QEF_ASSERT_OFFSET(FusionSettings, windowHigh, 12);
QEF_ASSERT_OFFSET(FusionSettings, rampStart, 16);
QEF_ASSERT_OFFSET(FusionSettings, rampWidth, 24);
QEF_ASSERT_OFFSET(FusionSettings, depthGainsCentre, 32);
QEF_ASSERT_OFFSET(FusionSettings, depthGainsEdge, 56);
QEF_ASSERT_OFFSET(FusionSettings, depthGainsLeft, 80);
QEF_ASSERT_OFFSET(FusionSettings, depthGainsRight, 104);
QEF_ASSERT_OFFSET(FusionSettings, depthGainsStraight, 128);
QEF_ASSERT_OFFSET(FusionSettings, depthKnots, 152);
QEF_ASSERT_OFFSET(FusionSettings, modeName, 184);
QEF_ASSERT_OFFSET(FusionSettings, motionCeiling, 312);
QEF_ASSERT_OFFSET(FusionSettings, motionFallFactor, 316);
QEF_ASSERT_OFFSET(FusionSettings, motionRiseFactor, 320);

/* Creates a filter if `name` is exactly "XreMean", and returns null for any other. */
QEF_API QEF_KFusionFilter* QEF_KFusionFilter_Create(const char* name);

/* Takes a set-up and builds each frame's weights.
 *
 * `records`: frameCount of them. The frames that arrive with the compound flag and a key of their
 * own make up the set; it is complete if all do. Init then clears the needle frames' flags and
 * scales the apex offsets, so give each Init fresh records.
 * `positions`: `positionCount` values, at least one for each line. A linear or curved array with up
 * to three frames and QEF_FUSION_POSITIONS_FROM_OFFSET uses the first positionCount / frameCount.
 * For a sector array `positionCount` is the length of one block, and `positions` must hold such a
 * block for each compounded frame, in the frames' order.
 * `validCounts`: frameCount pointers, indexed like `records`. Entry i points to `height` counts,
 * one for each line of frame i: how many of its samples, from the first, hold data (more than width
 * count as width). Only the frames weighted across their footprints are read, so the others may be
 * null, and so may `validCounts` if no frame is.
 * `levels`: nine brightness levels, in steps of brightnessScale greys, for the frames by ascending
 * steer angle; with compensateBrightness a frame is brightened by its level's greys (darkened if it
 * is negative), and a positive level also stretches the greys below brightnessKnee.
 *
 * Returns false and changes nothing unless 0 <= windowLow < windowHigh <= 255. Refuses, with a
 * report that names it, a value that is not a finite number where the set-up reads it: radius,
 * startDepth, endDepth, originDepth, every steerAngle, a needle mode's steer angle while that mode
 * is on, brightnessScale, brightnessKnee, the levels of the frames and their greys; with
 * QEF_FUSION_POSITIONS_FROM_OFFSET every referenceSteerAngle and lateralOffset; the positions,
 * rampStart, rampWidth, apexOffset, depth gains and knots wherever the frames' weights use them;
 * the motion settings in "Motion"; defaultNeedleAngle, as a float, in givenNeedleMode with nine
 * frames. An orderKey may be infinite, not NaN. Returns false and leaves the filter uninitialised
 * if memory runs out (error "KFU ERR 002") or if a mean would have a pixel that no frame covers
 * ("KFU ERR 009"). A new Init forgets the frames fused so far. */
QEF_API bool QEF_KFusionFilter_Init(QEF_KFusionFilter* handle, const FusionParams* params,
                                    FusionFrameRecord* records, const FusionSettings* settings,
                                    const double* positions, int32_t positionCount,
                                    const int32_t* const* validCounts, const float* levels);

/* Fuses `frames` (frameCount pointers to width x height bytes) into `dst` (outputWidth x height
 * bytes, packed; it may be one of the frames). The sizes and the count must be Init's. It refuses a
 * steerAngle, or the steer angle of a needle mode that is on, that is not finite, and so is a
 * needleGainDb when a frame is blended. A search for the needle works in floats: it refuses a
 * needlePasses that is not finite, a needleThreshold outside 0 .. 255, and a needleSigma,
 * defaultNeedleAngle, row spacing (endDepth - startDepth) / outputWidth or column spacing
 * lateralSpan / height that is not finite or beyond a float's 3.4e38 in magnitude, and it keeps the
 * angle.
 *
 * A mean reads the updated frames and remembers the others. It starts anew and reads them all in a
 * filter's first call, in the first complete call after a partial one, and when it follows another
 * kind of fusion. Needle frames are read in every call. A frame that is not read may be null.
 *
 * While the set is incomplete the output is a copy of the reference frame, or black if that is not
 * compounded; but a filter that was fusing steadily, or is given forcePartial, goes on fusing.
 *
 * `reserved` is ignored. `aux` may be null; in givenNeedleMode its outputWidth x height + 4 bytes
 * become a 1 followed by zeros. Before a successful Init: error "KFU ERR 010", and false. */
QEF_API bool QEF_KFusionFilter_combine(QEF_KFusionFilter* handle, const uint8_t* const* frames,
                                       void* reserved, uint8_t* dst, const FusionParams* params,
                                       FusionFrameRecord* records, uint8_t* aux);

/* The needle's angle to the array in degrees, as the latest search of any filter in the process
 * left it: 12 .. 45 for a needle that enters at the last line, -12 .. -45 at the first line, or a
 * default angle of 0. It follows changes of more than 1 degree and holds while the needle is lost;
 * with neither a needle nor a default it is -45. -9999 before any search, and on failure.
 *
 * A needle is found if it enters through the side to which the needle frames are steered, within
 * the top third of the depth. Key the needle frames by falling steer angle. The search draws from
 * the C library's rand(). */
QEF_API float QEF_GetNeedleEnhanceAngle(QEF_KFusionFilter* handle);

QEF_API void QEF_KFusionFilter_Release(QEF_KFusionFilter* handle);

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

/* Remaps a frame of two floats per pixel, without clamping the values: one that is not finite
 * leaves every output pixel whose 4 x 4 neighbourhood holds it not finite either. The source is
 * srcPitch / 8 pixels wide. A pixel with -1 in either map is left untouched. */
QEF_API void QEF_KFUTiltToCenter_CalcOutImage(QEF_KFUTiltToCenter* handle, const float* src,
                                              int32_t srcPitch, float* dst, int32_t rowFirst,
                                              int32_t rowLast, int32_t srcHeight, int32_t dstWidth,
                                              const float* mapY, const float* mapX);

QEF_API void QEF_KFUTiltToCenter_Release(QEF_KFUTiltToCenter* handle);

/* ---- Frame similarity ------------------------------------------------------------------------ */

/* How alike two packed 8-bit frames are: sum(a b) / sqrt(sum(a a) sum(b b)) over the pixels that
 * are above 10 in either. It is 1 for frames that differ only by a factor and falls towards 0. It
 * is NaN if a frame is black in all those pixels or a size is below 1. Otherwise a null frame is
 * refused with a report and 0, which is also the value of frames without a pixel in common (each
 * 0 wherever the other is above 10): 0 alone does not tell them apart. Any thread may call it. */
QEF_API double QEF_motionestimation(const uint8_t* a, const uint8_t* b, int32_t width,
                                    int32_t height);

#endif /* QEF_SPECKLE_H */
