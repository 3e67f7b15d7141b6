#include "slx/imaging/videokernels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

#include <opencv2/imgproc.hpp>

#include "slx/maps/mapkernels.h"
#include "slx/numeric/planes.h"
#include "slx/numeric/resizebicubic.h"

namespace qef::slx {
namespace {

// One quadrant of each disc, from its centre outwards.
constexpr double kDiscQuadrants[3][4][4] = {
    {{0.3183098862, 0.1453439474}, {0.1453439474, 0.0250785810}},
    {{0.0795774715, 0.0795774715, 0.0381149714},
     {0.0795774715, 0.0783813542, 0.0170159175},
     {0.0381149714, 0.0170159175, 0}},
    {{0.0353677651, 0.0353677651, 0.0353677651, 0.0171905963},
     {0.0353677651, 0.0353677651, 0.0353677651, 0.0110250279},
     {0.0353677651, 0.0353677651, 0.0245167427, 0.0002809192},
     {0.0171905963, 0.0110250279, 0.0002809192, 0}}};

void AddDisc(cv::Mat1d& image, const cv::Mat1d& disc, cv::Point corner, double weight) {
  const cv::Rect inside = cv::Rect(corner, disc.size()) & cv::Rect({}, image.size());
  for (int y = inside.y; y < inside.br().y; ++y) {
    for (int x = inside.x; x < inside.br().x; ++x) {
      image(y, x) += weight * disc(y - corner.y, x - corner.x);
    }
  }
}

struct Impulse {
  cv::Point place;
  double value;
};

// In the order of rows, and of columns within a row.
bool IsBefore(cv::Point a, cv::Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// Where the pixel at `index` of a line of `length` shows in a copy inside a mirrored border of
// `radius` pixels, in order.
std::vector<int> Showings(int index, int length, int radius) {
  std::vector<int> showings;
  const auto add = [&](int from, int to) {
    for (int padded = from; padded < to; ++padded) {
      if (cv::borderInterpolate(padded - radius, length, cv::BORDER_REFLECT_101) == index) {
        showings.push_back(padded);
      }
    }
  };
  add(0, radius);
  showings.push_back(index + radius);
  add(length + radius, length + 2 * radius);
  return showings;
}

// Whether the weaker sense of flow is no more than rounding noise beside the stronger.
bool LacksASense(Limits extremes) {
  const double negative = std::max(0.0, -extremes.lower);
  const double positive = std::max(0.0, extremes.upper);
  return IsRoundingNoise(std::min(negative, positive), std::max(negative, positive));
}

}  // namespace

cv::Mat1d SignedDensity(const cv::Mat1d& density, const cv::Mat1d& flow, double exponent,
                        cv::Size size) {
  constexpr double kSenseSigma = 0.8;  // plane pixels
  constexpr double kFaint = 0.1;
  cv::Mat1d sense = -flow;
  cv::GaussianBlur(sense, sense, {5, 5}, kSenseSigma);
  const cv::Mat1d compressed = density.clone();
  Power(compressed, exponent);
  ApplySign(compressed, sense);

  cv::Mat1d image = resizeBicubic(compressed, size);
  Update(image, [](double value) { return std::abs(value) < kFaint ? 0 : value; });
  return image;
}

std::vector<Dot> PlaceDots(std::span<const SLXTrackPoint> points, const TrackGeometry& geometry,
                           cv::Size size) {
  std::vector<Dot> dots;
  std::unordered_set<int> taken;
  for (auto i = std::ssize(points) - 1; i >= 0; --i) {
    const SLXTrackPoint& point = points[i];
    const double x = std::round(point.lateral * geometry.scale.x) + geometry.offset.x - 1;
    const double y = std::round(point.axial * geometry.scale.y) + geometry.offset.y - 1;
    if (!(x > 0 && x < size.width && y > 0 && y < size.height)) continue;
    const cv::Point pixel(static_cast<int>(x), static_cast<int>(y));
    if (taken.insert(pixel.y * size.width + pixel.x).second) {
      dots.push_back({pixel, point.value < 0 ? 1 : -1});
    }
  }
  return dots;
}

void StampDots(cv::Mat1d impulses, const std::vector<Dot>& dots, double weight) {
  for (const Dot& dot : dots) impulses(dot.pixel) += weight * dot.sign;
}

cv::Mat1d Disc(int radius) {
  cv::Mat1d disc(2 * radius + 1, 2 * radius + 1);
  for (int y = 0; y < disc.rows; ++y) {
    for (int x = 0; x < disc.cols; ++x) {
      disc(y, x) = kDiscQuadrants[radius - 1][std::abs(y - radius)][std::abs(x - radius)];
    }
  }
  return disc;
}

// The impulses are spread as if the image lay inside a mirrored border of the disc's radius, from
// each pixel of the bordered copy in turn, row by row, as a pass over such a copy would: but only
// from the places of the impulses and their mirror images.
void SpreadToDiscs(cv::Mat1d impulses, std::vector<cv::Point> places, const cv::Mat1d& disc) {
  const int radius = disc.rows / 2;
  std::sort(places.begin(), places.end(), IsBefore);
  places.erase(std::unique(places.begin(), places.end()), places.end());
  std::vector<Impulse> bordered;
  for (const cv::Point& place : places) {
    const double value = impulses(place);
    if (value == 0) continue;
    for (const int y : Showings(place.y, impulses.rows, radius)) {
      for (const int x : Showings(place.x, impulses.cols, radius))
        bordered.push_back({{x, y}, value});
    }
    impulses(place) = 0;
  }
  std::sort(bordered.begin(), bordered.end(),
            [](const Impulse& a, const Impulse& b) { return IsBefore(a.place, b.place); });
  for (const auto& [place, value] : bordered) {
    AddDisc(impulses, disc, {place.x - 2 * radius, place.y - 2 * radius}, value);
  }
}

double WeakerSense(Limits extremes) {
  return LacksASense(extremes) ? extremes.LargerMagnitude() : extremes.SmallerMagnitude();
}

cv::Mat1b VideoGreys(cv::Mat1d frame, double range) {
  constexpr double kNoFlow = 127;
  Clamp(frame, {-range, range});
  Limits extremes = Extremes(frame);
  if (LacksASense(extremes)) extremes = {-extremes.LargerMagnitude(), extremes.LargerMagnitude()};
  const double gain = extremes.IsFlat() ? 0 : 255 / extremes.Width();
  Update(frame, [=](double value) {
    return std::abs(value) > 0 ? (value - extremes.lower) * gain : kNoFlow;
  });
  return ToGrey(frame);
}

}  // namespace qef::slx
