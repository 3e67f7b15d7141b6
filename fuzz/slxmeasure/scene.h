#pragma once

#include <cstdint>
#include <vector>

#include "fuzz/input.h"

namespace qef::fuzz {

// An image, and the points that a user marked on it or just beside it.
struct Scene {
  explicit Scene(Input& input)
      : width(input.Extent(64)),
        height(input.Extent(64)),
        greys(input.Greys(width, height)),
        count(input.Flag() ? 2 : input.Extent(8)),
        points(count > 0 ? 2 * count : 0) {
    for (std::size_t i = 0; i < points.size(); ++i) {
      const double extent = i % 2 == 0 ? width : height;
      points[i] = input.Flag() ? input.HostileReal(-2, extent + 2) : input.Int(0, 64) * extent / 64;
    }
  }

  int width;
  int height;
  std::vector<std::uint8_t> greys;
  int count;
  std::vector<double> points;
};

// Shows the sanitizer whether all the promised pairs are there.
inline void ReadPoints(const double* points, int count) {
  const volatile double* coordinates = points;
  for (int i = 0; points != nullptr && i < 2 * count; ++i) static_cast<void>(+coordinates[i]);
}

}  // namespace qef::fuzz
