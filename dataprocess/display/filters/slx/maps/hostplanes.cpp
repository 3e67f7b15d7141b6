/*
 * Gives the map code checked access to the host's planes and works out which rectangle of them is
 * shown. The flow planes pass through a cache that replaces values that are not finite by 0, while
 * the other planes are handed on as the host has them.
 */
#include "slx/maps/hostplanes.h"

#include <cmath>

#include "common/checks.h"
#include "common/frames.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

// The plane once it is found, where one pass finds whether it holds a value that is not finite;
// only then is it copied.
const cv::Mat1d& FiniteFlow(cv::Mat1d& found, const cv::Mat1d& plane) {
  // An empty entry means that the plane has not been searched yet.
  if (!found.empty()) return found;
  found = plane;
  if (!IsFinite(plane)) {
    // Cloned first so that the zeroes do not land in the host's own plane.
    found = plane.clone();
    Update(found, [](double value) { return std::isfinite(value) ? value : 0; });
  }
  return found;
}

// The pixels that two fractions select along one side of the planes.
cv::Range RegionSide(const char* startName, double start, const char* lengthName, double length,
                     int side) {
  // With 100 pixels, a start of 0.25 and a length of 0.5 give pixels 25 up to, but not including,
  // 75.
  const double first = std::trunc(side * start);
  const double count = std::trunc(side * length);
  // Written as a negation so that NaN is refused too, and tested on doubles before the casts to
  // int could overflow.
  if (!(first >= 0 && count >= 1 && first + count <= side)) {
    Refuse(startName, " is ", start, " and ", lengthName, " is ", length,
           "; they must select at least one of the plane's ", side, " pixels and none beyond");
  }
  return {static_cast<int>(first), static_cast<int>(first + count)};
}

}  // namespace

HostPlanes::HostPlanes(const SLXImgBaseParams& base, const SLXImgDrawParams& draw)
    : m_base(base), m_region{0, 0, AtLeast("cols", base.cols, 1), AtLeast("rows", base.rows, 1)} {
  if (draw.roiEnable != 1) return;
  const cv::Range cols = RegionSide("roiX", draw.roiX, "roiWidth", draw.roiWidth, base.cols);
  const cv::Range rows = RegionSide("roiY", draw.roiY, "roiHeight", draw.roiHeight, base.rows);
  m_region = {cols.start, rows.start, cols.size(), rows.size()};
}

cv::Mat1d HostPlanes::Density() const {
  return FiniteFlow(m_flow->density,
                    Packed("densityPlane", m_base.densityPlane, m_base.cols, m_base.rows));
}

cv::Mat1d HostPlanes::Signed() const {
  return FiniteFlow(m_flow->signedFlow,
                    Packed("signedPlane", m_base.signedPlane, m_base.cols, m_base.rows));
}

// If all speeds are finite, the result shares its pixels with HostSpeed(), so flooring that one
// changes this one as well.
cv::Mat1d HostPlanes::Speed() const { return FiniteFlow(m_flow->speed, HostSpeed()); }

cv::Mat1d HostPlanes::HostSpeed() const {
  return Packed("speedPlane", m_base.speedPlane, m_base.cols, m_base.rows);
}

cv::Mat1d HostPlanes::Direction() const {
  return Packed("directionPlane", m_base.directionPlane, m_base.cols, m_base.rows);
}

cv::Mat1b HostPlanes::Mask() const {
  return Packed("maskPlane", m_base.maskPlane, m_base.cols, m_base.rows);
}

}  // namespace qef::slx
