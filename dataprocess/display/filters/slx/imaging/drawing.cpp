#include "slx/imaging/drawing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// A side of the polygon that is not level, and the rows whose centres it crosses: a row crosses it
// where exactly one end lies on or above the row.
struct Edge {
  cv::Point from;
  cv::Point to;
  int top;
  int bottom;  // the first row below
};

std::vector<Edge> SlopedEdges(const std::vector<cv::Point>& polygon) {
  std::vector<Edge> edges;
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const cv::Point from = polygon[(i + polygon.size() - 1) % polygon.size()];
    const cv::Point to = polygon[i];
    if (from.y != to.y) edges.push_back({from, to, std::min(from.y, to.y), std::max(from.y, to.y)});
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.top < b.top; });
  return edges;
}

// Where a side crosses a row: at `column`, or between it and the next one unless `exact`.
struct Crossing {
  std::int64_t column;
  bool exact;
};

// In integers, since the vertices are whole pixels: their differences fit an int, and the products
// of two an int64.
Crossing CrossingOf(const Edge& edge, int row) {
  std::int64_t rise = edge.to.y - edge.from.y;
  std::int64_t run = std::int64_t{row - edge.from.y} * (edge.to.x - edge.from.x);
  if (rise < 0) {
    rise = -rise;
    run = -run;
  }
  const std::int64_t scaled = std::int64_t{edge.from.x} * rise + run;
  const std::int64_t floor = scaled / rise - (scaled % rise < 0 ? 1 : 0);
  return {floor, scaled % rise == 0};
}

// The vertices and level sides that lie on each row, within the columns: they are outline.
std::vector<std::vector<cv::Range>> OutlineOnRows(const std::vector<cv::Point>& polygon,
                                                  cv::Range rows, cv::Range cols) {
  std::vector<std::vector<cv::Range>> outline(rows.size());
  const auto add = [&](int row, int first, int last) {
    const int start = std::max(first, cols.start);
    const int end = std::min(last + 1, cols.end);
    if (row >= rows.start && row < rows.end && start < end) {
      outline[row - rows.start].push_back({start, end});
    }
  };
  for (std::size_t i = 0; i < polygon.size(); ++i) {
    const cv::Point from = polygon[(i + polygon.size() - 1) % polygon.size()];
    const cv::Point to = polygon[i];
    add(to.y, to.x, to.x);
    if (from.y == to.y) add(to.y, std::min(from.x, to.x), std::max(from.x, to.x));
  }
  return outline;
}

// A pixel lies inside where an odd number of sides cross its row to its right: `lastLeft` holds,
// sorted, the last column left of each crossing.
void FillByParity(const std::vector<std::int64_t>& lastLeft, cv::Range cols, uchar* row) {
  std::size_t passed = 0;
  for (int x = cols.start; x < cols.end; ++x) {
    while (passed < lastLeft.size() && lastLeft[passed] < x) ++passed;
    row[x] = (lastLeft.size() - passed) % 2 == 1 ? 1 : 0;
  }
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

// Row by row, from the sides that cross it, at a cost that grows with the pixels and those sides:
// a test of each pixel against every side took 38 s on a display of 3840 x 3840 and 1000 points.
cv::Mat1b PolygonMask(cv::Size size, std::span<const double> coordinates) {
  const std::vector<cv::Point> polygon = DistinctVertices(coordinates);
  const cv::Rect bounds = cv::boundingRect(polygon);
  const cv::Range cols = Visible(bounds.x, bounds.width, size.width);
  const cv::Range rows = Visible(bounds.y, bounds.height, size.height);
  cv::Mat1b mask(size, 0);
  if (cols.empty() || rows.empty()) return mask;

  const std::vector<Edge> edges = SlopedEdges(polygon);
  const std::vector<std::vector<cv::Range>> outline = OutlineOnRows(polygon, rows, cols);
  std::vector<const Edge*> crossing;  // the sides that cross the row
  std::vector<Crossing> crossings;
  std::vector<std::int64_t> lastLeft;
  auto next = edges.begin();
  for (int y = rows.start; y < rows.end; ++y) {
    std::erase_if(crossing, [y](const Edge* edge) { return edge->bottom <= y; });
    for (; next != edges.end() && next->top <= y; ++next) {
      if (next->bottom > y) crossing.push_back(&*next);
    }
    crossings.clear();
    lastLeft.clear();
    for (const Edge* edge : crossing) {
      const Crossing& at = crossings.emplace_back(CrossingOf(*edge, y));
      lastLeft.push_back(at.exact ? at.column - 1 : at.column);
    }
    std::sort(lastLeft.begin(), lastLeft.end());
    uchar* row = mask[y];
    FillByParity(lastLeft, cols, row);
    for (const Crossing& at : crossings) {
      if (at.exact && at.column >= cols.start && at.column < cols.end) row[at.column] = 0;
    }
    for (const cv::Range& span : outline[y - rows.start]) {
      std::fill(row + span.start, row + span.end, 0);
    }
  }
  return mask;
}

}  // namespace qef::slx
