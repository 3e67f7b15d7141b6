/*
 * Arrival times are worked out on demand. Sources are frozen at 0 and their neighbours put in the
 * band; TimeAt then freezes the earliest band pixel until the asked one is frozen, and each freeze
 * offers new times to the four neighbours. Frozen times are final, so later calls carry on from
 * there.
 */
#include "slxmeasure/fastmarching.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/saturate.h"

namespace qef {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
constexpr double kNever = std::numeric_limits<double>::infinity();

// A speed of 0 or below costs 1 / epsilon, about 4.5e15, so the time stays finite.
double CrossingTime(double speed) { return 1 / std::max(speed, kEpsilon); }

}  // namespace

FastMarching::FastMarching(cv::Size size, const cv::Mat1d& speed)
    : m_bounds({}, size), m_speed(speed), m_time(size), m_state(size, kUnreached) {}

void FastMarching::AddSource(cv::Point pixel) {
  m_time(pixel) = 0;
  m_state(pixel) = kFrozen;
}

template <typename TimeOf>
void FastMarching::OfferToNeighbours(cv::Point pixel, TimeOf timeOf) {
  for (const cv::Point step : {cv::Point(-1, 0), {1, 0}, {0, -1}, {0, 1}}) {
    const cv::Point neighbour = pixel + step;
    if (!m_bounds.contains(neighbour) || m_state(neighbour) == kFrozen) continue;
    const double time = timeOf(neighbour);
    if (m_state(neighbour) == kUnreached) {
      m_state(neighbour) = m_band.Append(neighbour, time);
    } else {
      m_band.Hasten(m_state(neighbour), time);
    }
  }
}

FastMarching FastMarching::fastMarchFromSet(const cv::Mat1b& sources) {
  FastMarching marching(sources.size(), {});
  std::vector<cv::Point> pixels;
  cv::findNonZero(sources, pixels);
  for (const cv::Point pixel : pixels) marching.AddSource(pixel);
  // A second loop, since every source must be frozen before the first offer; otherwise a source
  // beside another would enter the band too.
  for (const cv::Point pixel : pixels)
    marching.OfferToNeighbours(pixel, [](cv::Point) { return 1.0; });
  return marching;
}

FastMarching FastMarching::fastMarchFromPoint(const cv::Mat1d& speed, cv::Point source) {
  FastMarching marching(speed.size(), speed);
  marching.AddSource(source);
  // These first times alone are whole numbers.
  marching.OfferToNeighbours(
      source, [&](cv::Point pixel) { return RoundTo<int>(CrossingTime(speed(pixel))); });
  return marching;
}

double FastMarching::TimeAt(cv::Point pixel) {
  while (m_state(pixel) != kFrozen && m_band.Size() > 0) FreezeEarliest();
  return FrozenTime(pixel);
}

void FastMarching::FreezeEarliest() {
  const auto [pixel, time, position] = m_band.TakeEarliest();
  m_time(pixel) = time;
  m_state(pixel) = kFrozen;
  // The list's last pixel has moved to this position, so its state must follow; if the taken pixel
  // was itself last, position equals Size() and nothing moved.
  if (position < m_band.Size()) m_state(m_band.PixelAt(position)) = position;
  OfferToNeighbours(pixel, [this](cv::Point neighbour) { return arrivalTimeUpdate(neighbour); });
}

double FastMarching::FrozenTime(cv::Point pixel) const {
  return m_bounds.contains(pixel) && m_state(pixel) == kFrozen ? m_time(pixel) : kNever;
}

// Solves sum((t - earlier)^2) = 1 / speed^2 over the earlier frozen neighbour on each axis.
double FastMarching::arrivalTimeUpdate(cv::Point pixel) const {
  const double speed = m_speed.data != nullptr ? m_speed(pixel) : 1;
  double a = 0;
  double b = 0;
  double c = -1 / std::max(speed * speed, kEpsilon);
  double earliest = kNever;
  double latest = 0;
  for (const cv::Point axis : {cv::Point(1, 0), {0, 1}}) {
    const double earlier = std::min(FrozenTime(pixel - axis), FrozenTime(pixel + axis));
    // At least one axis gets past this, as the caller has just frozen a neighbour, so a is not 0
    // below.
    if (earlier == kNever) continue;
    a += 1;
    b -= 2 * earlier;
    c += earlier * earlier;
    earliest = std::min(earliest, earlier);
    latest = std::max(latest, earlier);
  }
  const double time = (-b + std::sqrt(std::max(b * b - 4 * a * c, 0.0))) / (2 * a);
  // At speed 1, neighbours at 0 and 0 give sqrt(8) / 4 = 0.71. With 0 and 3 the root is clamped to
  // 0 and time is 1.5, before the later neighbour, so the earlier one alone gives 0 + 1 = 1.
  return time > latest ? time : earliest + CrossingTime(speed);
}

}  // namespace qef
