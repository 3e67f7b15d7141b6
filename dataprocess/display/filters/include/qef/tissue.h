/* Filters for tissue (B-mode) frames and lines. */
#ifndef QEF_TISSUE_H
#define QEF_TISSUE_H

#include "qef/common.h"

/* ---- Dynamic range ------------------------------------------------------------------------------
 *
 * Maps frames to a new display law, with a gain along the columns (the depth axis of these frames),
 * an optional automatic optimiser of that gain, and an optional adaptive gamma.
 *
 * Order: Create; ReadAutoOptDataFromResource into a record and fill in its other fields;
 * Initialize, again whenever the record or the frame size changes; FilterFrame for each frame, with
 * StartAuto at any time; Release. */

typedef struct QEF_DynamicRange QEF_DynamicRange;

#define QEF_DYNAMIC_RANGE_MARKER 0xdeadabcdu

/* The values of `curveMode`. Any above the last is an S-curve too. The law of the incoming greys
 * decides what the two laws can show: the log law needs `logInput` or `dbLinearInput`, and the
 * power law needs `logInput`; the linear map and the S-curve need neither. Initialize refuses a law
 * without its switch, naming the switch, unless frames are only copied. */
enum { QEF_CURVE_LOG = 0, QEF_CURVE_POWER = 1, QEF_CURVE_LINEAR = 2, QEF_CURVE_S = 3 };

/* Fields that begin with Dyc, Contrast, AT or AG are presets. Switches are on when not 0. A derived
 * field is worked out from the others, in the library's copy, when the named switch is on.
 *
 * `outputRangeDb` is the dynamic range that the display shows, in dB; 60 is typical. The log law
 * under logInput shows 255 / outputRangeDb greys for each dB of the strong echoes that the incoming
 * greys stand for. An echo of amplitude a, on the scale on which the incoming grey 0 is 0 and grey
 * 255 is 2^15.5, rises by a / (a + 1) of that: 0.85 at grey 8 (a = 5.8 for an inputCompression of
 * 2172.34), 0.94 at grey 19 (a = 16.5), about 0.91 over greys 8 to 19 (0.90 to 0.92 as shown in
 * whole greys), and within 1% from grey 58 up.
 * The power law, below its second knee, shows more: 255 / outputRangeDb x 12.8 ln 10 /
 * (20 ln base) greys a dB of strong echoes, with the base of exponentLevel, that is 1.20 times as
 * many at level 0, 1.30 at level 3, 1.43 at level 6 and 1.47 for e. An echo of amplitude A, on the
 * scale on which the incoming grey 0 is 1 and grey 255 is 1 + 2^19.5, rises by A / (A + 100) of
 * that: nine tenths at A = 900, which is grey 43 for an inputCompression of 2172.34.
 * Taking the incoming greys to span 120 dB, the linear map under logInput, up to the start of any
 * second segment, and the S-curve at its knee, show outputRangeDb + 20 dB over the 255 greys. The
 * log law under dbLinearInput alone does not read it.
 *
 * Unless frames are only copied, Initialize refuses a real field that is NaN or infinite where the
 * law reads it, naming the field, and leaves the others as the host set them: the log law under
 * dbLinearInput alone reads inputCompression, inputPivotGray, inputPivotDb and DycFELogExpValue2D;
 * every other law reads outputRangeDb; the log law under logInput also inputCompression,
 * DycPivotOutValue and DycDesiredPivotValue; the power law inputCompression, ContrastDycPivotPtOut,
 * ContrastDycPivotPt and ContrastDycThresh, and with a second segment ContrastDycPivotPt2 and
 * ContrastDycCoeff; the linear map ContrastDycThresh, with a second segment ContrastDycPivotPt2,
 * and DycPivotOutValueD and DycDesiredPivotValueD under logInput, else grayMapOffset and
 * grayMapSlope; the S-curve DycPivotOutValueE; the median path detailWeight. Gain points are read,
 * and refused in the same way, whenever Initialize takes them, copying frames or not. */
