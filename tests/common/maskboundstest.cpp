/*
 * Compares MaskBounds with SlowBounds, a simple reference that visits each set pixel. One test
 * runs through all small masks, the other through ellipses of up to 64 x 64 pixels and their
 * single rows.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "common/maskbounds.h"

namespace qef::test {
namespace {

cv::Rect SlowBounds(const cv::Mat1b& mask) {
  std::vector<cv::Point> pixels;
  cv::findNonZero(mask, pixels);
  if (pixels.empty()) return {};
  cv::Point lowest = pixels[0];
  cv::Point highest = pixels[0];
  for (const cv::Point pixel : pixels) {
    lowest = {std::min(lowest.x, pixel.x), std::min(lowest.y, pixel.y)};
    highest = {std::max(highest.x, pixel.x), std::max(highest.y, pixel.y)};
  }
  // A cv::Rect excludes its right and bottom edge, hence the added 1: a lone pixel at (2, 1) gives
  // a 1 x 1 rectangle there.
  return {lowest, highest + cv::Point(1, 1)};
}

// Every mask of up to 5 x 3 pixels, inside a parent whose border is set.
TEST(MaskBounds, HoldsEverySetPixelOfEverySmallMask) {
  for (int rows = 1; rows <= 3; ++rows) {
    for (int cols = 1; cols <= 5; ++cols) {
      // The parent is filled with 1 and is wider than the mask, so code that reads past a row's
      // end, or takes the rows as adjacent in memory, finds pixels that do not belong to the mask.
      cv::Mat1b parent(rows + 2, cols + 3, 1);
      cv::Mat1b mask = parent(cv::Rect(1, 1, cols, rows));
      for (int bits = 0; bits < 1 << (rows * cols); ++bits) {
        // Each bit of the counter is one pixel: with 5 columns, bit 7 is row 1, column 2. The
        // largest size gives 2^15 = 32768 masks.
        for (int i = 0; i < rows * cols; ++i) mask(i / cols, i % cols) = (bits >> i & 1) * 255;
        ASSERT_EQ(MaskBounds(mask), SlowBounds(mask)) << cv::Mat(mask);
      }
    }
  }
}

TEST(MaskBounds, FindsTheRunOfEachRowOfAnyEllipse) {
  for (int height = 1; height <= 64; ++height) {
    for (int width = 1; width <= 64; ++width) {
      const cv::Mat1b ellipse = cv::getStructuringElement(cv::MORPH_ELLIPSE, {width, height});
      ASSERT_EQ(MaskBounds(ellipse), SlowBounds(ellipse));
      for (int y = 0; y < height; ++y) {
        // A single row isolates its own run, which wider rows would hide in the bounds of the
        // whole ellipse.
        ASSERT_EQ(MaskBounds(ellipse.row(y)), SlowBounds(ellipse.row(y)))
            << width << " x " << height << ", row " << y;
      }
    }
  }
}

}  // namespace
}  // namespace qef::test
