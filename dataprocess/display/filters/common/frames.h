// Checked image headers over the host's buffers.
//
// A header shares the host's pixels and owns nothing. A function takes one that it fills by value,
// and must keep its size and type: OpenCV would move it to new memory, unseen by the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include <opencv2/core.hpp>

#include "qef/common.h"

namespace qef {

// Refuses a negative size and more than 2^31 - 1 pixels; and, unless the frame is empty, null
// pixels and rows that overlap or are not a whole number of pixels apart.
void CheckFrame(std::string_view name, const void* pixels, cv::Size size, std::int64_t stride,
                int bytesPerPixel);

// A frame whose rows are `stride` bytes apart. A width or height of 0 gives an empty image.
template <typename Pixel>
cv::Mat_<std::remove_const_t<Pixel>> Strided(std::string_view name, Pixel* pixels, int width,
                                             int height, std::int64_t stride) {
  CheckFrame(name, pixels, {width, height}, stride, sizeof(Pixel));
  if (width == 0 || height == 0) return {};
  const std::size_t step = height == 1 ? width * sizeof(Pixel) : stride;
  return {height, width, const_cast<std::remove_const_t<Pixel>*>(pixels), step};
}

// A frame without gaps between its rows.
template <typename Pixel>
cv::Mat_<std::remove_const_t<Pixel>> Packed(std::string_view name, Pixel* pixels, int width,
                                            int height) {
  return Strided(name, pixels, width, height, width * std::int64_t{sizeof(Pixel)});
}

// A frame record's pixels as 8-bit grey.
cv::Mat1b Grey(std::string_view name, const ImageFrame& frame);

// Copies `size` pixels of `bytesPerPixel` each. With equal strides the gaps between the rows are
// copied too; otherwise those of `dst` keep their bytes.
void CopyFrameRows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride,
                   int bytesPerPixel, cv::Size size);

// Passes a frame through: `dst` gives the size, which `src` must have too, and `src` the bytes per
// pixel. The caller answers for the room: every row of `dst`, the last one included, must hold a
// row of `src`.
void CopyFrame(const ImageFrame& src, const ImageFrame& dst);

// `src` with pixels no wider than those of `dst`, so that a copy gives no row of `dst` more bytes
// than `dst` promises; a `dst` that does not say has 8-bit grey.
ImageFrame NarrowedTo(const ImageFrame& src, const ImageFrame& dst);

// Refuses what CopyFrame would, and gives the size of the copy in bytes.
cv::Size CheckCopy(const ImageFrame& src, const ImageFrame& dst);

}  // namespace qef