typedef struct DynamicRangeParam {
  /* The law of the incoming greys. */
  float inputCompression; /* logInput: its constant, 2172.34 if below 1; dbLinearInput: its dB */
  float inputPivotGray;   /* dbLinearInput: the grey at inputPivotDb */
  float inputPivotDb;
  float inputOffset; /* derived under dbLinearInput */
  float inputScale;  /* derived under dbLinearInput */

  /* The display curve. */
  float outputRangeDb;
  float DycFELogExpValue2D;    /* log law under dbLinearInput alone: its compression constant */
  float DycPivotOutValue;      /* log law with logInput: the grey at DycDesiredPivotValue */
  float DycDesiredPivotValue;  /* dB */
  float outputOffset;          /* derived under logInput */
  float outputScale;           /* derived under logInput */
  float DycPivotOutValueD;     /* linear map: the grey at DycDesiredPivotValueD */
  float DycDesiredPivotValueD; /* dB */
  float grayMapOffset;         /* derived under logInput */
  float grayMapSlope;          /* derived under logInput */
  float DycPivotOutValueE;     /* S-curve: the grey of its knee */
  float DycDesiredPivotValueE; /* not used */
  int32_t exponentLevel;       /* power law: 0 .. 6 for a base of 3.4 .. 2.8, any other for e */
  int32_t curveMode;
  float ContrastDycPivotPtOut; /* power law: the grey at ContrastDycPivotPt */
  float ContrastDycPivotPt;    /* dB */
  float ContrastDycPivotPt2;   /* power law and linear map: the dB of the second segment's start */
  float ContrastDycCoeff;      /* power law: the slope factor of the second segment */
  float ContrastDycThresh;     /* dB; a displayed range up to this has the second segment */

  /* The host's gain: points spread evenly over the width. The median path does not apply it. */
  int32_t depthGainCount; /* 0 .. 16; 0 is no gain */
  float depthGainDb[16];

  /* The columns, 0 .. width - 1 and ascending, at which the frame's zones meet. The optimiser's
   * depth gain needs at least one, and cuts shorter blocks around them; its lateral compensation
   * needs none. With K = ATkernalHeight, the band correction evens out a boundary b only where
   * b < width - 2K and the columns that it compares, b - K - 1 .. b - 2 and b + 3 .. b + K + 2, lie
   * in the frame. */
  int32_t bandBoundaries[17];
  uint8_t bandPairs[16][8];  /* not used */
  int32_t bandBoundaryCount; /* 0 .. 17 */
  int32_t bandPairCount;     /* 0 .. 16 */
  uint8_t reserved1[16];

  /* The optimiser's depth gain, which brings blocks of columns that show tissue to one grey. */
  int32_t ATnumOfBlocks; /* blocks that start before this column are near field (NF) */
  float ATnumOfDepth;    /* not used */
  int32_t autoStartMode; /* 1 analyses one frame, others ATnumOfFrameAverage + 6 + autoStartDelay */
  int32_t ATnumOfFrameAverage;
  int32_t autoStartDelay;
  int32_t ATblockHeight;    /* columns from one block to the next */
  int32_t ATminBlockHeight; /* columns of the short blocks around a boundary */
  int32_t ATkernalHeight;   /* columns that the band correction compares on each side */
  float ATgrayBright;       /* the highest grey of a bright threshold */
  float ATgrayDark;         /* the lowest grey of a dark threshold */
  float ATgrayDarkNF;
  float ATgrayLevel;       /* not used */
  float ATimgBrightFactor; /* standard deviations from the frame's mean to each threshold */
  float ATimgDarkFactor;
  float ATimgBrightFactorNF;
  float ATimgDarkFactorNF;
  float ATtissueUpperDb;      /* the least distance from the mean to the far bright threshold */
  float ATskipHeightRatio;    /* the share of the rows left out at the top and at the bottom */
  float ATimageBrightnessDb;  /* added to the target grey */
  float ATfadeSlope;          /* beyond the last tissue, in 1/20 grey a column */
  float ATblockBrightPercent; /* the share, 0 .. 1, of bright pixels that makes a block bright */
  float ATblockDarkPercent;
  float ATblockBrightDefault; /* the gain of a bright block, in 1/20 grey */
  float ATblockDarkDefault;
  int32_t ATblockBHoleSize; /* the last tissue is isolated behind a gap of so many blocks ... */
  int32_t ATblockTHoleSize; /* ... if it has at most so many itself */

  /* The optimiser's lateral compensation, which dims the columns that hold only noise. */
  int32_t AGrecentBufferNum; /* frames compared, 1 .. 5 */
  int32_t AGskipWidth;       /* columns left out at the start; its preset has no default */
  int32_t AGbinNum;          /* columns that are judged together */
  int32_t AGminWidthThresh;  /* the most columns of the ramp */
  float AGwidthDownRatio;    /* no ramp starts within this last share of the width */
  float AGvarianceThresh;    /* the relative variance over time from which a column is noise */
  float AGcompSlope;         /* greys a column */

  uint8_t ATisBlockHoleInterp; /* interpolate across dark and bright blocks, without defaults */
  uint8_t ATisUseBlockMean;    /* aim at the tissue blocks' mean instead of the frame's */
  uint8_t ATisChangeHist;      /* leave the darkest greys out of the frame's statistics */
  uint8_t ATisCalcBandCorr;    /* correct brightness steps at the boundaries */
  uint8_t autoOn;              /* Initialize starts the optimiser */
  uint8_t enable1;             /* frames are copied unless both enables are on and bypass is off; */
  uint8_t enable2;             /* the two act alike, and either one alone switches processing off */
  uint8_t reserved2;
  uint8_t resetFlag1; /* not used */
  uint8_t resetFlag2; /* not used */
  uint8_t reserved3;
  uint8_t gainCurveDirty; /* take over the host's gain although the width is unchanged */
  uint8_t dbLinearInput;  /* the incoming greys are linear in dB */
  uint8_t logInput;       /* they follow the log law; this holds over dbLinearInput */
  uint8_t bypass;         /* frames are copied */
  uint8_t reserved4;

  /* The adaptive gamma, which darkens pixels in dark surroundings. A pixel of grey g becomes
   * 255 (g / 255)^gamma, truncated, where gamma = base^(d / gammaExponentScale) and d, the darkness
   * around it, is the 5 x 5 Gaussian (sigma 1) of 255 less the greys. The base is the root of the
   * non-zero pixels' mean over gammaMeanDivisor, up to gammaMax; a root below 1 leaves the frame as
   * it is. With gammaOn, Initialize refuses a gammaMax that is NaN, infinite or below 0.
   *
   * With a positive gammaExponentScale, a gammaMax below 1 brightens instead: at 0, every pixel
   * with any darkness around it turns white, black ones too. A negative gammaExponentScale does
   * what a positive one of its size does with the base inverted: with a base above 1 it brightens,
   * no pixel darkens and black stays black, and the darker the surroundings and the smaller the
   * size, the nearer a grey comes to white; at -1 nearly every grey but black turns white. */
  int32_t gammaOn;
  int32_t gammaMeanDivisor;
  int32_t gammaExponentScale; /* the greys of darkness that raise the gamma by the base */
  float gammaMax;

  /* The median path of the linear map and the S-curve maps only the median of each pixel's mask and
   * adds the weighted rest. A side has 1 .. 255 pixels; an even one loses a pixel. */
  uint8_t medianOn;
  uint8_t reserved5[3];
  int32_t medianWidth;
  int32_t medianHeight;
  double detailWeight;

  uint32_t marker; /* QEF_DYNAMIC_RANGE_MARKER */
  uint32_t reserved6;
} DynamicRangeParam;

