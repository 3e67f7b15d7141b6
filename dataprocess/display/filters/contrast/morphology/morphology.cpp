#include "contrast/morphology/morphology.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace qef {
namespace {

constexpr int kFirstOctagonRadius = 3;

// The pixels up to `reach` from the centre along both axes whose offsets are `inside`.
template <typename Inside>
cv::Mat1b Neighbourhood(int reach, Inside inside) {
  cv::Mat1b neighbourhood(2 * reach + 1, 2 * reach + 1);
  for (int y = -reach; y <= reach; ++y) {
    for (int x = -reach; x <= reach; ++x) neighbourhood(y + reach, x + reach) = inside(x, y);
  }
  return neighbourhood;
}

// The disk's radial decomposition dilates a horizontal, a vertical and two diagonal lines by one
// another. That is a square whose corners are cut by the length of the diagonals.
cv::Mat1b Octagon(int radius) {
  constexpr double kDiameterPerHalfLine = 5.027339492125848;  // cot(pi / 8) + 1 / sin(pi / 8)
  const double halfLine = 2.0 * radius / kDiameterPerHalfLine;
  const int diagonalSteps = static_cast<int>(halfLine / std::numbers::sqrt2);
  const int reach = radius - 1;
  return Neighbourhood(reach, [=](int x, int y) {
    return std::abs(x) + std::abs(y) <= 2 * (reach - diagonalSteps);
  });
}

}  // namespace

int labelRegions(const cv::Mat1b& binary, cv::Mat1i& labels) {
  if (binary.empty()) {
    labels.release();
    return 0;
  }
  return cv::connectedComponents(binary, labels, 8, CV_32S) - 1;
}

void areaOpenInPlace(cv::Mat1b binary, int minArea) {
  if (minArea <= 1) return;
  cv::Mat1i labels;
  std::vector<int> areas(labelRegions(binary, labels) + 1);
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels[y];
    for (int x = 0, width = labels.cols; x < width; ++x) {
      if (label[x] != 0) ++areas[label[x]];
    }
  }
  const int* area = areas.data();
  for (int y = 0; y < labels.rows; ++y) {
    const int* label = labels[y];
    std::uint8_t* pixel = binary[y];
    for (int x = 0, width = labels.cols; x < width; ++x) {
      if (label[x] != 0 && area[label[x]] < minArea) pixel[x] = 0;
    }
  }
}

cv::Mat1b areaOpenUint8(const cv::Mat1b& image, int minArea) {
  if (image.empty()) return {};
  cv::Mat1b binary;
  cv::min(image, 1, binary);
  areaOpenInPlace(binary, minArea);
  return binary;
}

cv::Mat1b makeDiskStrel(int radius) {
  if (radius < 0) return {};
  if (radius >= kFirstOctagonRadius) return Octagon(radius);
  return Neighbourhood(radius, [=](int x, int y) { return x * x + y * y <= radius * radius; });
}

}  // namespace qef
