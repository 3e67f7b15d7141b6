#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/input.h"

namespace qef::fuzz {

// A frame record, mostly of the wanted size, over just the bytes that it promises. Those end with
// the last pixel unless `holdsLastGap`.
class HostFrame {
 public:
  HostFrame(Input& input, cv::Size wanted, bool holdsLastGap = false) {
    m_frame.width = input.Rarely() ? input.Extent(64) : wanted.width;
    m_frame.height = input.Rarely() ? input.Extent(64) : wanted.height;
    m_frame.bytesPerPixel = input.Rarely() ? input.Int(-1, kWidestPixel) : 1;
    const int rowBytes = std::max(m_frame.width, 0) *
                         (m_frame.bytesPerPixel > 0 ? m_frame.bytesPerPixel : kWidestPixel);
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

  // A copy of such a frame reaches into the gaps of its destination, the last one included.
  bool HasWidePixels() const { return m_frame.bytesPerPixel > 1; }

 private:
  static constexpr int kWidestPixel = 4;  // bytes; a record that does not say has room for it

  std::vector<std::uint8_t> m_pixels;
  ImageFrame m_frame{};
  ImageFrame* m_record;
};

}  // namespace qef::fuzz
