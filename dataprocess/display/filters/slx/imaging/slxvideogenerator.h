#pragma once

#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/slx.h"
#include "slx/imaging/videokernels.h"

namespace qef::slx {

// The host's points, frame by frame.
using Tracks = std::vector<std::span<const SLXTrackPoint>>;

// One prepared video. It keeps each frame's dots, not its image, so its memory follows the tracks.
class SLXVideoGenerator {
 public:
  SLXVideoGenerator(const SLXVideoParams& params, const Tracks& tracks,
                    const TrackGeometry& geometry, const cv::Mat1d& signedDensity);

  int FrameCount() const { return static_cast<int>(m_dots.size()); }
  cv::Size Size() const { return m_image.size(); }

  cv::Mat1b RenderFrame(int frame);

 private:
  static constexpr int kTailOverDensity = 1;
  static constexpr int kLoopingTailAlone = 2;

  void Stamp(int frame, double weight);
  void StampTail(int frame);

  int m_videoMode;
  double m_gain;
  cv::Mat1d m_disc;
  std::vector<std::vector<Dot>> m_dots;
  cv::Mat1d m_image;
  double m_peak = 0;   // the density of the stronger sense of flow
  double m_range = 0;  // that of the weaker, or of the only one, where frames are cut

  cv::Mat1d m_frame;
  std::vector<cv::Point> m_stamped;  // the pixels of the frame's dots
};

}  // namespace qef::slx