QEF_ASSERT_SIZE(DynamicRangeParam, 576);
QEF_ASSERT_OFFSET(DynamicRangeParam, outputRangeDb, 20);
QEF_ASSERT_OFFSET(DynamicRangeParam, DycPivotOutValueD, 44);
QEF_ASSERT_OFFSET(DynamicRangeParam, exponentLevel, 68);
QEF_ASSERT_OFFSET(DynamicRangeParam, curveMode, 72);
QEF_ASSERT_OFFSET(DynamicRangeParam, depthGainCount, 96);
QEF_ASSERT_OFFSET(DynamicRangeParam, bandBoundaries, 164);
QEF_ASSERT_OFFSET(DynamicRangeParam, bandPairs, 232);
QEF_ASSERT_OFFSET(DynamicRangeParam, bandBoundaryCount, 360);
QEF_ASSERT_OFFSET(DynamicRangeParam, ATnumOfBlocks, 384);
QEF_ASSERT_OFFSET(DynamicRangeParam, ATgrayBright, 416);
QEF_ASSERT_OFFSET(DynamicRangeParam, ATskipHeightRatio, 452);
QEF_ASSERT_OFFSET(DynamicRangeParam, AGrecentBufferNum, 488);
QEF_ASSERT_OFFSET(DynamicRangeParam, ATisBlockHoleInterp, 516);
QEF_ASSERT_OFFSET(DynamicRangeParam, autoOn, 520);
QEF_ASSERT_OFFSET(DynamicRangeParam, resetFlag1, 524);
QEF_ASSERT_OFFSET(DynamicRangeParam, gainCurveDirty, 527);
QEF_ASSERT_OFFSET(DynamicRangeParam, bypass, 530);
QEF_ASSERT_OFFSET(DynamicRangeParam, gammaOn, 532);
QEF_ASSERT_OFFSET(DynamicRangeParam, medianOn, 548);
QEF_ASSERT_OFFSET(DynamicRangeParam, medianWidth, 552);
QEF_ASSERT_OFFSET(DynamicRangeParam, detailWeight, 560);
QEF_ASSERT_OFFSET(DynamicRangeParam, marker, 568);

