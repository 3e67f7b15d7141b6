/*
 * Traces vessels and measures their widths on a fresh scene for each call, and now and then
 * transposes a matrix. Both scene calls return an array of point pairs, which is read in full and
 * only then released.
 */
#include <algorithm>

#include "fuzz/harness.h"
#include "fuzz/slxmeasure/scene.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void TraceVessel(Input& input, const Scene& scene) {
  double tortuosity = 0;
  int count = 0;
  double* path =
      QEF_CalSLXCurvature(nullptr, input.RarelyNull(scene.greys.data()), scene.width, scene.height,
                          input.RarelyNull(scene.points.data()), scene.count,
                          input.RarelyNull(&tortuosity), input.RarelyNull(&count));
  ReadPoints(path, count);
  QEF_ReleaseSLXCurvaturePoints(path);
}

void MeasureWidths(Input& input, const Scene& scene) {
  // The fit threshold is a host setting rather than an argument, so it is drawn again before each
  // measurement.
  qef_host_set_setting("DebugHelper", "SLXVessFitThresh",
                       cv::format("%g", input.HostileReal(0, 1)).c_str());
  const int sampleCount = input.Extent(200);
  std::vector<VessProfilePoint> profile(std::max(sampleCount, 0));
  // Starts at zero, so that a null result pointer leaves peakCount at 0 and no peaks are read.
  VessMeasureResult result{};
  double* peaks = QEF_CalVessMeasureResults(
      nullptr, input.RarelyNull(scene.greys.data()), scene.width, scene.height,
      input.RarelyNull(scene.points.data()), scene.count, input.HostileReal(0, 1),
      input.RarelyNull(&result), input.RarelyNull(profile.data()), sampleCount);
  ReadPoints(peaks, result.peakCount);
  QEF_ReleaseSLXCurvaturePoints(peaks);
}

void Transpose(Input& input) {
  const int rows = input.Extent(12);
  const int columns = input.Extent(12);
  // Reals() takes the width first, so columns come before rows here and after them in the call
  // below.
  auto matrix = input.Reals<double>(1, columns, rows);
  QEF_TransposeImg(nullptr, input.RarelyNull(matrix.data()), rows, columns);
}

void Lines(Input& input) {
  while (input.AnotherCall()) {
    if (input.Rarely()) Transpose(input);
    const Scene scene(input);
    input.Flag() ? TraceVessel(input, scene) : MeasureWidths(input, scene);
  }
}

const Driver kDriver("lines", Lines);

}  // namespace
}  // namespace qef::fuzz
