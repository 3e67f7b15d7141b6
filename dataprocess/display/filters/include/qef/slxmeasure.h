/* Measurements on 8-bit super-resolution (SLX) vessel maps.
 *
 * Images are packed, `w` x `h` pixels, and only read. Points are pairs of doubles (x, y) in pixels,
 * with the top-left pixel at (0, 0). A "vessel" pixel is one above the Otsu level of the whole
 * image, a level that takes no notice of grey 255.
 *
 * A `pixelSize` is the side of a pixel, in a unit of length of the host's choice. It must lie in
 * 1e-100 .. 1e100, where areas and lengths, and their squares, neither overflow nor round to 0 on
 * any image; another (NaN, 0 or a negative one among them) is refused, and the call writes nothing.
 *
 * The object holds the last shell and the last perfusion map, and may be null where neither is
 * used. Calls that share no object may run on different threads. An ellipse area and the mean
 * curvature hand parts of their work to OpenCV's pool of threads (see qef_filters.h). */
#ifndef QEF_SLXMEASURE_H
#define QEF_SLXMEASURE_H

#include "qef/common.h"

typedef struct QEF_SLXMeasure QEF_SLXMeasure;

QEF_API QEF_SLXMeasure* QEF_CreateSLXMeasure(void);
QEF_API void QEF_SLXMeasure_Release(QEF_SLXMeasure* obj);

/* ---- Areas --------------------------------------------------------------------------------------
 *
 * An area's bounding box leaves out its far row and column, except for an ellipse. Corners are
 * clamped to the image and truncated, an infinite one to the image's edge, and a NaN one is
 * refused. Other points are rounded, and dropped when they repeat or do not lie within 0 .. w, 0 ..
 * h, as a coordinate that is not finite does not. A null or empty image, and an area that cannot be
 * built or is not 2 pixels across, give 0 or false without a report, and nothing is written. */

enum {
  QEF_SLX_RECTANGLE = 1, /* two opposite corners */
  QEF_SLX_POLYGON = 2,   /* three or more vertices */
  QEF_SLX_ELLIPSE = 3,   /* the ends of the first axis, then those of the second */
  QEF_SLX_TRACE = 4      /* the band between this outline of three or more points and the shell */
};

typedef struct SLXMeasureArea {
  const double* points;
  int32_t count;
  int32_t shape;
} SLXMeasureArea;

QEF_ASSERT_SIZE(SLXMeasureArea, 16);
QEF_ASSERT_OFFSET(SLXMeasureArea, count, 8);
QEF_ASSERT_OFFSET(SLXMeasureArea, shape, 12);

/* Statistics leave out pixels of grey 0, variances are those of a sample, and `area` is in the
 * square of the unit of `pixelSize`. */
typedef struct DenMeasureGroup {
  double density;
  double fractalDim;
  double greyMax;
  double greyMin;
  double greyMean;
  double greyVariance;
  double area;
} DenMeasureGroup;

typedef struct VelMeasureGroup {
  double valueMax;
  double valueMin;
  double valueMean;
  double valueVariance;
  double area;
} VelMeasureGroup;

/* Group 0 is the area. Only for a trace are the others written: 1 is all that lies inside the
 * shell, and 2 the inside of the trace. */
typedef struct DenMeasureResults {
  DenMeasureGroup groups[3];
} DenMeasureResults;

typedef struct VelMeasureResults {
  VelMeasureGroup groups[3];
} VelMeasureResults;

typedef struct HistogramBin {
  double grey;
  double count;
} HistogramBin;

QEF_ASSERT_SIZE(DenMeasureResults, 168);
QEF_ASSERT_OFFSET(DenMeasureGroup, greyMax, 16);
QEF_ASSERT_OFFSET(DenMeasureGroup, area, 48);
QEF_ASSERT_SIZE(VelMeasureResults, 120);
QEF_ASSERT_OFFSET(VelMeasureGroup, area, 32);
QEF_ASSERT_SIZE(HistogramBin, 16);

/* The share, 0 .. 1, of the area's pixels that are vessel. */
QEF_API double QEF_CalSLXDen(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                             const SLXMeasureArea* area);

/* The box-counting dimension of the area's vessel pixels, over boxes from 2 pixels up to the first
 * power of two above the area's size. */
QEF_API double QEF_CalSLXFractalDim(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                                    const SLXMeasureArea* area);

/* The mean of the area's greys above 0. */
QEF_API double QEF_CalSLXVel(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                             const SLXMeasureArea* area);

QEF_API bool QEF_CalDenMeasureResults(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                                      const SLXMeasureArea* area, double pixelSize,
                                      DenMeasureResults* results);

QEF_API bool QEF_CalVelMeasureResults(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                                      const SLXMeasureArea* area, double pixelSize,
                                      VelMeasureResults* results);

/* Sets each bin's grey and adds the area's pixels to its count, so clear the counts first or let
 * them accumulate. A `binCount` other than 256 gives false, and a count that is not a finite number
 * is refused. */
QEF_API bool QEF_CalHistogarm(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                              const SLXMeasureArea* area, HistogramBin* bins, int32_t binCount);

/* Thins the area's vessels, found by an Otsu level of its own, and cuts them at their forks.
 * Returns the mean of length over end-to-end distance (or of its inverse, when `arcOverChord` is 0)
 * over the branches of 5 pixels or more that are not closed loops; NaN when there is none. */
