/*
 * Runs the contrast-imaging filters on synthetic lesions, a drifting vessel and a bolus, and holds
 * the results against the phantoms. The four scenes share no state; each builds its phantom, calls
 * the filter through the C interface or a host wrapper, reports figures and writes one picture.
 * The time-filter scene runs three filters side by side, the first supplying the motion for the
 * third.
 */
#include "phantoms/contrast.h"

#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

#include "examples/demo/scene.h"
#include "phantoms/contrasthost.h"
#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

void BoostAndLog(Report& report) {
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion();
  const CbiFrameSize size{lesion.grey.cols, lesion.grey.rows, {}};
  const auto table = host::Own(PDA_CBIboost_Create(), PDA_CBIboost_Release);

  cv::Mat1b logged(lesion.grey.size());
  // The clone lives until the call returns, and being a copy it keeps lesion.intensity unchanged
  // for the boost below.
  PDA_CBILog_FilterFrame(table.get(), lesion.intensity.clone()[0], logged.data, size, 0.99f, 0, 0,
                         20, 0, 0);
  cv::Mat1b boosted(lesion.grey.size());
  const CbiBoostParams params{0, 400, 1, 0, 1, 0, 5, 5, 0, 0, 0, 0};
  PDA_CBIboost_FilterFrame(table.get(), lesion.intensity.clone()[0], lesion.grey.data, boosted.data,
                           size, &params);

  // The 0.99 given to the log leaves 1 % of the pixels above the percentile, and those should come
  // out white.
  report.Near("white pixels after the log at the 99th percentile, %",
              100.0 * cv::countNonZero(logged == 255) / logged.size().area(), 1, 0.05);
  // Inverting the mask picks the pixels outside the lesion.
  report.Below("grey of the tissue after the boost", cv::mean(boosted, ~lesion.truth)[0], 5);
  report.Picture("contrastboost", {{"display", lesion.grey}, {"log", logged}, {"boost", boosted}},
                 3);
}

void Guide(Report& report) {
  const phantom::EnhancingLesion lesion = phantom::MakeEnhancingLesion();
  const cv::Size size = lesion.grey.size();
  cv::Mat1b edge(size);
  cv::Mat1b mask(size);
  uint8_t threshold = 0;
  qef_cbi_guide_get_edge(lesion.rgba.data, size.width, size.height, 6, 200, 5, 2, edge.data,
                         &threshold, mask.data);

  std::vector<std::vector<cv::Point>> outlines;
  // Takes external contours only: the inner side of a closed edge would count as a second outline.
  cv::findContours(edge, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  report.Near("outlines", static_cast<double>(outlines.size()), 1, 0);
  // at(0) throws when no outline was found, which ends the run through main's handler.
  report.Near("outlined area over the lesion's",
              cv::contourArea(outlines.at(0)) / cv::countNonZero(lesion.truth), 1, 0.12);
  cv::Mat4b outlined = lesion.rgba.clone();
  // kOrange leaves alpha at 0; the layout drops the alpha channel, so the outline still shows.
  outlined.setTo(kOrange, edge);
  report.Picture("contrastguide", {{"outline", outlined}, {"mask", mask}});
}

// The width of the vessel's trace, in which the columns' mean lies above mid-grey.
int TraceWidth(const cv::Mat1b& image) {
  cv::Mat1f profile;
  cv::reduce(image, profile, 0, cv::REDUCE_AVG, CV_32F);
  return cv::countNonZero(profile > 128);
}

void TimeFilter(Report& report) {
  constexpr int kFrames = 20;
  constexpr int kHistoryFrames = 2;
  const cv::Point2d drift(1.5, 0.5);
  const cv::Mat1b scene = phantom::VesselInSpeckle({400, 300}, 6);
  host::TimeFilter tracker;
  host::TimeFilter plain;
  host::TimeFilter compensated;
  tracker.EnableEstimate(3, {40, 30, 320, 240});
  // Both start from the same settings, so motion compensation is all that separates smeared from
  // sharp.
  plain.mvi = compensated.mvi = host::PlainAccumulation(kFrames);

  cv::Mat1b smeared;
  cv::Mat1b sharp;
  for (int i = 0; i < kFrames; ++i) {
    const cv::Mat1b frame = phantom::Shifted(scene, i * drift);
    // The tracker gets each frame first, so that the motion handed over in the same step already
    // covers it. Frames 0 and 1 feed only the tracker. The other two filters accumulate frames 2
    // to 19, over which the vessel drifts 17 x 1.5 = 25.5 pixels to the right.
    tracker.Feed(frame);
    if (i < kHistoryFrames) continue;
    host::SetMotion(compensated.mvi.motion, tracker.motion);
    smeared = plain.Feed(frame);
    sharp = compensated.Feed(frame);
  }
  report.Near("drift to the right, pixels", tracker.ShiftAt({200, 150}).x, drift.x, 0.2);
  report.Near("drift downwards, pixels", tracker.ShiftAt({200, 150}).y, drift.y, 0.2);
  report.Near("compensated trace against the vessel, pixels", TraceWidth(sharp), TraceWidth(scene),
              2);
  report.Above("uncompensated trace, pixels", TraceWidth(smeared), 2 * TraceWidth(sharp));
  report.Picture(
      "contrasttimefilter",
      {{"one frame", scene}, {"maximum over time", smeared}, {"with motion compensation", sharp}},
      3);
}

void CurveFit(Report& report) {
  using phantom::Bolus;
  const Bolus bolus = phantom::MakeBolus();
  Series samples{"samples", {}, kWhite, false};
  for (std::size_t i = 0; i < bolus.times.size(); ++i) {
    samples.points.emplace_back(bolus.times[i], bolus.intensities[i]);
  }

  std::vector<Panel> panels;
  for (int model = 0; model < 4; ++model) {
    host::CurveFit fit;
    fit.Run(bolus, model);
    const std::string name = "model " + std::to_string(model);
    // Model 0 is held to a tighter fit than the others, and only its peak is compared with the
    // bolus.
    report.Above("R2 of " + name, fit.results.adjustedR2, model == 0 ? 0.98 : 0.9);
    if (model == 0) {
      report.Near("time of the peak, s", fit.results.peakTime, Bolus::kPeakSeconds, 1);
      report.Near("height of the peak", fit.results.peak, Bolus::kHeight, 0.03 * Bolus::kHeight);
    }
    Series curve{"fit", {}, kOrange};
    for (int i = 0; i < fit.count; ++i) {
      // The fitted values leave out the baseline, so it is added back to lay the curve over the
      // samples.
      curve.points.emplace_back(fit.times[i], fit.fitted[i] + fit.record.baseline);
    }
    panels.push_back({name, Plot({samples, curve})});
  }
  report.Picture("contrastcurve", panels);
}

const Scene kScenes[] = {{"contrastboost", BoostAndLog},
                         {"contrastguide", Guide},
                         {"contrasttimefilter", TimeFilter},
                         {"contrastcurve", CurveFit}};

}  // namespace
}  // namespace qef::demo
