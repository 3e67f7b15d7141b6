#pragma once

#include <memory>

#include <opencv2/core.hpp>

#include "qef/slx.h"

namespace qef::slx {

// The host's planes and the part of them that is shown. A null plane is refused when it is used.
class HostPlanes {
 public:
  // Refuses a region that is empty or leaves the planes.
  HostPlanes(const SLXImgBaseParams& base, const SLXImgDrawParams& draw);

  // The flow, where a value that is not finite reads as 0: no flow at its pixel, and nothing that
  // would spread through the filters to blank the whole map. Each plane is searched once, for this
  // object and its copies.
  cv::Mat1d Density() const;
  cv::Mat1d Signed() const;
  cv::Mat1d Speed() const;
  // The host's own speeds, whose negative values some maps and the video set to 0.
  cv::Mat1d HostSpeed() const;
  cv::Mat1d Direction() const;
  cv::Mat1b Mask() const;
  cv::Rect Region() const { return m_region; }

 private:
  struct FlowPlanes {
    cv::Mat1d density;
    cv::Mat1d signedFlow;
    cv::Mat1d speed;
  };

  SLXImgBaseParams m_base;
  cv::Rect m_region;
  std::shared_ptr<FlowPlanes> m_flow = std::make_shared<FlowPlanes>();
};

}  // namespace qef::slx
