/*
 * Binds the block-wise edge filter to its presets and keeps its work buffers between frames.
 * FrameProcess reads the current preset values anew on each call and overwrites the buffers, so
 * calls on one object must not overlap.
 */
#pragma once

#include "tissue/edge/blockstretch.h"
#include "tissue/edge/edgefilter.h"

namespace qef {

class CBlockEdgeEnhance final : public CEdgeEhanceFilterBase {
 public:
  using CEdgeEhanceFilterBase::CEdgeEhanceFilterBase;

  void LoadParameters() override { m_presets.Load(*this); }
  // Negative levels are turned down before they reach the presets.
  bool UpdateFilterLevel(int level) override { return level >= 0 && m_presets.Select(level); }
  void FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height, int width,
                    int pitch) override;

 private:
  BlockPresets m_presets{.BlockSize{5},
                         .MeanThresh{0.9},
                         .VarianceThresh{1500},
                         .CorrelationThresh{100},
                         .NeighbourhoodSize{5},
                         .MaxGrayscale{255},
                         .TurnGrayscale{100},
                         .HorizontalStretch{30}};
  cv::Mat1f m_smoothed;
  cv::Mat1b m_blocks;
  cv::Mat1i m_windowSums;
};

}  // namespace qef
