#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/input.h"

namespace qef::fuzz {

// Mostly 1, often another size or one that does not say (0 or less), so that the two frames of a
// call often have pixels of different sizes.
inline int PixelBytes(Input& input) { return input.Int(0, 3) == 0 ? input.Int(-1, 4) : 1; }

// A frame record, mostly of the wanted size, over just the bytes that it promises: rows of `room`
// bytes a pixel (at least 1), of which the last ends with its pixels unless `holdsLastGap`.
class HostFrame {
 public:
  HostFrame(Input& input, cv::Size wanted, int bytesPerPixel, int room, bool holdsLastGap = false) {
    m_frame.width = input.Rarely() ? input.Extent(64) : wanted.width;
    m_frame.height = input.Rarely() ? input.Extent(64) : wanted.height;
    m_frame.bytesPerPixel = bytesPerPixel;
    const int rowBytes = std::max(m_frame.width, 0) * std::max(room, 1);
    m_frame.stride = input.Rarely() ? input.Extent(64) : rowBytes + input.Int(0, 3);
    const int step = std::max(m_frame.stride, rowBytes);
    m_pixels = input.Greys(step, m_frame.height);
    if (!holdsLastGap && !m_pixels.empty()) {
      m_pixels = std::vector(m_pixels.begin(), m_pixels.end() - (step - rowBytes));
    }
    m_frame.pixels = input.RarelyNull(m_pixels.data());
    m_record = input.RarelyNull(&m_frame);
  }
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  ImageFrame* Record() const { return m_record; }

 private:
  std::vector<std::uint8_t> m_pixels;
  ImageFrame m_frame{};
  ImageFrame* m_record;
};

}  // namespace qef::fuzz