/* Creates a controller, which copies frames until it is initialised. Neither argument is read. */
QEF_API QEF_DynamicRange* QEF_DynamicRange_Create(void* first, Tovrand* source);

/* Fills the record's presets from section "DynamicControl" and leaves its other fields alone.
 * "AGskipWidth" has no default of its own: when the key is missing, the field keeps the host's
 * value (0 in a record that was zeroed). A value of NaN or an infinity reaches its field as it
 * stands, since the flags that the host sets afterwards decide whether anything reads it;
 * Initialize and StartAuto refuse it where it is read, naming the field, which bears the key's
 * name. */
QEF_API void QEF_DynamicRange_ReadAutoOptDataFromResource(Tovrand* source,
                                                          DynamicRangeParam* param);

/* Copies the record and prepares for frames of `size` {width, height}; the optimiser starts afresh
 * or stops, as `autoOn` says. Returns 1, or 0 with nothing changed: for a missing marker, which
 * logs an error, and for a refusal.
 *
 * `outLow` and `outHigh` receive the black and white points of the curve, as frames without gain
 * points show each incoming grey before the optimiser and the gamma: `outLow` is the first grey
 * shown black whose next grey is shown brighter (else 0), and `outHigh` the last grey shown white
 * whose previous grey is shown darker (else 255). For a rising curve these are the last grey shown
 * black and the first shown white. A law without its switch (see curveMode), whose frames are only
 * copied, gives 0 and 255.
 *
 * Optimiser fields that cannot work are refused only when the optimiser is to start, here with
 * `autoOn` or by StartAuto. With at least one band boundary: ATblockHeight or ATminBlockHeight
 * below 1, and with ATisChangeHist an outputScale of 0. With a width above AGskipWidth: a negative
 * AGskipWidth, AGrecentBufferNum outside 1 .. 5, and AGbinNum below 1. With either: an
 * ATskipHeightRatio that leaves out a negative number of rows (height x ratio, truncated).
 *
 * A real field that is NaN or infinite is refused at the same times, where the optimiser reads it.
 * With a band boundary: ATgrayBright, ATgrayDark, ATimgBrightFactor, ATimgDarkFactor,
 * ATtissueUpperDb, ATimageBrightnessDb, ATfadeSlope, ATblockBrightPercent and ATblockDarkPercent;
 * with an ATnumOfBlocks above 0 also ATgrayDarkNF, ATimgBrightFactorNF and ATimgDarkFactorNF;
 * without ATisBlockHoleInterp ATblockBrightDefault and ATblockDarkDefault; with ATisChangeHist
 * outputOffset and outputScale. With a width above AGskipWidth: AGwidthDownRatio,
 * AGvarianceThresh and AGcompSlope. With either: ATskipHeightRatio. */
QEF_API int32_t QEF_DynamicRange_Initialize(QEF_DynamicRange* handle,
                                            const DynamicRangeParam* param, const int32_t size[2],
                                            int32_t* outLow, int32_t* outHigh);

/* Filters the initialised width x height 8-bit pixels of `src` into `dst`, which may be the same
 * frame; a smaller frame is refused. When frames are only copied, `dst` gives the size and `src`
 * the bytes per pixel, for which every row of `dst` must have room. */
QEF_API bool QEF_DynamicRange_FilterFrame(QEF_DynamicRange* handle, const ImageFrame* src,
                                          ImageFrame* dst);

/* Starts the optimiser afresh, or stops it when `on` is 0. It analyses the next frames and adds the
 * gain that it found to every later one. No call tells how far it has got or what gain it found:
 * only the frames show it. `second` is not read. Returns 1, or 0 for a refusal. */
QEF_API int32_t QEF_DynamicRange_StartAuto(QEF_DynamicRange* handle, int32_t on, int32_t second);

/* Both clear the reset flags of the library's record, which changes no frame. */
QEF_API void QEF_DynamicRange_Clear(QEF_DynamicRange* handle);
QEF_API void QEF_DynamicRange_ClearOverRide(QEF_DynamicRange* handle);

QEF_API void QEF_DynamicRange_Release(QEF_DynamicRange* handle);

/* ---- Line operations ----------------------------------------------------------------------------
 *
 * Each works on one line of `n` 8-bit samples and keeps no state. Neighbours beyond a line's ends
 * repeat its end samples. */

/* Fills dips narrower than `window` samples (a grey closing) and blends the result into the line;
 * `weight` is its share in 1/256. `dst` may be `src`. */
QEF_API void QEF_TissueOperWrapAPI_ImageClosingOperation(const uint8_t* src, uint8_t* dst,
                                                         int32_t window, int32_t weight, int32_t n);

