/*
 * Times an integer remap of one synthetic frame through shear maps that are built once, before the
 * loop.
 */
#include "phantoms/tilt.h"

#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

void TimeTilt(benchmark::State& state) {
  const auto tilt = host::Own(QEF_KFUTiltToCenter_Create(), QEF_KFUTiltToCenter_Release);
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  const phantom::TiltMaps maps = phantom::ShearMaps(src.size(), 0.02);
  cv::Mat1b dst(src.size());
  for (auto _ : state) {
    // The range of rows includes its end, hence rows - 1: one call makes the whole picture.
    QEF_KFUTiltToCenter_CalcOutImage_optm(tilt.get(), src.data, src.cols, dst.data, 0, dst.rows - 1,
                                          src.rows, dst.cols, maps.position[0], maps.phase[0],
                                          maps.y[0], maps.x[0]);
  }
}

const Row kTilt("tilt to centre: integer remap", 8, TimeTilt);

}  // namespace
}  // namespace qef::bench
