/*
 * Declares the level-dependent edge enhancement filter, which holds its settings along with the
 * buffers its frames pass through.
 */
#pragma once

#include "tissue/edge/edgefilter.h"
#include "tissue/edge/sharpening.h"

namespace qef {

class CFilterEdgeEnhance final : public CEdgeEhanceFilterBase {
 public:
  using CEdgeEhanceFilterBase::CEdgeEhanceFilterBase;

  void LoadParameters() override;
  bool UpdateFilterLevel(int level) override;
  void FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height, int width,
                    int pitch) override;

 private:
  ByLevel<int> m_strategy;
  ByLevel<double> m_highThreshold{-2295};  // below any high-pass value
  ByLevel<double> m_sourceWeight{1};
  ByLevel<double> m_highWeight{0.05};
  ByLevel<double> m_lowWeight{0};

  // Work buffers kept between frames, since OpenCV allocates them anew only when the size or type
  // changes.
  cv::Mat1b m_padded;
  cv::Mat1d m_lowPass;
};

}  // namespace qef
