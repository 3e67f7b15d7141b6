#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/slx.h"
#include "slx/numeric/planes.h"

namespace qef::slx {

// A microbubble in the display rectangle.
struct Dot {
  cv::Point pixel;
  int sign;  // 1 or -1
};

// From track units to the display rectangle's pixels.
struct TrackGeometry {
  cv::Point2d scale;
  cv::Point2d offset;  // where the plane's origin lies
};

// The compressed density at `size`: negative where the flow is positive, 0 where it is faint.
cv::Mat1d SignedDensity(const cv::Mat1d& density, const cv::Mat1d& flow, double exponent,
                        cv::Size size);

// The last point on a pixel wins. The rectangle's first row and column take none.
std::vector<Dot> PlaceDots(std::span<const SLXTrackPoint> points, const TrackGeometry& geometry,
                           cv::Size size);

void StampDots(cv::Mat1d impulses, const std::vector<Dot>& dots, double weight);

// The share of each pixel that a disc of radius 1, 2 or 3 covers, over the disc's area.
cv::Mat1d Disc(int radius);

// Convolves with the disc, borders reflected, where every pixel but those at `places` is 0. The
// cost follows the number of impulses, not the image's size.
void SpreadToDiscs(cv::Mat1d impulses, std::vector<cv::Point> places, const cv::Mat1d& disc);

// The magnitude of the weaker sense of flow. Where only one sense is present, it is that sense's
// own: the absent one counts as reaching it, so that no flow stays between the two.
double WeakerSense(Limits extremes);

// Cuts to +-`range`, consuming the image, and stretches its extremes to 0 .. 255; a frame of one
// sense is stretched as if the other reached as far, so that it keeps to its own side of 127. Zero
// and NaN become 127.
cv::Mat1b VideoGreys(cv::Mat1d frame, double range);

}  // namespace qef::slx
