#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fex::kspeckle {

// A float image. Reading a row above or below it gives the nearest one.
class Plane {
 public:
  void Resize(int width, int height);
  void Load(const std::uint8_t* greys, int width, int height);

  int Width() const { return m_width; }
  int Height() const { return m_height; }
  float* Row(int y) { return m_values.data() + Offset(y); }
  const float* Row(int y) const { return m_values.data() + Offset(y); }

 private:
  std::ptrdiff_t Offset(int y) const;

  int m_width = 0;
  int m_height = 0;
  std::vector<float> m_values;
};

// How freely grey flows along a row and down to the next, 0 .. 1.
struct RowWeights {
  float across = 1;
  float down = 1;
};

// The standard deviation of the speckle. Black pixels lie outside the scan and do not count.
float MeasureSpeckle(const Plane& image);

// The mean of each 3 x 3 neighbourhood.
void Blur(const Plane& src, Plane& dst);

// One explicit step. The flow between two pixels is their difference over 1 + (s / edgeSlope)^2,
// where s is their difference in `guide`, a blurred copy in which edges outweigh the speckle.
void Diffuse(const Plane& src, const Plane& guide, float edgeSlope,
             std::span<const RowWeights> weights, Plane& dst);

// Writes base + share * (other - base) as rounded greys.
void Blend(const Plane& base, const Plane& other, float share, std::uint8_t* greys);

}  // namespace fex::kspeckle
