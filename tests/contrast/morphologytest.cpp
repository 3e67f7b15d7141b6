/*
 * Pins the region labelling, the area filter and the disk dilation on images small enough to count
 * by hand. Disk turns a structuring element into an image by dilating one pixel, and the later
 * tests measure that image, cut it at a frame's border and rebuild it from lines.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <opencv2/imgproc.hpp>

#include "contrast/morphology/morphology.h"
#include "tests/support/images.h"

namespace qef::test {
namespace {

TEST(BinaryMorphology, RegionsJoinAtCornersAndSmallOnesGo) {
  const cv::Mat1b image = (cv::Mat1b(3, 6) << 9, 0, 0, 7, 0, 0,  //
                           0, 9, 0, 0, 0, 5,                     //
                           0, 0, 0, 5, 5, 5);
  cv::Mat1i labels;
  EXPECT_EQ(labelRegions(image, labels), 3);
  EXPECT_EQ(labels(0, 0), labels(1, 1));
  EXPECT_TRUE(Matches(labels != 0, image != 0));
  // The regions have 2, 1 and 4 pixels. The output holds ones, so its sum counts the kept pixels:
  // a minimum of 2 drops the single one and leaves 6.
  for (const auto& [minArea, kept] : {std::pair{-1, 7}, {1, 7}, {2, 6}, {4, 4}, {5, 0}}) {
    EXPECT_EQ(cv::sum(areaOpenUint8(image, minArea))[0], kept) << minArea;
  }
  EXPECT_EQ(labelRegions({}, labels), 0);
  EXPECT_TRUE(areaOpenUint8({}, 5).empty());
}

// What the disk makes of one pixel.
cv::Mat1b Disk(int radius) {
  // The margin keeps the disk clear of the border, so the bounding box shows its full side.
  const int centre = std::abs(radius) + 1;
  cv::Mat1b image(2 * centre + 1, 2 * centre + 1, uchar{0});
  image(centre, centre) = 1;
  DilateInPlace(image, makeDiskStrel(radius));
  return image(cv::boundingRect(image));
}

TEST(BinaryMorphology, SmallDisksHaveTheirKnownSizes) {
  // A radius of -1 gives the 3 x 3 square; from 3 on the side is 2 * radius - 1.
  const int cases[][3] = {{-1, 3, 9}, {0, 1, 1},  {1, 3, 5}, {2, 5, 13},
                          {3, 5, 25}, {4, 7, 37}, {5, 9, 69}};
  for (const auto& [radius, side, area] : cases) {
    EXPECT_EQ(Disk(radius).size(), cv::Size(side, side));
    EXPECT_EQ(cv::sum(Disk(radius))[0], area);
  }
}

TEST(BinaryMorphology, TheFramesBorderOnlyCutsTheDisk) {
  for (const int radius : {2, 4, 9, 30}) {
    const cv::Mat1b disk = Disk(radius);
    const int reach = disk.cols / 2;
    // Two rows hold only a slice of the disk's lower right quarter, so most of it falls outside.
    cv::Mat1b strip(2, reach + 1, uchar{0});
    strip(0, 0) = 1;
    DilateInPlace(strip, makeDiskStrel(radius));
    EXPECT_TRUE(Matches(strip, disk({{reach, reach}, strip.size()}))) << radius;
  }
}

TEST(BinaryMorphology, TheOctagonIsTheSumOfItsLines) {
  for (int radius = 3; radius <= 40; ++radius) {
    cv::Mat1b sum(2 * radius - 1, 2 * radius - 1, uchar{0});
    sum(radius - 1, radius - 1) = 1;
    const auto addLine = [&](cv::Point direction, int steps) {
      cv::Mat1b line(2 * steps + 1, 2 * steps + 1, uchar{0});
      for (int i = -steps; i <= steps; ++i) line(cv::Point(steps, steps) + i * direction) = 1;
      cv::dilate(sum, sum, line);
    };
    // For radius 10 this is 3.98: 3 steps along the axes and 2 along the diagonals. Together they
    // reach 3 + 2 + 2 = 7 pixels, and the 2 missing to 9 are added along both axes.
    const double halfLine = 2 * radius / (1 / std::tan(CV_PI / 8) + 1 / std::sin(CV_PI / 8));
    for (const cv::Point direction : {cv::Point{0, 1}, {1, 1}, {1, 0}, {1, -1}}) {
      addLine(direction, cvFloor(halfLine / cv::norm(direction)));
    }
    const int missing = radius - 1 - cv::boundingRect(sum).width / 2;
    addLine({1, 0}, missing);
    addLine({0, 1}, missing);
    EXPECT_TRUE(Matches(Disk(radius), sum)) << radius;
  }
}

}  // namespace
}  // namespace qef::test