/* Fills the 256 entries of `lut` with a triangle: 0 up to `low`, `maxValue` at `peak`, and 0 from
 * `high` on. */
QEF_API void QEF_TissueOperWrapAPI_GetTransitionCoeffLut(int32_t* lut, int32_t low, int32_t peak,
                                                         int32_t high, int32_t maxValue);

/* Raises the samples at rising edges in place, by at most 48. `lut` gives the effect's weight for
 * each of the 256 greys, in 1/256. */
QEF_API void QEF_TissueOperWrapAPI_EdgeEnhanceOperation(uint8_t* line, int32_t n,
                                                        const int32_t* lut);

/* Adds 7 greys for each dB of `gain`, in place, where dB = 20 log10(gain) and `gain` is limited to
 * 1/8 .. 8 (+-18.06 dB), an infinite one too; NaN is refused. Below grey 150 a positive gain fades
 * out in proportion to the grey, so that black stays black. */
QEF_API void QEF_TissueOperWrapAPI_OneDGainOperation(uint8_t* line, int32_t n, double gain);

/* Adds the second difference over five samples, divided by 9 - `level`. Level 9 turns every peak
 * white and every dip black, and higher ones smooth. `dst` must not overlap `src`. */
QEF_API void QEF_TissueOperWrapAPI_OneDEdgeEnhanceOperation(const uint8_t* src, uint8_t* dst,
                                                            int32_t level, int32_t n);

/* ---- Sample interpolation -----------------------------------------------------------------------
 *
 * Resamples `lines` lines, which lie a stride apart, to `count` samples each through a table of the
 * host's; no state is kept. Samples count from 1. The first 2 * `lead` - 1 outputs repeat input 1,
 * even beyond `count`; each further output j is the weighted sum that table[j] describes. So the
 * table holds `count` + 1 entries, of which table[0] .. table[2 * lead - 1] are never read, and it
 * is not read at all when `count` < 2 * `lead`.
 *
 * A `lead` or an index below 1 is refused. So is an index beyond the source stride, when there are
 * several lines and that stride is positive; otherwise the host answers for the line's length. A
 * weight that is not finite, in an entry that is read, is refused too. */

typedef struct IQInterpolationEntry {
  int32_t index[4];
  float weight[4];
} IQInterpolationEntry;

QEF_ASSERT_SIZE(IQInterpolationEntry, 32);
QEF_ASSERT_OFFSET(IQInterpolationEntry, weight, 16);

typedef struct IQSample {
  int32_t i;
  int32_t q;
} IQSample;

QEF_ASSERT_SIZE(IQSample, 8);
QEF_ASSERT_OFFSET(IQSample, q, 4);

/* For 8-bit tissue lines. Sums are rounded and saturate. */
QEF_API void QEF_IQSampleInterpolationTissue(const uint8_t* src, int32_t srcStride, uint8_t* dst,
                                             int32_t dstStride, int32_t lines, int32_t count,
                                             int32_t lead, const IQInterpolationEntry* table);

/* For Doppler lines. The strides, in bytes, are rounded down to whole samples. Sums are rounded,
 * halves away from zero, and saturate. */
QEF_API void QEF_IQSampleInterpolationPWD(const IQSample* src, int32_t srcStride, IQSample* dst,
                                          int32_t dstStride, int32_t lines, int32_t count,
                                          int32_t lead, const IQInterpolationEntry* table);

/* ---- Colour-flow persistence tables ---------------------------------------------------------- */

enum { QEF_FLOW_POWER_TABLES = 524288, QEF_FLOW_TABLE_ENTRIES = 917504 };

