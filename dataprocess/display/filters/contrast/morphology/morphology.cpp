/*
 * Labels connected regions, removes the small ones, and widens images by an approximate disk.
 * makeDiskStrel describes the disk as a square and a diamond, which DilateInPlace applies one
 * after the other in repeated 3 x 3 steps. The in-place functions take a Mat by value, which still
 * shares the caller's pixels.
 */
#include "contrast/morphology/morphology.h"

#include <cstdint>
#include <numbers>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace qef {
namespace {

constexpr int kFirstOctagonRadius = 3;

// The disk's radial decomposition dilates a horizontal, a vertical and two diagonal lines by one
// another. The diagonals make the diamond, and the square makes up the width.
DiskStrel Octagon(int radius) {
  constexpr double kDiameterPerHalfLine = 5.027339492125848;  // cot(pi / 8) + 1 / sin(pi / 8)
  const double halfLine = 2.0 * radius / kDiameterPerHalfLine;
  // For a radius of 10, halfLine is 3.98, so the diamond reaches 2 * 2 = 4 and the square 10 - 1 -
  // 4 = 5, which makes 2 * 9 + 1 = 19 pixels in width.
  const int diamondReach = 2 * static_cast<int>(halfLine / std::numbers::sqrt2);
  return {.squareReach = radius - 1 - diamondReach, .diamondReach = diamondReach};
}

}  // namespace

int labelRegions(const cv::Mat1b& binary, cv::Mat1i& labels) {
  if (binary.empty()) {
    labels.release();
    return 0;
  }
  // OpenCV counts the background as a component too.
  return cv::connectedComponents(binary, labels, 8, CV_32S) - 1;
}

void areaOpenInPlace(cv::Mat1b binary, int minArea) {
  // Every region has at least one pixel, so there is nothing to clear.
  if (minArea <= 1) return;
  cv::Mat1i labels;
  // Slot 0 belongs to the background and stays 0. An empty image has empty labels, so both loops
  // below do nothing.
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

DiskStrel makeDiskStrel(int radius) {
  if (radius < 0) return {.squareReach = 1, .diamondReach = 0};
  if (radius < kFirstOctagonRadius) return {.squareReach = 0, .diamondReach = radius};
  return Octagon(radius);
}

void DilateInPlace(cv::Mat1b image, const DiskStrel& disk) {
  const auto widen = [&](cv::MorphShapes shape, int steps) {
    cv::dilate(image, image, cv::getStructuringElement(shape, {3, 3}), {-1, -1}, steps);
  };
  // Repeating the 3 x 3 square or cross n times reaches n pixels; 0 steps leave the image as it
  // is.
  widen(cv::MORPH_RECT, disk.squareReach);
  widen(cv::MORPH_CROSS, disk.diamondReach);
}

}  // namespace qef
