/*
 * Draws charts, lays pictures out and writes them as PNG. Plot finds the bounds of all series
 * together and maps every point from them into one area, so the curves share their axes. LayOut
 * puts panels into a grid of equal cells, turning grey and BGRA images to BGR on the way.
 */
#include "examples/demo/pictures.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <opencv2/imgproc.hpp>
#include <png.h>

namespace qef::demo {
namespace {

constexpr int kGap = 8;
constexpr int kLineHeight = 24;
constexpr int kAxisLabelWidth = 64;
const cv::Vec3b kBackground{32, 32, 32};
const cv::Scalar kAxisGrey{130, 130, 130};

void DrawText(cv::Mat3b& picture, const std::string& text, cv::Point baseline,
              const cv::Scalar& colour) {
  cv::putText(picture, text, baseline, cv::FONT_HERSHEY_SIMPLEX, 0.5, colour, 1, cv::LINE_AA);
}

// A BGR image comes back as another header on the same pixels, uncopied. BGRA loses its alpha
// without blending.
cv::Mat InColour(const cv::Mat& image) {
  if (image.channels() == 3) return image;
  cv::Mat colour;
  cv::cvtColor(image, colour, image.channels() == 1 ? cv::COLOR_GRAY2BGR : cv::COLOR_BGRA2BGR);
  return colour;
}

// The least span keeps DrawSeries from dividing by zero when all points share an x or a y; such a
// series then lies on the left or lower edge.
cv::Rect2d Bounds(const std::vector<Series>& series) {
  constexpr double kHuge = std::numeric_limits<double>::max();
  constexpr double kLeastSpan = 1e-9;
  cv::Point2d low(kHuge, kHuge);
  cv::Point2d high(-kHuge, -kHuge);
  for (const Series& one : series) {
    for (const cv::Point2d& point : one.points) {
      low = {std::min(low.x, point.x), std::min(low.y, point.y)};
      high = {std::max(high.x, point.x), std::max(high.y, point.y)};
    }
  }
  return {low.x, low.y, std::max(high.x - low.x, kLeastSpan), std::max(high.y - low.y, kLeastSpan)};
}

void DrawAxes(cv::Mat3b& chart, cv::Rect area, cv::Rect2d bounds) {
  const auto mark = [&](double value, cv::Point at) {
    DrawText(chart, cv::format("%.3g", value), at, kAxisGrey);
  };
  cv::rectangle(chart, area, kAxisGrey);
  // br() is the corner of largest y, which belongs at the top of the chart: values grow upwards,
  // pixel rows downwards.
  mark(bounds.br().y, {2, area.y + kGap});
  mark(bounds.y, {2, area.br().y});
  mark(bounds.x, {area.x, chart.rows - kGap});
  mark(bounds.br().x, {area.br().x - kAxisLabelWidth / 2, chart.rows - kGap});
}

// Scales the points into the area and flips y. In Plot's default size the area runs from y = 8 to
// 336, so a value halfway up the bounds lands at 336 - 164 = 172.
void DrawSeries(cv::Mat3b& chart, const Series& series, cv::Rect area, cv::Rect2d bounds) {
  std::vector<cv::Point> pixels;
  for (const cv::Point2d& point : series.points) {
    pixels.emplace_back(area.x + cvRound((point.x - bounds.x) / bounds.width * area.width),
                        area.br().y - cvRound((point.y - bounds.y) / bounds.height * area.height));
  }
  if (series.joined) {
    cv::polylines(chart, pixels, false, series.colour, 1, cv::LINE_AA);
  } else {
    for (const cv::Point& pixel : pixels) cv::circle(chart, pixel, 1, series.colour, cv::FILLED);
  }
}

}  // namespace

cv::Mat3b Plot(const std::vector<Series>& series, cv::Size size) {
  cv::Mat3b chart(size, cv::Vec3b());
  const cv::Rect area(kAxisLabelWidth, kGap, size.width - kAxisLabelWidth - kGap,
                      size.height - kLineHeight - kGap);
  const cv::Rect2d bounds = Bounds(series);
  DrawAxes(chart, area, bounds);
  cv::Point legend(area.x + area.width * 2 / 3, area.y);
  for (const Series& one : series) {
    DrawSeries(chart, one, area, bounds);
    // Moves before drawing, since the position is the text's baseline and the first label would
    // otherwise stick out above the area.
    legend.y += kLineHeight;
    DrawText(chart, one.label, legend, one.colour);
  }
  return chart;
}

cv::Mat3b LayOut(const std::vector<Panel>& panels, int columns) {
  const int count = static_cast<int>(panels.size());
  // The inner max keeps the clamp's upper limit from falling below 1 when there are no panels.
  columns = std::clamp(columns, 1, std::max(count, 1));
  cv::Size cell;
  for (const Panel& panel : panels) {
    cell.width = std::max(cell.width, panel.image.cols + kGap);
    cell.height = std::max(cell.height, panel.image.rows + kLineHeight + kGap);
  }

  // Rounds up: 4 panels in 3 columns need 2 rows.
  const int rows = (count + columns - 1) / columns;
  cv::Mat3b picture(rows * cell.height, columns * cell.width + kGap, kBackground);
  for (int i = 0; i < count; ++i) {
    const cv::Point corner(i % columns * cell.width + kGap,
                           i / columns * cell.height + kLineHeight);
    DrawText(picture, panels[i].label, corner - cv::Point(0, kGap), kWhite);
    InColour(panels[i].image).copyTo(picture(cv::Rect(corner, panels[i].image.size())));
  }
  return picture;
}

void WritePng(const std::filesystem::path& file, const cv::Mat3b& picture) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = picture.cols;
  png.height = picture.rows;
  png.format = PNG_FORMAT_BGR;
  // libpng counts the stride in components, which are bytes here, so OpenCV's step fits unchanged.
  const auto stride = static_cast<png_int_32>(picture.step);
  if (png_image_write_to_file(&png, file.c_str(), 0, picture.data, stride, nullptr) == 0) {
    throw std::runtime_error("cannot write " + file.string() + ": " + png.message);
  }
}

}  // namespace qef::demo