/* Fills the tables through which the host lets colour flow persist: a stronger new value shows at
 * once, and the held value decays towards a weaker one. `table` has QEF_FLOW_TABLE_ENTRIES entries,
 * of one byte with `byteEntries` and of an int32_t without. For each level, from 0 (the most
 * persistent) to 5 (none), it receives
 *
 *   [level * 65536 + new * 256 + held]   velocities, -128 .. 127, indexed as two's-complement bytes
 *   [QEF_FLOW_POWER_TABLES + the same]   powers, 0 .. 255
 *
 * and the entries between the two groups stay as they are. No state is kept.
 *
 * A weaker new value weighs 1 - exp(-decayCount * decayTime * decayScale / (persistence + 1)) at
 * level 0; a `persistence` of 0 passes every new value. The library gives `decayCount`,
 * `decayTime` and `decayScale` no unit: only their product counts. `baseline`, 0 .. 1, is where the
 * velocity scale wraps. Held speeds above `velocityThreshold` (255 for none) persist longer, by
 * `velocityExponent`; with the setting "FlowImprove_1.12" those below it fade sooner instead.
 *
 * With a `persistence` other than 0, the exponent of that weight must be at least 0, or the call
 * is refused and the table left as it is: a negative one would give a negative weight, and one
 * whose product overflows into NaN (infinity x 0) none. From about 37.4 up, even beyond double's
 * range, the weight is 1: a weaker value shows at once.
 *
 * When `persistence` exceeds `rampPersistence`, a weaker power's weight follows a ramp between the
 * powers `rampStart` and `rampEnd`, bounded by rampBase^(persistence / 10); and if the two hold
 * knots are equal (within 1e-5), a stronger power weighs at most holdBase^(persistence / 10). The
 * knots have no unit either: only whether they are equal counts. With a `persistence` other than 0,
 * each such bound must be a finite number of at least 0, or the call is refused and the table left
 * as it is: a base above 1 overflows with a large persistence (2 with 1e5), and a negative base to
 * a fractional power is NaN.
 *
 * A real that the tables read must be finite, or the call is refused and the table left as it is:
 * `persistence`, `baseline` and `rampPersistence` always; `decayTime` and `decayScale` with a
 * `persistence` other than 0, and then `velocityExponent` too, without the setting and with a
 * `velocityThreshold` below 255; the knots and the ramp's ends when the ramp applies, and then,
 * with a `persistence` other than 0, `rampBase`, and `holdBase` if the knots are equal. */
QEF_API void QEF_GenVelPow(void* table, bool byteEntries, int32_t decayCount, double decayTime,
                           double persistence, double baseline, double decayScale,
                           int32_t velocityThreshold, double velocityExponent, double holdBase,
                           double rampBase, double holdKnotA, double holdKnotB, double rampStart,
                           double rampEnd, double rampPersistence);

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
 * or an empty frame writes nothing.
 *
 * Every preset but "deHazeMode", "retinex_ker" and "wiener_ker" is a real number, and one that is
 * NaN or infinite is refused where it is read, whether the level uses it or not: the call then
 * writes nothing, with one report naming the key (a limit as "reflectlimit[0]" or "[1]"). The
 * level loaded before stays in force, so each call at the new level is refused until its presets
 * are mended, and a call at the level before filters as it did.
 *
 * "wiener_noise" is the exception in the general section, where stored presets hold it as a whole
 * number: a decimal there is truncated, and a text that is no int, such as "nan", "inf" or "1e10",
 * cannot be read, so that 0 serves, with an error line naming the key, and the frame is written. A
 * level's section holds it as a real, refused as above. */
QEF_API void QEF_deHazeFilter_filter(QEF_deHazeFilter* handle, const uint8_t* src, uint8_t* dst,
                                     int32_t width, int32_t height, int32_t level);

QEF_API void QEF_deHazeFilter_Delete(QEF_deHazeFilter* handle);

/* ---- Echo boost ---------------------------------------------------------------------------------
 *
 * Corrects greys block by block: it darkens cavities and bright tissue, more so with depth, and can
 * lift dark greys within echoes. Presets: section "EchoBoostFilter", overridden by
 * "EchoBoostFilter:<probe><level>". */

typedef struct QEF_EchoBoost QEF_EchoBoost;

/* `probe` is "Sector", "Convex" or "Linear". With any other no preset is read and every rule is
 * off, as with an `eb_on` other than 1; the filter then changes no frame: it copies `src` to `dst`
 * and returns true for each frame of at least 3 x 3 blocks (of 10 x 10 pixels for such a probe).
 *
 * Every preset but the switches, "blockHeight" and "blockWidth" is a real number, and one that is
 * NaN or infinite is refused where it is read, whether a rule that is on uses it or not: here, the
 * creator gives null with one report naming the key. */
QEF_API QEF_EchoBoost* QEF_EchoBoost_CreateFilter(uint32_t level, Tovrand* source,
                                                  const char* probe);

/* The next frame reads the level's presets. Should one of them be a real number that is not
 * finite, each frame gives false with one report naming the key, and `dst` is not written, until
 * the presets are mended or another level is set; the level loaded before stays loaded, so that
 * setting it again reads nothing and filters as before. Does nothing for a null handle. */
QEF_API void QEF_EchoBoost_UpdateLevel(QEF_EchoBoost* handle, uint32_t level);

