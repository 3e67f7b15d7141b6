// Regions of binary images, in which every pixel but 0 is set, and the disk that widens them.
#pragma once

#include <opencv2/core.hpp>

namespace qef {

// Numbers the 8-connected regions 1 .. count in no particular order, and the background 0. Returns
// the count.
int labelRegions(const cv::Mat1b& binary, cv::Mat1i& labels);

// Clears every 8-connected region of fewer than `minArea` pixels. Other pixels keep their values.
void areaOpenInPlace(cv::Mat1b binary, int minArea);

// The same on a copy that holds 1 wherever `image` is not 0.
cv::Mat1b areaOpenUint8(const cv::Mat1b& image, int minArea);

// A neighbourhood as a square dilated by a diamond, each reaching so many pixels from its centre.
// Dilating by one after the other takes a time that grows with the radius, not with the area.
struct DiskStrel {
  int squareReach;
  int diamondReach;
};

// The 3 x 3 square for a negative radius, the exact disk up to a radius of 2, and from there on an
// octagon that is 2 * radius - 1 pixels wide.
DiskStrel makeDiskStrel(int radius);

void DilateInPlace(cv::Mat1b image, const DiskStrel& disk);

}  // namespace qef
