/*
 * Times the vessel measurements on one synthetic map that the four rows share. Each body fetches
 * the map before its loop, so building it is never timed. Three of them measure inside the same
 * polygon, while the trace runs between the two ends of a known centre line.
 */
#include "benchmarks/harness.h"
#include "phantoms/host.h"
#include "phantoms/vesselshapes.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

// Pairs of x and y, so these twelve numbers make the six vertices that kArea counts. The outline
// stays just inside a 640 x 480 picture.
constexpr double kVertices[] = {10, 20, 320, 5, 630, 20, 630, 460, 320, 475, 10, 460};
constexpr SLXMeasureArea kArea{kVertices, 6, QEF_SLX_POLYGON};

// Built on the first call and kept until the program exits, so references into it stay valid.
const phantom::WindingVessels& Vessels() {
  static const phantom::WindingVessels vessels = phantom::MakeWindingVessels();
  return vessels;
}

void TimeDensity(benchmark::State& state) {
  const cv::Mat1b& map = Vessels().map;
  DenMeasureResults results;
  for (auto _ : state)
    QEF_CalDenMeasureResults(nullptr, map.data, map.cols, map.rows, &kArea, 1, &results);
}

void TimePerfusion(benchmark::State& state) {
  const cv::Mat1b& map = Vessels().map;
  const auto object = host::Own(QEF_CreateSLXMeasure(), QEF_SLXMeasure_Release);
  cv::Rect box;
  for (auto _ : state) {
    QEF_CalPerfusion(object.get(), map.data, map.data, map.cols, map.rows, &kArea, &box.x, &box.y,
                     &box.width, &box.height);
  }
}

void TimeMeanCurvature(benchmark::State& state) {
  const cv::Mat1b& map = Vessels().map;
  for (auto _ : state) QEF_CalSLXMeanCurvature(nullptr, map.data, map.cols, map.rows, &kArea, 1);
}

void TimeTrace(benchmark::State& state) {
  const cv::Mat1b& map = Vessels().map;
  const auto& line = Vessels().centreLines[2];
  const double ends[] = {line.front().x, line.front().y, line.back().x, line.back().y};
  double tortuosity = 0;
  int count = 0;
  for (auto _ : state) {
    // Each call hands back points that the caller must release, so the release is part of the
    // measured time.
    QEF_ReleaseSLXCurvaturePoints(
        QEF_CalSLXCurvature(nullptr, map.data, map.cols, map.rows, ends, 2, &tortuosity, &count));
  }
}

const Row kDensity("measurement: density record, 640 x 480", 4, TimeDensity);
const Row kPerfusion("measurement: perfusion, 640 x 480", 25, TimePerfusion);
const Row kMeanCurvature("measurement: mean curvature, 640 x 480", 30, TimeMeanCurvature);
const Row kTrace("measurement: trace across 640 x 480", 150, TimeTrace);

}  // namespace
}  // namespace qef::bench
