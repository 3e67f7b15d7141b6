/*
 * Shears a synthetic frame to imitate a steered one, lets the tilt filter undo the shear, and
 * compares both states with the original. The images stay transposed until they are shown.
 */
#include "phantoms/tilt.h"

#include <opencv2/imgproc.hpp>

#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

// The call takes no stride, so clones supply packed rows; the temporaries live until it returns.
double Similarity(const cv::Mat1b& a, const cv::Mat1b& b) {
  return QEF_motionestimation(a.clone().data, b.clone().data, a.cols, a.rows);
}

void Tilt(Report& report) {
  constexpr double kSlope = 0.25;
  const cv::Mat1b centre = phantom::MakeBModeScene({.size = {480, 400}}).image.t();
  cv::Mat1b steered;
  // Column x moves up by x / 4 rows, so column 200 moves by 50.
  cv::warpAffine(centre, steered, cv::Matx23d(1, 0, 0, -kSlope, 1, 0), centre.size(),
                 cv::INTER_CUBIC);

  const auto tilt = host::Own(QEF_KFUTiltToCenter_Create(), QEF_KFUTiltToCenter_Release);
  const phantom::TiltMaps maps = phantom::ShearMaps(centre.size(), kSlope);
  cv::Mat1b tilted(centre.size(), 0);
  QEF_KFUTiltToCenter_CalcOutImage_optm(tilt.get(), steered.data, steered.cols, tilted.data, 0,
                                        tilted.rows - 1, steered.rows, tilted.cols,
                                        maps.position[0], maps.phase[0], maps.y[0], maps.x[0]);

  // The last column loses about 100 rows off the top, which no tilt can restore; the comparison
  // starts below them.
  const cv::Range covered(110, 470);
  report.Below("similarity of the steered frame to the centre frame",
               Similarity(steered.rowRange(covered), centre.rowRange(covered)), 0.97);
  report.Near("similarity after the tilt",
              Similarity(tilted.rowRange(covered), centre.rowRange(covered)), 1, 0.002);
  report.Picture("tilt",
                 {{"steered, as acquired", steered.t()},
                  {"tilted to centre", tilted.t()},
                  {"centre frame", centre.t()}},
                 3);
}

const Scene kScene("tilt", Tilt);

}  // namespace
}  // namespace qef::demo
