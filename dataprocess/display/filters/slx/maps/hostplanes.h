#pragma once

#include <opencv2/core.hpp>

#include "qef/slx.h"

namespace qef::slx {

// The host's planes and the part of them that is shown. A null plane is refused when it is used.
class HostPlanes {
 public:
  // Refuses a region that is empty or leaves the planes.
  HostPlanes(const SLXImgBaseParams& base, const SLXImgDrawParams& draw);

  cv::Mat1d Density() const;
  cv::Mat1d Signed() const;
  cv::Mat1d Speed() const;
  cv::Mat1d Direction() const;
  cv::Mat1b Mask() const;
  cv::Rect Region() const { return m_region; }

 private:
  SLXImgBaseParams m_base;
  cv::Rect m_region;
};

}  // namespace qef::slx
