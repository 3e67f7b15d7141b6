/*
 * Shows the dynamic-range filter in two parts. The first draws one scene under several curve
 * settings and checks no figures; the second puts attenuated speckle through the optimiser and
 * checks that the column means even out. A record sets up each filter, which then takes the frame.
 */
#include "phantoms/dynamicrange.h"

#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/measures.h"

namespace qef::demo {
namespace {

const cv::Size kSize(480, 300);

Series Profile(const std::string& label, const cv::Mat1b& frame, const cv::Scalar& colour) {
  Series series{label, {}, colour};
  const cv::Mat1d means = phantom::ColumnMeans(frame);
  for (int x = 0; x < means.cols; ++x) series.points.emplace_back(x, means(x));
  return series;
}

void ShowCurves(Report& report) {
  const cv::Mat1b input = phantom::MakeBModeScene({.size = kSize}).image;
  // Each call builds its own record and filter, so no curve inherits state from the one before.
  const auto shown = [&](int curveMode, bool gamma = false) {
    DynamicRangeParam record = host::DynamicRangeRecord(curveMode);
    record.outputRangeDb = 80;
    record.gammaOn = gamma;
    return host::DynamicRange(record, kSize)(input);
  };
  report.Picture("dynamicrange",
                 {{"input", input},
                  {"log law", shown(QEF_CURVE_LOG)},
                  {"power law", shown(QEF_CURVE_POWER)},
                  {"linear map", shown(QEF_CURVE_LINEAR)},
                  {"S-curve", shown(QEF_CURVE_S)},
                  {"S-curve and adaptive gamma", shown(QEF_CURVE_S, true)}},
                 3);
}

void ShowOptimiser(Report& report) {
  const cv::Mat1b input = phantom::AttenuatedSpeckle(kSize, 12, 1);
  const cv::Mat1b evened = host::DynamicRange(host::OptimiserRecord(200), kSize)(input);
  // Averaging down a column evens out most of the speckle, so what remains is the slow change from
  // column to column.
  const auto unevenness = [](const cv::Mat1b& frame) {
    return phantom::StandardDeviation(phantom::ColumnMeans(frame));
  };
  // The limit is written 2.0 / 3 because the integer 2 / 3 is 0, and no ratio of deviations lies
  // below that.
  report.Below("deviation of the column means, optimised over input",
               unevenness(evened) / unevenness(input), 2.0 / 3);
  const cv::Mat3b chart =
      Plot({Profile("input", input, kBlue), Profile("optimised", evened, kOrange)}, kSize);
  report.Picture("optimiser",
                 {{"attenuated input", input}, {"optimised", evened}, {"column means", chart}}, 3);
}

const Scene kScene("dynamic range", [](Report& report) {
  ShowCurves(report);
  ShowOptimiser(report);
});

}  // namespace
}  // namespace qef::demo
