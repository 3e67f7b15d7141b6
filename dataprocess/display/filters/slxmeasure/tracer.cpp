/*
 * Finds a path along the middle of a vessel by sending a front out from the target and walking
 * back down its arrival times from the start. CentreLineSpeed makes the front fastest far from the
 * boundary, Descent holds the arrival times and takes single steps, and traceVesselPath strings
 * the steps together until one of its stopping rules applies.
 */
#include "slxmeasure/tracer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "slxmeasure/fastmarching.h"

namespace qef {
namespace {

// Above 0, so that pixels outside the vessels are very slow to cross but not impassable.
constexpr double kSpeedOutside = 1e-10;
constexpr double kStep = 0.5;            // pixels
constexpr std::size_t kStallSteps = 11;  // which must have led at least one step away

// (distance from the boundary / largest such distance)^4
cv::Mat1d CentreLineSpeed(const cv::Mat1b& vessels, const cv::Mat1b& boundary) {
  std::vector<cv::Point> pixels;
  cv::findNonZero(vessels, pixels);
  FastMarching distance = FastMarching::fastMarchFromSet(boundary);
  double deepest = 0;
  for (const cv::Point pixel : pixels) deepest = std::max(deepest, distance.TimeAt(pixel));
  cv::Mat1d speed(vessels.size(), kSpeedOutside);
  // The fourth power keeps the front near the middle: at half the largest distance the speed is
  // 0.5^4 = 0.0625, a sixteenth of that on the centre line.
  for (const cv::Point pixel : pixels) speed(pixel) = std::pow(distance.TimeAt(pixel) / deepest, 4);
  return speed;
}

// Walks down the times of a front that started at the target.
class Descent {
 public:
  Descent(const cv::Mat1d& speed, cv::Point2d target)
      : m_bounds({}, speed.size()),
        m_target(target),
        m_arrival(FastMarching::fastMarchFromPoint(speed, {cvFloor(target.x), cvFloor(target.y)})) {
  }

  // One fourth-order Runge-Kutta step. Nothing when it leaves the image; the target when it finds
  // no way down.
  std::optional<cv::Point2d> Step(cv::Point2d from) {
    struct Stage {
      double weight;
      double reachOfNext;
    };
    cv::Point2d probe = from;
    cv::Point2d sum;
    // The weights add up to 6, hence the division below. Each stage probes from the same starting
    // point, half a step or a full step along the direction found last; a reach of 0 marks the
    // last stage, whose probe is the result. Every stage has a length of kStep, so the averaged
    // step is never longer than that.
    for (const Stage stage : {Stage{1, 0.5}, {2, 0.5}, {2, 1}, {1, 0}}) {
      const cv::Point2d direction = interpGradient(probe);
      if (direction == cv::Point2d()) return m_target;
      const cv::Point2d step = kStep * direction / cv::norm(direction);
      sum += stage.weight * step;
      probe = stage.reachOfNext > 0 ? from + stage.reachOfNext * step : from + sum / 6;
      if (!IsInside(probe)) return std::nullopt;
    }
    return probe;
  }

 private:
  bool IsInside(cv::Point2d point) const {
    return point.x >= 0 && point.x <= m_bounds.width - 1 && point.y >= 0 &&
           point.y <= m_bounds.height - 1;
  }

  // The unit vector to the earliest of the eight neighbours, or 0 when none is earlier.
  cv::Point2d minNeighbourGradient(cv::Point pixel) {
    double earliest = m_arrival.TimeAt(pixel);
    cv::Point2d direction;
    for (int dx = -1; dx <= 1; ++dx) {
      for (int dy = -1; dy <= 1; ++dy) {
        const cv::Point neighbour = pixel + cv::Point(dx, dy);
        if (!m_bounds.contains(neighbour) || m_arrival.TimeAt(neighbour) >= earliest) continue;
        earliest = m_arrival.TimeAt(neighbour);
        direction = cv::Point2d(dx, dy) / std::sqrt(dx * dx + dy * dy);
      }
    }
    return direction;
  }

  cv::Point2d interpGradient(cv::Point2d point) {
    // IsInside allows a point exactly on the last column or row, where the next corner would lie
    // outside. It is clamped, and its share is 0 there, so it adds nothing.
    const cv::Point corner(cvFloor(point.x), cvFloor(point.y));
    const cv::Point2d share = point - cv::Point2d(corner);
    const auto at = [&](int dx, int dy) {
      return minNeighbourGradient({std::min(corner.x + dx, m_bounds.width - 1),
                                   std::min(corner.y + dy, m_bounds.height - 1)});
    };
    return (1 - share.x) * (1 - share.y) * at(0, 0) + (1 - share.x) * share.y * at(0, 1) +
           share.x * (1 - share.y) * at(1, 0) + share.x * share.y * at(1, 1);
  }

  cv::Rect m_bounds;
  cv::Point2d m_target;
  FastMarching m_arrival;
};

bool HasStalled(const Points& path, cv::Point2d next) {
  // With 11 points in the path, the next one is compared with the first, 11 steps earlier. This
  // catches a walk that swings to and fro around one place.
  return path.size() >= kStallSteps && cv::norm(next - path[path.size() - kStallSteps]) < kStep;
}

}  // namespace

Points traceVesselPath(const cv::Mat1b& vessels, const cv::Mat1b& boundary, cv::Point2d target,
                       cv::Point2d start) {
  Descent descent(CentreLineSpeed(vessels, boundary), target);
  Points path;
  // The number of pixels bounds the path, should neither the target nor a stall end it.
  while (path.size() < vessels.total()) {
    const std::optional<cv::Point2d> next = descent.Step(path.empty() ? start : path.back());
    if (!next || HasStalled(path, *next)) break;
    path.push_back(*next);
    if (cv::norm(*next - target) < kStep) {
      path.push_back(target);
      break;
    }
  }
  return path;
}

}  // namespace qef
