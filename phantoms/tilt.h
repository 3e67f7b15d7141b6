// The maps that a host computes for tilt to centre.
#pragma once

#include <opencv2/core.hpp>

namespace qef::phantom {

struct TiltMaps {
  cv::Mat1f y;
  cv::Mat1f x;
  cv::Mat1i position;  // 0 along the source's border, -1 outside it
  cv::Mat1i phase;
};

// For a frame whose rows are scan lines that drift by `slope` rows per sample.
inline TiltMaps ShearMaps(cv::Size size, double slope) {
  TiltMaps maps{{size, -1.0f}, {size, -1.0f}, {size, -1}, {size, 0}};
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const double sourceRow = y - slope * x;
      if (sourceRow < 0 || sourceRow > size.height - 1) continue;
      maps.y(y, x) = static_cast<float>(sourceRow);
      maps.x(y, x) = static_cast<float>(x);
      const int row = cvFloor(sourceRow);
      const bool inner = row > 0 && row < size.height - 2 && x > 0 && x < size.width - 2;
      maps.position(y, x) = inner ? (row - 1) << 16 | (x - 1) : 0;
      maps.phase(y, x) = cvFloor((sourceRow - row) * 16) << 16;
    }
  }
  return maps;
}

}  // namespace qef::phantom
