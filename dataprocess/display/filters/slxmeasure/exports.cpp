/*
 * The C interface of the measurements: it turns the host's pointers and sizes into views and
 * points, checks them, and runs the work inside Guarded with 0, false or null as the fallback.
 * InArea carries the exports that measure an area. The object matters only for what lasts between
 * calls: a trace reads the shell from it and the colouring reads the perfusion map, so the calls
 * that make these must come first. Outputs are written at the end, after the checks, so that a
 * refusal leaves the host's values as they were.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "common/checks.h"
#include "common/frames.h"
#include "common/guard.h"
#include "common/handle.h"
#include "qef/slxmeasure.h"
#include "slxmeasure/areastatistics.h"
#include "slxmeasure/curvature.h"
#include "slxmeasure/perfusion.h"
#include "slxmeasure/skeleton.h"
#include "slxmeasure/slxmeasure.h"
#include "slxmeasure/vesselline.h"

using namespace qef;

// Ties the opaque handle to the class that is used through it. It must stand before the first use
// that needs the template for this handle.
template <>
struct qef::Behind<QEF_SLXMeasure> {
  using Class = SLXMeasure;
};

namespace {

// For the exports that answer a missing or empty image with their zero result instead of refusing
// it.
bool IsImage(const uint8_t* img, int w, int h) { return img != nullptr && w > 0 && h > 0; }

Points HostPoints(const double* coordinates, int count) {
  // A negative count is taken as 0. The doubling is done in 64 bits, since twice a large count
  // would overflow an int.
  const auto pairs = Array("points", coordinates, 2 * std::int64_t{std::max(count, 0)});
  Points points(pairs.size() / 2);
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = {pairs[2 * i], pairs[2 * i + 1]};
  return points;
}

// The side of a pixel. Within these limits no area or length, nor its square, overflows or rounds
// to 0, even over the largest image.
constexpr double kSmallestPixelSize = 1e-100;
constexpr double kLargestPixelSize = 1e100;

double PixelSize(double pixelSize) {
  return InRange("pixelSize", pixelSize, kSmallestPixelSize, kLargestPixelSize);
}

// A display of 7680 x 4320 fits. The shell takes about 9 bytes a pixel of its image.
constexpr std::int64_t kLargestShellImage = std::int64_t{1} << 25;

// An array for QEF_ReleaseSLXCurvaturePoints.
double* NewHostPairs(const Points& points) {
  // The caller owns the array, which must go back through delete[] and so through the release
  // function below. It holds x and y in turn.
  auto* pairs = new double[2 * points.size()];
  for (std::size_t i = 0; i < points.size(); ++i) {
    pairs[2 * i] = points[i].x;
    pairs[2 * i + 1] = points[i].y;
  }
  return pairs;
}

// The body of every export that measures an area. Without one the result is 0 or false.
template <typename Measure>
auto InArea(QEF_SLXMeasure* obj, const uint8_t* img, int w, int h, const SLXMeasureArea* area,
            Measure measure) {
  using Result = std::invoke_result_t<Measure, const SLXMeasureWorkspace&>;
  // Result{} is 0 for the measurements that return a number and false for those that fill records,
  // both on failure and without an area.
  return Guarded(Result{}, [&]() -> Result {
    // A missing image ends the call before the area is looked at. The count must be checked here,
    // because the rectangle's builder reads two points without asking.
    if (!IsImage(img, w, h) || NotNull("area", area)->count < 2) return {};
    // Object(obj) is evaluated for a trace alone, so the other shapes are measured without
    // touching the object.
    const auto workspace = BuildMeasureRoiMask(
        Packed("img", img, w, h), area->shape, HostPoints(area->points, area->count),
        area->shape == QEF_SLX_TRACE ? Object(obj).ShellPixels() : Outline());
    return workspace ? measure(*workspace) : Result{};
  });
}

}  // namespace

QEF_SLXMeasure* QEF_CreateSLXMeasure() {
  return Guarded(nullptr, [] { return NewHandle<QEF_SLXMeasure>(std::make_unique<SLXMeasure>()); });
}

void QEF_SLXMeasure_Release(QEF_SLXMeasure* obj) { Release(obj); }

double QEF_CalSLXDen(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                     const SLXMeasureArea* area) {
  return InArea(obj, img, w, h, area, CalSLXDen);
}

double QEF_CalSLXFractalDim(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                            const SLXMeasureArea* area) {
  return InArea(obj, img, w, h, area, CalSLXFractalDim);
}

double QEF_CalSLXVel(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                     const SLXMeasureArea* area) {
  return InArea(obj, img, w, h, area, CalSLXVel);
}

bool QEF_CalDenMeasureResults(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                              const SLXMeasureArea* area, double pixelSize,
                              DenMeasureResults* results) {
  // The pixel size and the results are checked only once there is an area: without one the call
  // returns false whatever they hold. Both are checked before the first group is computed.
  return InArea(obj, img, w, h, area, [&](const SLXMeasureWorkspace& workspace) {
    CalDenMeasureResults(workspace, PixelSize(pixelSize), *NotNull("results", results));
    return true;
  });
}

bool QEF_CalVelMeasureResults(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                              const SLXMeasureArea* area, double pixelSize,
                              VelMeasureResults* results) {
  return InArea(obj, img, w, h, area, [&](const SLXMeasureWorkspace& workspace) {
    CalVelMeasureResults(workspace, PixelSize(pixelSize), *NotNull("results", results));
    return true;
  });
}

bool QEF_CalHistogarm(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                      const SLXMeasureArea* area, HistogramBin* bins, int32_t binCount) {
  // AddToHistogram writes 256 bins without a check of its own.
  if (binCount != 256) return false;
  return InArea(obj, img, w, h, area, [&](const SLXMeasureWorkspace& workspace) {
    const std::span<HistogramBin> counted = Array("bins", bins, binCount);
    // The counts are added to what the host passes in, and a NaN or infinite one would stay so
    // whatever is added.
    const auto unsound = std::ranges::find_if(
        counted, [](const HistogramBin& bin) { return !std::isfinite(bin.count); });
    if (unsound != counted.end()) {
      // Called for its refusal, with the index in the message. The text is built only for the bin
      // that needs it, not for all 256.
      Finite("bins[" + std::to_string(unsound - counted.begin()) + "].count", unsound->count);
    }
    AddToHistogram(workspace, counted);
    return true;
  });
}

double QEF_CalSLXMeanCurvature(QEF_SLXMeasure* obj, const uint8_t* img, int32_t w, int32_t h,
                               const SLXMeasureArea* area, int32_t arcOverChord) {
  return InArea(obj, img, w, h, area, [&](const SLXMeasureWorkspace& workspace) {
    // The crop is 0 outside the mask, so vessels beyond the area do not reach the skeleton.
    return skeletonMeanCurvature(workspace.Area().Crop(workspace.image), arcOverChord != 0);
  });
}

double QEF_CalPerfusion(QEF_SLXMeasure* obj, const uint8_t* thresholdImg, const uint8_t* valueImg,
                        int32_t w, int32_t h, const SLXMeasureArea* area, int32_t* originX,
                        int32_t* originY, int32_t* mapCols, int32_t* mapRows) {
  // Treated like a missing threshold image: the result is 0 and the outputs stay as they are.
  if (valueImg == nullptr) return 0;
  return InArea(obj, thresholdImg, w, h, area, [&](const SLXMeasureWorkspace& workspace) {
    // A tuple of references: the four pointers are checked here, before the calculation changes
    // the object, and the assignment below writes through them.
    auto place = std::tie(*NotNull("originX", originX), *NotNull("originY", originY),
                          *NotNull("mapCols", mapCols), *NotNull("mapRows", mapRows));
    const double perfusion =
        Object(obj).CalPerfusion(workspace, Packed("valueImg", valueImg, w, h));
    const cv::Rect box = workspace.Area().box;
    // The box tells the host where in its image the measured area lies.
    place = std::tuple(box.x, box.y, box.width, box.height);
    return perfusion;
  });
}

void QEF_GetPerfusionColorImg(QEF_SLXMeasure* obj, uint32_t* out, const uint32_t* colorTable) {
  if (out == nullptr || colorTable == nullptr) return;
  Guarded([&] { ColourPerfusionMap(Object(obj).PerfusionMap(), colorTable, out); });
}

const double* QEF_GetShellOuterPoints(QEF_SLXMeasure* obj, int32_t w, int32_t h,
                                      const double* points, int32_t count, int32_t* outCount,
                                      double shellThickness, double pixelSize) {
  return Guarded(nullptr, [&] {
    constexpr char kRatio[] = "shellThickness / pixelSize";
    const cv::Size size(AtLeast("w", w, 1), AtLeast("h", h, 1));
    // Multiplied in 64 bits, as 65536 x 65536 would overflow 32. The limit is 33554432 pixels, and
    // 7680 x 4320 makes 33177600.
    if (std::int64_t{w} * h > kLargestShellImage) {
      Refuse("the shell's image of ", w, " x ", h, " pixels may have at most ", kLargestShellImage);
    }
    // The thickness goes on in pixels: 0.5 with a pixel size of 0.01 is 50. The quotient can
    // overflow although both numbers are finite, as with 1e300 and 1e-100, so the check is made on
    // the result. The pointer returned comes from the object and not from NewHostPairs, so it is
    // not for the release function.
    return Object(obj).GetShellOuterPoints(
        size, HostPoints(points, count),
        AtLeast(kRatio, Finite(kRatio, shellThickness / PixelSize(pixelSize)), 0),
        *NotNull("outCount", outCount));
  });
}

double* QEF_CalSLXCurvature(QEF_SLXMeasure* /*obj*/, const uint8_t* img, int32_t w, int32_t h,
                            const double* points, int32_t count, double* tortuosity,
                            int32_t* pointCount) {
  return Guarded(nullptr, [&]() -> double* {
    // The outputs change only once nothing can be refused any more.
    auto outputs = std::tie(*NotNull("tortuosity", tortuosity), *NotNull("pointCount", pointCount));
    // CalSLXCurvature reads the first and the last point, so fewer than two end here, before the
    // image is checked. The zeros tell this answer from a refusal, which leaves the outputs alone.
    if (count < 2) {
      outputs = std::tuple(0, 0);
      return nullptr;
    }
    const auto traced = CalSLXCurvature(Packed("img", img, AtLeast("w", w, 1), AtLeast("h", h, 1)),
                                        HostPoints(points, count));
    if (!traced) {
      outputs = std::tuple(0, 0);
      return nullptr;
    }
    // The allocation may still throw, so it comes before the outputs are set.
    double* path = NewHostPairs(traced->path);
    // The count is of points, so the array holds twice as many doubles.
    outputs = std::tuple(traced->tortuosity, static_cast<int32_t>(traced->path.size()));
    return path;
  });
}

