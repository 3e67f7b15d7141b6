// Painting maps into the host's display. Its 0xAARRGGBB pixels are held as 32-bit integers.
#pragma once

#include <cstdint>
#include <span>

#include <opencv2/core.hpp>

namespace qef::slx {

// Where a map may be painted.
struct Stencil {
  cv::Rect onDisplay;  // the part of the display rectangle that lies on the display
  cv::Rect onMap;      // the same pixels, counted from the rectangle's corner
  cv::Mat1b region;    // of the rectangle's size, mirrored already
  cv::Mat1b trace;     // in display coordinates
};

struct Palette {
  const std::uint32_t* table;
  int drawMode;  // what opaque black does: 0 paints, 1 darkens, any other nothing
};

// Refuses a trace mask that does not cover the visible part of the rectangle.
Stencil MakeStencil(cv::Size display, cv::Point corner, const cv::Mat1b& region,
                    const cv::Mat1b& trace);

// The mirrored image; without a mirror, the image itself.
cv::Mat FlipFrame(const cv::Mat& image, bool leftRight, bool upDown);

// Maps are of the rectangle's size, and mirrored already.
void PaintGreys(cv::Mat1i display, const cv::Mat1b& map, const Stencil& stencil, Palette palette);

// Angles from 359 up take the last colour; those below 0 and NaN are not painted.
void PaintDirections(cv::Mat1i display, const cv::Mat1d& degrees, const Stencil& stencil,
                     Palette palette);

// Copies the map to `canvas` wherever it would be painted into `display`.
void CopyPaintable(cv::Mat1b canvas, const cv::Mat1b& map, const Stencil& stencil,
                   const cv::Mat1i& display);

// 1 strictly inside the polygon of (x, y) pairs, which are rounded to pixels; 0 elsewhere.
cv::Mat1b PolygonMask(cv::Size size, std::span<const double> coordinates);

}  // namespace qef::slx
