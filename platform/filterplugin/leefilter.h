// Lee's local-statistics filter. Where a window varies no more than speckle does, its centre
// becomes the window's mean; the more it varies beyond that, as at an edge, the more of the pixel
// stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace filterplugin {

// A window's reach from its centre, in pixels.
struct Reach {
  int across;
  int down;
};

struct Layout {
  int width;
  int height;
  std::ptrdiff_t stride;
};

class LeeFilter {
 public:
  // `reaches` holds the window of each row; windows end at the frame's edges.
  void Apply(const std::uint8_t* src, std::uint8_t* dst, const Layout& layout,
             std::span<const Reach> reaches);

 private:
  // Sums wrap, but their differences over a window are right.
  struct Sums {
    std::uint32_t greys = 0;
    std::uint32_t squares = 0;
  };

  struct Statistics {
    float mean;
    float variance;
  };

  void Integrate(const std::uint8_t* src, const Layout& layout);
  void MeasureWindows(const Layout& layout, std::span<const Reach> reaches);
  float SpeckleVariance();

  std::vector<Sums> m_integral;  // with a row and a column of zeros in front
  std::vector<Statistics> m_windows;
  std::vector<float> m_variances;
};

}  // namespace filterplugin