/* Filters one packed 8-bit frame; `dst` may be `src`. Note that the height comes first. Unless
 * `highGray` is exactly 255, `lowOffset` raises the presets' low grey bound and 255 - `highGray`
 * lowers their high one. The high bound weighs the suppression of high greys ("uhss"), and both
 * bounds decide which blocks are tissue or cavity ("tissue", "cavity"). A NaN or infinite
 * `highGray` or `lowOffset` that a rule which is on would use gives false with one report naming
 * it, and `dst` is not written. A frame of fewer than 3 x 3 blocks gives false and is not
 * written. */
QEF_API bool QEF_EchoBoost_doFilterFrame(QEF_EchoBoost* handle, const uint8_t* src, uint8_t* dst,
                                         int32_t height, int32_t width, double lowOffset,
                                         double highGray);

QEF_API void QEF_EchoBoost_Delete(QEF_EchoBoost* handle);

/* ---- Spatial filters ----------------------------------------------------------------------------
 *
 * Filters of 8-bit grey frames; the two frames of a call have one size and do not overlap.
 *
 *   "LateralSmooth"        averages each pixel with those above and below it
 *   "BlackPointReduction"  does so too, and lifts dark dots between brighter rows further
 *   "BlackHoleFilling"     fills dark pixels from their surroundings
 *
 * A filter reads and writes `width` bytes a row, whatever `bytesPerPixel` says, except where it
 * copies the frame. A row of the copy holds `width` pixels of the input's `bytesPerPixel`, cut to
 * the output's where that is smaller (to 1 where the output's is 0 or less), and between equal
 * strides the gaps between the rows are copied too. So each frame needs stride x (height - 1) +
 * width x bytesPerPixel bytes, with its own bytesPerPixel taken as at least 1.
 *
 * Presets are read once, from section "SpatialFilter:<type>" and the same name with the preset's
 * name appended. A list by level comes from the second if it holds one that can be read, and else
 * from the first; every other value is read from the first, then from the second, which overrides
 * it, all of them from the first before any from the second. Lateral smoothing also reads
 * "SuppressHighEcho" in that way, but for "SuppressHighEchoMinSize", which only the first gives. */

typedef struct QEF_SpatialFilter QEF_SpatialFilter;

/* Creates a filter at level 0; `preset` may be empty. An unknown `type` logs an error and gives
 * null. So does a real preset of the type (a double, as docs/presets.md lists them) that is NaN or
 * infinite once both sections are read, whether it acts or not, with one report naming the key. */
QEF_API QEF_SpatialFilter* QEF_SpatialFilter_Create(const char* type, Tovrand* source,
                                                    const char* preset);

/* A level that the presets lack, or a negative one, is their last. */
QEF_API void QEF_SpatialFilter_UpdateLevel(QEF_SpatialFilter* handle, int32_t level);

/* Pixels too near the border for the filter's kernel are copied. A level whose "SmoothWeight" is
 * below 1 copies the frame and gives false. Lateral smoothing with "depthCorr" or "focusCorr" on,
 * and "BlackHoleFilling", copy the frame before they filter it.
 *
 * With "SuppressHighEchoOn", lateral smoothing first darkens bright regions of the INPUT frame in
 * place. It takes the gaps between rows for pixels, so `in` must then hold stride x height bytes.
 */
QEF_API bool QEF_SpatialFilter_FilterFrame(QEF_SpatialFilter* handle, ImageFrame* in,
                                           ImageFrame* out);

QEF_API void QEF_SpatialFilter_Release(QEF_SpatialFilter* handle);

/* Copies the frame, then gives each pixel below `threshold` the mean of its 4 neighbours (8 with
 * `isRect`) if one of them reaches the threshold. Otherwise, with `isBlock`, the ring two pixels
 * away fills the pixel and those neighbours in the same way. */
QEF_API bool QEF_SpatialFilter_BlackHoleFilling(const ImageFrame* in, ImageFrame* out,
                                                int32_t isRect, int32_t isBlock, double threshold);

/* Copies a frame with grey 0 replaced by 1; `out` may be `in`. Null pixels log an error and give
 * false. */
QEF_API bool QEF_SpatialFilter_Gn0HolesFilter(const ImageFrame* in, ImageFrame* out);

/* ---- Edge and contrast enhancement --------------------------------------------------------------
 *
 * The preset "AlgorithmType" of section "EdgeEhanceFilterType" chooses the filter, and names the
 * section of its other presets, each a list by level. Two of the names run crosswise:
 *
 *   "RFilterEdgeEnhance"  sharpens by adding a high-pass image
 *   "RContrastEnhance"    block edge enhancement: an S-curve around the local mean
 *   "RBlockEdgeEnhance"   contrast enhancement, which can also be run step by step */

typedef struct QEF_KEdge QEF_KEdge;

