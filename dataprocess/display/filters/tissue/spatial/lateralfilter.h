/*
 * Declares the filter that smooths down the columns, optionally with kernels that vary along the
 * row. UpdateLevel turns the loaded weights into a centre weight and a reach, and FilterFrame
 * rebuilds the taps when the frame's width differs from theirs.
 */
#pragma once

#include "tissue/spatial/highecho.h"
#include "tissue/spatial/lateraltaps.h"
#include "tissue/spatial/spatialfilter.h"

namespace qef {

class LateralFilter final : public SpatialFilterAlgorithm {
 public:
  using SpatialFilterAlgorithm::SpatialFilterAlgorithm;

  bool FilterFrame(const ImageFrame& in, const ImageFrame& out) override;
  void UpdateLevel(int level) override;
  void LoadParameters(const std::string& preset) override;

 private:
  void UpdateWeight(int columns);

  std::vector<int> m_smoothWeights;
  CorrectionCurve m_depthCorr;
  CorrectionCurve m_focusCorr;
  HighEchoParams m_highEcho;

  // Below 1 a frame is copied instead of smoothed.
  int m_centreWeight = 0;
  int m_reach = 1;
  cv::Mat1f m_taps;  // empty until a frame needs them
  HighEchoSuppressor m_suppressor;
};

}  // namespace qef