QEF_API double QEF_CalSLXMeanCurvature(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w,
                                       int32_t h, const SLXMeasureArea* area, int32_t arcOverChord);

/* Returns the area's mean of `valueImg` / 255, counting as 0 the pixels that are no vessel in
 * `thresholdImg`. The object keeps a map of that product, summed over a tenth of the area's size
 * and stretched to 0 .. 255; the four outputs receive the map's place in the image and its size.
 * The map takes about a tenth of the area's shorter side in additions a pixel, however thin the
 * area, and about 14 bytes a pixel: on one core 0.2 s for an area of 2048 x 2048, 1.4 s for 4096 x
 * 4096. An area whose box has more than 2^25 pixels, or whose map would take more than 1e10
 * additions (4700 x 4700 takes 1.04e10), is refused. */
QEF_API double QEF_CalPerfusion(QEF_SLXMeasure* obj, const uint8_t* thresholdImg,
                                const uint8_t* valueImg, int32_t w, int32_t h,
                                const SLXMeasureArea* area, int32_t* originX, int32_t* originY,
                                int32_t* mapCols, int32_t* mapRows);

/* Writes the last perfusion map, `mapRows` x `mapCols` packed entries, through the 256 entries of
 * `colorTable`; where the map is 0 the entry is 0. Does nothing before the first map, or when `out`
 * or `colorTable` is null. */
QEF_API void QEF_GetPerfusionColorImg(QEF_SLXMeasure* obj, uint32_t* out,
                                      const uint32_t* colorTable);

/* Grows an outline by `shellThickness`, in the unit of `pixelSize`, and keeps the result as the
 * shell that traces need. Returns its `outCount` points as (x / w, y / h); they belong to the
 * object and last until its next shell. Returns null, and keeps the old shell, when no point lies
 * in the image; and null with no shell when the result has fewer than two points. The growth takes
 * a few passes over the image, whatever the thickness; `w` x `h` may have at most 2^25 pixels (a
 * display of 7680 x 4320 fits), and a larger image is refused. */
QEF_API const double* QEF_GetShellOuterPoints(QEF_SLXMeasure* obj, int32_t w, int32_t h,
                                              const double* points, int32_t count,
                                              int32_t* outCount, double shellThickness,
                                              double pixelSize);

/* ---- Lines ----------------------------------------------------------------------------------- */

/* Follows a vessel's centre from the last point to the first, in steps of half a pixel. With more
 * than two points the search stays within 10 pixels of the bounding box of those in 0 .. w, 0 .. h;
 * a point that is not finite is in none. Ends that are not finite are refused. `tortuosity`
 * receives the path's length over the distance of the two points, at least 1.
 *
 * Returns `pointCount` points for QEF_ReleaseSLXCurvaturePoints. Fewer than two points, ends that
 * coincide, or an image that is all vessel or has none give null with both outputs 0. A refusal
 * (among them ends that are not finite, and more than two points none of which lies in the image)
 * gives null and leaves both outputs as they were. */
QEF_API double* QEF_CalSLXCurvature(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                                    const double* points, int32_t count, double* tortuosity,
                                    int32_t* pointCount);

/* Lengths are in tenths of the unit of `pixelSize`: millimetres for a size in centimetres. */
#pragma pack(push, 4)
typedef struct VessMeasureResult {
  double spacingMax; /* between neighbouring peaks; written only with two peaks or more */
  double spacingMin;
  double spacingMean;
  double spacingVariance;
  double widthMax; /* at half height; from here on written only with a peak */
  double widthMin;
  double widthMean;
  double widthVariance;
  int32_t widestIndex; /* the peak's sample, counted from 0; the last among equals */
  int32_t narrowestIndex;
  int32_t peakCount;
} VessMeasureResult;
#pragma pack(pop)

typedef struct VessProfilePoint {
  double x; /* along the line, in the same unit */
  double y;
} VessProfilePoint;

QEF_ASSERT_SIZE(VessMeasureResult, 76);
QEF_ASSERT_OFFSET(VessMeasureResult, widthMax, 32);
QEF_ASSERT_OFFSET(VessMeasureResult, widestIndex, 64);
QEF_ASSERT_OFFSET(VessMeasureResult, peakCount, 72);
QEF_ASSERT_SIZE(VessProfilePoint, 16);

/* Samples the line between exactly two points `sampleCount` times and measures each vessel that it
 * crosses: each peak that stands out by the setting "SLXVessFitThresh", as a share of the highest.
 * `profile` receives the `sampleCount` points of the fitted Gaussians, scaled to a maximum of 1.
 *
 * Returns `peakCount` pairs (sample index, width) for QEF_ReleaseSLXCurvaturePoints, or null
 * without a peak. A null or empty image, or another number of points, gives null and writes
 * nothing; so does a refused `pixelSize`. */
QEF_API double* QEF_CalVessMeasureResults(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w,
                                          int32_t h, const double* points, int32_t count,
                                          double pixelSize, VessMeasureResult* result,
                                          VessProfilePoint* profile, int32_t sampleCount);

/* Frees what one of the two calls above returned. Accepts null. */
QEF_API void QEF_ReleaseSLXCurvaturePoints(double* points);

/* Transposes a packed matrix of `rows` x `cols` doubles in place. The first argument is not read.
 */
QEF_API void QEF_TransposeImg(void* unused, double* data, int32_t rows, int32_t cols);

#endif /* QEF_SLXMEASURE_H */
