/*
 * Validates host buffers before they are wrapped as images or copied. CheckFrame holds the rules
 * for one buffer. CheckCopy applies them to both ends of a copy, measured in bytes, and CopyFrame
 * hands the resulting size to CopyFrameRows, which does no checking of pointers or strides itself.
 */
#include "common/frames.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/checks.h"

namespace qef {

void CheckFrame(std::string_view name, const void* pixels, cv::Size size, std::int64_t stride,
                int bytesPerPixel) {
  constexpr int kMaxPixels = std::numeric_limits<int>::max();
  if (size.width < 0) Refuse("the width of ", name, " is ", size.width, "; it must be at least 0");
  if (size.height < 0) {
    Refuse("the height of ", name, " is ", size.height, "; it must be at least 0");
  }
  // The product is taken in 64 bits, since 65536 x 65536 is 2^32 and would not fit an int.
  if (std::int64_t{size.width} * size.height > kMaxPixels) {
    Refuse(name, " is ", size.width, " x ", size.height, "; it must have at most ", kMaxPixels,
           " pixels");
  }
  if (size.empty()) return;

  NotNull(name, pixels);
  // With a single row no stride leads to another one, so even 0 or a negative stride passes.
  if (size.height == 1) return;
  const std::int64_t rowBytes = std::int64_t{size.width} * bytesPerPixel;
  if (stride < rowBytes) {
    Refuse("the stride of ", name, " is ", stride, "; it must be at least ", rowBytes);
  }
  // Two 4-byte pixels need 8 bytes, so a stride of 10 passes the test above but is refused here,
  // as 10 % 4 is 2.
  if (bytesPerPixel > 1 && stride % bytesPerPixel != 0) {
    Refuse("the stride of ", name, " is ", stride, "; it must be a multiple of ", bytesPerPixel);
  }
}

cv::Mat1b Grey(std::string_view name, const ImageFrame& frame) {
  return Strided(name, frame.pixels, frame.width, frame.height, frame.stride);
}

// memmove, because hosts pass one buffer as both source and destination.
void CopyFrameRows(std::uint8_t* dst, int dstStride, const std::uint8_t* src, int srcStride,
                   int bytesPerPixel, cv::Size size) {
  if (size.empty() || bytesPerPixel < 1) return;
  const std::ptrdiff_t rowBytes = std::ptrdiff_t{size.width} * bytesPerPixel;
  if (srcStride == dstStride && srcStride >= 0) {
    // The last row goes without its gap: 3 rows of 80 bytes at stride 100 move 280 bytes, not 300,
    // so nothing past the final pixel is touched.
    std::memmove(dst, src, std::ptrdiff_t{size.height - 1} * srcStride + rowBytes);
    return;
  }
  for (std::ptrdiff_t y = 0; y < size.height; ++y) {
    std::memmove(dst + y * dstStride, src + y * srcStride, rowBytes);
  }
}

cv::Size CheckCopy(const ImageFrame& src, const ImageFrame& dst) {
  // Keeps the width in bytes within int: 4 bytes per pixel allow 536870911 pixels. The lower bound
  // of 1 avoids a division by zero.
  const int widest = std::numeric_limits<int>::max() / std::max(src.bytesPerPixel, 1);
  const cv::Size bytes(InRange("dst.width", dst.width, 0, std::min(src.width, widest)) *
                           AtLeast("src.bytesPerPixel", src.bytesPerPixel, 0),
                       InRange("dst.height", dst.height, 0, src.height));
  CheckFrame("src", src.pixels, bytes, src.stride, 1);
  CheckFrame("dst", dst.pixels, bytes, dst.stride, 1);
  // Only the stride tells whether a row of smaller pixels has room, even if there is just one row.
  const bool hasSmallerPixels = dst.bytesPerPixel > 0 && dst.bytesPerPixel < src.bytesPerPixel;
  if (hasSmallerPixels && !bytes.empty()) AtLeast("dst.stride", dst.stride, bytes.width);
  return bytes;
}

ImageFrame NarrowedTo(const ImageFrame& src, const ImageFrame& dst) {
  ImageFrame narrowed = src;
  // 4 bytes against 1 give 1, and 1 against 4 stays 1. Size and stride are kept, so a copy takes
  // the leading bytes of each row and converts nothing.
  narrowed.bytesPerPixel = std::min(src.bytesPerPixel, std::max(dst.bytesPerPixel, 1));
  return narrowed;
}

void CopyFrame(const ImageFrame& src, const ImageFrame& dst) {
  // The check runs as an argument, before any byte moves. Its size is already in bytes, hence 1
  // byte per pixel.
  CopyFrameRows(dst.pixels, dst.stride, src.pixels, src.stride, 1, CheckCopy(src, dst));
}

}  // namespace qef