double* QEF_CalVessMeasureResults(QEF_SLXMeasure* /*obj*/, const uint8_t* img, int32_t w, int32_t h,
                                  const double* points, int32_t count, double pixelSize,
                                  VessMeasureResult* result, VessProfilePoint* profile,
                                  int32_t sampleCount) {
  // The profile is taken between exactly two ends; other counts give null and leave the records
  // unchanged.
  if (!IsImage(img, w, h) || count != 2 || sampleCount < 1) return nullptr;
  return Guarded(nullptr, [&] {
    const Points ends = HostPoints(points, count);
    // The host's records change only once nothing can fail any more.
    VessMeasureResult measured = *NotNull("result", result);
    // A scratch profile of the host's length. Array is called for its check of the pointer, so a
    // bad one is refused before the measurement.
    std::vector<VessProfilePoint> fitted(Array("profile", profile, sampleCount).size());
    const Points peaks = CalVessMeasureResults(Packed("img", img, w, h), ends[0], ends[1],
                                               PixelSize(pixelSize), measured, fitted);
    // Without peaks the result is null although both records are still written, so null alone does
    // not mean that the measurement failed.
    double* pairs = peaks.empty() ? nullptr : NewHostPairs(peaks);
    *result = measured;
    std::ranges::copy(fitted, profile);
    return pairs;
  });
}

// NOLINTNEXTLINE(readability-non-const-parameter): the host gives back what it was given
void QEF_ReleaseSLXCurvaturePoints(double* points) { delete[] points; }

void QEF_TransposeImg(void* /*unused*/, double* data, int32_t rows, int32_t cols) {
  Guarded([&] {
    // Packed takes the width first, so this views the data as `rows` rows of `cols` values.
    const cv::Mat1d matrix = Packed("data", data, cols, rows);
    // Source and target are the same memory, so without the clone values would be overwritten
    // before they are read. With 2 rows and 3 columns, 1 2 3 4 5 6 becomes 1 4 2 5 3 6. The target
    // already has the transposed size, so OpenCV writes into the host's array and allocates none.
    if (!matrix.empty()) cv::transpose(matrix.clone(), Packed("data", data, rows, cols));
  });
}