/* Reads the presets, once. Gives null, without a log line, for any other type, and with one report
 * naming it (as "HighWeight[1]") for an entry of a real list that is NaN or infinite, at any level
 * and whether the filter uses it or not. The size is not binding: buffers follow the frames. */
QEF_API QEF_KEdge* QEF_KEdge_CreateEdgeEhanceFilter(int32_t height, int32_t width, Tovrand* source);

/* A preset whose list lacks the level keeps its value, and a negative level changes nothing. */
QEF_API void QEF_KEdge_UpdateFilterLevel(QEF_KEdge* handle, int32_t level);

/* Filters one 8-bit frame. Only the block edge enhancement reads `pitch`: it first copies height x
 * pitch bytes of `src` to `dst` (at least `width` for a single row), so the gap after the last row
 * too, and both must hold them; the others take packed frames. Null pixels, or a frame below
 * 5 x 5 pixels (sharpening) or one block (block edge enhancement), log an error and write nothing.
 * At level 0, where it starts, the contrast enhancement does not write `dst` at all.
 *
 * The call returns nothing, so it cannot say whether `dst` was written. Where it is not (at the
 * contrast enhancement's level 0, and for a frame that logs an error or is refused), a host that
 * filters into another buffer copies `src` to `dst` itself. */
QEF_API void QEF_KEdge_FrameProcess(QEF_KEdge* handle, const uint8_t* src, uint8_t* dst,
                                    int32_t height, int32_t width, int32_t pitch);

QEF_API void QEF_KEdge_Release(QEF_KEdge* handle);

/* The steps of the contrast enhancement. From EnsureBuffer to Sync3 in the order below, each given
 * the planes and the numbers of the earlier ones, they do what QEF_KEdge_FrameProcess does at a
 * level above 0. Images are packed. Another kind of filter, or more pixels than the planes hold, is
 * refused. */

enum {
  QEF_CONTRAST_DIFFUSED = 0, /* uint8_t */
  QEF_CONTRAST_WEIGHTED = 1, /* float */
  QEF_CONTRAST_EDGE = 2,     /* float */
  QEF_CONTRAST_MASK = 3      /* double */
};

/* The level; the steps themselves do not look at it. */
QEF_API int32_t QEF_Contrast_ParamLevel(QEF_KEdge* handle);

/* One of the four planes; null for another index and before the planes are made. */
QEF_API void* QEF_Contrast_GetRawData(QEF_KEdge* handle, int32_t index);

/* Makes the planes anew, which ends the old pointers, unless they hold this many pixels and at most
 * 10240 more. QEF_KEdge_FrameProcess does so too. */
QEF_API void QEF_Contrast_EnsureBuffer(QEF_KEdge* handle, int32_t width, int32_t height);

/* Diffuses `src` into its plane, and gives that plane's greys at 2.5, 99 and 60 percent. */
QEF_API void QEF_Contrast_Sync1(QEF_KEdge* handle, int32_t width, int32_t height,
                                const uint8_t* src, int32_t* low, int32_t* high, int32_t* mid);

/* Weights `src` by where `diffused` lies between those greys. */
QEF_API void QEF_Contrast_MaskProcess1(QEF_KEdge* handle, const uint8_t* diffused,
                                       const uint8_t* src, int32_t width, int32_t height,
                                       int32_t low, int32_t high, int32_t mid, float* out);

/* Measures the edges of `diffused`, and weights `src` by its ridges. */
QEF_API void QEF_Contrast_EdgeMask(QEF_KEdge* handle, const uint8_t* diffused, const uint8_t* src,
                                   int32_t width, int32_t height, float* edge, double* mask);

/* Stretches the edge and the mask plane to 0 .. 1. */
QEF_API void QEF_Contrast_Normalization(QEF_KEdge* handle, int32_t width, int32_t height);

/* Gives the edge plane's most frequent value and its value at 2.5 percent, and the mask plane's at
 * 95 percent, each truncated to 0 or 1. `unused` is not read. */
QEF_API void QEF_Contrast_Sync2(QEF_KEdge* handle, int32_t width, int32_t height, void* unused,
                                int32_t* mode, int32_t* low, int32_t* top);

/* Dims the weighted plane below `mode` and raises it where the mask exceeds `top`, over width x
 * height elements from `offset` on. `unused` is not read. */
QEF_API void QEF_Contrast_Process2(QEF_KEdge* handle, int32_t width, int32_t height, void* unused,
                                   int32_t mode, int32_t low, int32_t top, int32_t offset);

/* Truncates the weighted plane to greys. */
QEF_API void QEF_Contrast_Sync3(QEF_KEdge* handle, int32_t width, int32_t height, uint8_t* dst);

#endif /* QEF_TISSUE_H */
