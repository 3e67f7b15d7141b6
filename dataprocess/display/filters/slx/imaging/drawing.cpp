#include "slx/imaging/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "common/checks.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

// The part of start .. start + length that lies in 0 .. limit.
cv::Range Visible(int start, int length, int limit) {
  const auto end = std::clamp<std::int64_t>(std::int64_t{start} + length, 0, limit);
  return {std::clamp(start, 0, limit), static_cast<int>(end)};
}

// Hosts mark the pixels outside their image with either zero of a float.
bool IsPaintable(std::uint32_t pixel, uchar region, uchar trace) {
  return (pixel & 0x7FFFFFFF) != 0 && region != 0 && trace != 0;
}

std::uint32_t Painted(std::uint32_t pixel, std::uint32_t colour, int drawMode) {
  constexpr std::uint32_t kOpaqueBlack = 0xFF000000;
  if (colour != kOpaqueBlack || drawMode == 0) return colour;
  const std::uint32_t halved = (pixel & 0xFF000000) | ((pixel >> 1) & 0x007F7F7F);
  return drawMode == 1 ? halved : pixel;
}

// `entryOf` gives a map value's place in the table, or a negative number for none.
template <typename Value, typename EntryOf>
void Paint(cv::Mat1i display, const cv::Mat_<Value>& map, const Stencil& stencil, Palette palette,
           EntryOf entryOf) {
  if (stencil.onDisplay.empty()) return;
  const auto paint = [=](int pixel, Value value, uchar region, uchar trace) {
    const int entry = entryOf(value);
    if (entry < 0 || !IsPaintable(pixel, region, trace)) return pixel;
    return static_cast<int>(Painted(pixel, palette.table[entry], palette.drawMode));
  };
  Update(display(stencil.onDisplay), paint, map(stencil.onMap), stencil.region(stencil.onMap),
         stencil.trace(stencil.onDisplay));
}

// In the order of their first appearance.
std::vector<cv::Point> DistinctVertices(std::span<const double> coordinates) {
  constexpr double kFarthest = 1e9;  // pixels; the difference of two still fits an int
  const auto pixel = [&](std::size_t i) {
    return cvRound(InRange("a coordinate of points", coordinates[i], -kFarthest, kFarthest));
  };
  std::vector<cv::Point> vertices;
  std::set<std::pair<int, int>> seen;
  for (std::size_t i = 0; i + 1 < coordinates.size(); i += 2) {
    const cv::Point vertex{pixel(i), pixel(i + 1)};
    if (seen.emplace(vertex.x, vertex.y).second) vertices.push_back(vertex);
  }
  return vertices;
}

}  // namespace

Stencil MakeStencil(cv::Size display, cv::Point corner, const cv::Mat1b& region,
                    const cv::Mat1b& trace) {
  const cv::Range cols = Visible(corner.x, region.cols, display.width);
  const cv::Range rows = Visible(corner.y, region.rows, display.height);
  if (cols.empty() || rows.empty()) return {};
  if (trace.cols < cols.end || trace.rows < rows.end) {
    Refuse("the trace mask is ", trace.cols, " x ", trace.rows, "; it must be the display's ",
           display.width, " x ", display.height);
  }
  const cv::Rect visible(cols.start, rows.start, cols.size(), rows.size());
  return {visible, visible - corner, region, trace};
}

cv::Mat FlipFrame(const cv::Mat& image, bool leftRight, bool upDown) {
  if (!leftRight && !upDown) return image;
  cv::Mat mirrored;
  cv::flip(image, mirrored, leftRight ? (upDown ? -1 : 1) : 0);
  return mirrored;
}

void PaintGreys(cv::Mat1i display, const cv::Mat1b& map, const Stencil& stencil, Palette palette) {
  Paint(display, map, stencil, palette, [](uchar grey) -> int { return grey; });
}

void PaintDirections(cv::Mat1i display, const cv::Mat1d& degrees, const Stencil& stencil,
                     Palette palette) {
  Paint(display, degrees, stencil, palette, [](double angle) {
    return angle >= 0 && std::isfinite(angle) ? static_cast<int>(std::min(angle, 359.0)) : -1;
  });
}

void CopyPaintable(cv::Mat1b canvas, const cv::Mat1b& map, const Stencil& stencil,
                   const cv::Mat1i& display) {
  if (stencil.onDisplay.empty()) return;
  const auto copy = [](uchar blank, uchar grey, int pixel, uchar region, uchar trace) {
    return IsPaintable(pixel, region, trace) ? grey : blank;
  };
  Update(canvas(stencil.onDisplay), copy, map(stencil.onMap), display(stencil.onDisplay),
         stencil.region(stencil.onMap), stencil.trace(stencil.onDisplay));
}

cv::Mat1b PolygonMask(cv::Size size, std::span<const double> coordinates) {
  const std::vector<cv::Point> polygon = DistinctVertices(coordinates);
  const cv::Rect bounds = cv::boundingRect(polygon);
  const cv::Range cols = Visible(bounds.x, bounds.width, size.width);
  const cv::Range rows = Visible(bounds.y, bounds.height, size.height);
  cv::Mat1b mask(size, 0);
  for (int y = rows.start; y < rows.end; ++y) {
    for (int x = cols.start; x < cols.end; ++x) {
      mask(y, x) = cv::pointPolygonTest(polygon, cv::Point(x, y), false) > 0 ? 1 : 0;
    }
  }
  return mask;
}

}  // namespace qef::slx
