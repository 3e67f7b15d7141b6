/*
 * Draws four panels of vessel measurements on one synthetic map and checks the numbers against the
 * phantom's own truth. Measure makes the map and one measure object; the shell and the perfusion
 * panels share that object, while the path tracing and the profile pass null in its place. Each
 * panel function returns a finished colour picture, and TracedPaths and ProfileChart also add
 * checks to the report.
 */
#include <numeric>

#include <opencv2/imgproc.hpp>

#include "examples/demo/scene.h"
#include "phantoms/host.h"
#include "phantoms/vesselshapes.h"
#include "qef_filters.h"

namespace qef::demo {
namespace {

constexpr double kPixelSize = 0.002;  // cm
constexpr double kLesion[] = {250, 130, 400, 110, 470, 220, 420, 350, 280, 360, 200, 250};
constexpr int kLesionPoints = 6;

cv::Mat3b InColour(const cv::Mat1b& map) {
  cv::Mat3b picture;
  // Dimming leaves headroom for what is drawn or added on top: a grey of 200 becomes 140.
  cv::cvtColor(map * 0.7, picture, cv::COLOR_GRAY2BGR);
  return picture;
}

// The pairs are interleaved x, y, so count is in points and the array holds twice as many doubles.
// Scale turns them into pixels: {1, 1} for pixel coordinates, the map size for fractions, where
// 0.5 lands mid-picture.
void DrawPairs(cv::Mat3b& picture, const double* pairs, int count, cv::Point2d scale, bool closed,
               const cv::Scalar& colour) {
  std::vector<cv::Point> pixels;
  for (int i = 0; i < count; ++i)
    pixels.emplace_back(cv::Point2d(pairs[2 * i] * scale.x, pairs[2 * i + 1] * scale.y));
  cv::polylines(picture, pixels, closed, colour, 2, cv::LINE_AA);
}

cv::Mat3b TracedPaths(Report& report, const phantom::WindingVessels& vessels) {
  const cv::Mat1b& map = vessels.map;
  cv::Mat3b picture = InColour(map);
  // Indices count from 0, so the report names these vessels 2 and 4.
  for (const int vessel : {1, 3}) {
    const auto& line = vessels.centreLines[vessel];
    // Only the two ends are given; the path between them has to be found in the image.
    const double ends[] = {line.front().x, line.front().y, line.back().x, line.back().y};
    double tortuosity = 0;
    int count = 0;
    const auto path = host::Own(
        QEF_CalSLXCurvature(nullptr, map.data, map.cols, map.rows, ends, 2, &tortuosity, &count),
        QEF_ReleaseSLXCurvaturePoints);
    const double truth = phantom::Tortuosity(line);
    report.Near(cv::format("tortuosity of vessel %d", vessel + 1), tortuosity, truth, 0.03 * truth);
    DrawPairs(picture, path.get(), count, {1, 1}, false, kOrange);
  }
  return picture;
}

cv::Mat3b ShellAround(QEF_SLXMeasure* object, const cv::Mat1b& map) {
  int count = 0;
  // 0.1 cm at 0.002 cm a pixel is 50 pixels, the 1 mm of the caption. Nothing here releases the
  // points.
  const double* shell = QEF_GetShellOuterPoints(object, map.cols, map.rows, kLesion, kLesionPoints,
                                                &count, 0.1, kPixelSize);
  cv::Mat3b picture = InColour(map);
  DrawPairs(picture, kLesion, kLesionPoints, {1, 1}, true, kGreen);
  DrawPairs(picture, shell, count, cv::Point2d(map.size()), true, kBlue);
  return picture;
}

cv::Mat3b PerfusionInside(QEF_SLXMeasure* object, const cv::Mat1b& map) {
  const SLXMeasureArea area{kLesion, kLesionPoints, QEF_SLX_POLYGON};
  cv::Rect box;
  // The box is an output, and it sizes the colour buffer below, so this call has to come first.
  QEF_CalPerfusion(object, map.data, map.data, map.cols, map.rows, &area, &box.x, &box.y,
                   &box.width, &box.height);

  cv::Mat1b greys(1, 256);
  std::iota(greys.begin(), greys.end(), 0);
  cv::Mat table;
  cv::applyColorMap(greys, table, cv::COLORMAP_INFERNO);
  // Four channels make each palette entry and pixel one uint32_t, the unit in which the next call
  // takes both.
  cv::cvtColor(table, table, cv::COLOR_BGR2BGRA);
  cv::Mat colours(box.size(), CV_8UC4);
  QEF_GetPerfusionColorImg(object, colours.ptr<uint32_t>(), table.ptr<uint32_t>());
  cv::cvtColor(colours, colours, cv::COLOR_BGRA2BGR);
  cv::Mat3b picture = InColour(map);
  // The addition saturates at 255, and the box must lie inside the picture.
  picture(box) += colours;
  return picture;
}

// Down the column in which the first vessel runs level.
cv::Mat3b ProfileChart(Report& report, const cv::Mat1b& map) {
  constexpr int kColumn = 170;
  const double ends[] = {kColumn, 0, kColumn, map.rows - 1.0};
  VessMeasureResult result{};
  std::vector<VessProfilePoint> profile(map.rows);
  const auto peaks =
      host::Own(QEF_CalVessMeasureResults(nullptr, map.data, map.cols, map.rows, ends, 2,
                                          kPixelSize, &result, profile.data(), map.rows),
                QEF_ReleaseSLXCurvaturePoints);
  report.Near("vessels crossed", result.peakCount, 5, 0);
  // The tolerance is 5 % of 0.26 mm.
  if (peaks) report.Near("width of vessel 1 in mm", peaks.get()[1], 0.26, 0.013);

  Series samples{"samples", {}, kBlue, false};
  Series fit{"fit", {}, kOrange};
  for (int y = 0; y < map.rows; ++y) {
    // Dividing by 240 brings the greys to the scale of the fit: 240 becomes 1.
    samples.points.emplace_back(profile[y].x, map(y, kColumn) / 240.0);
    fit.points.emplace_back(profile[y].x, profile[y].y);
  }
  return Plot({samples, fit}, map.size());
}

void Measure(Report& report) {
  const phantom::WindingVessels vessels = phantom::MakeWindingVessels();
  const auto object = host::Own(QEF_CreateSLXMeasure(), QEF_SLXMeasure_Release);
  report.Picture("measurement",
                 {{"traced centre lines", TracedPaths(report, vessels)},
                  {"an outline and its shell of 1 mm", ShellAround(object.get(), vessels.map)},
                  {"perfusion", PerfusionInside(object.get(), vessels.map)},
                  {"profile across the vessels, mm", ProfileChart(report, vessels.map)}});
}

const Scene kScene("vessel measurement", Measure);

}  // namespace
}  // namespace qef::demo
