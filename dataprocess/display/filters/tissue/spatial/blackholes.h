// The two spatial filters against dark dots and holes.
#pragma once

#include "tissue/spatial/columnsmoothing.h"
#include "tissue/spatial/holefilling.h"
#include "tissue/spatial/spatialfilter.h"

namespace qef {

// Starts with no usable rules: CreateSpatialFilter calls LoadParameters first and UpdateLevel
// after it, before the first frame.
class BlackHoleCancel final : public SpatialFilterAlgorithm {
 public:
  using SpatialFilterAlgorithm::SpatialFilterAlgorithm;

  bool FilterFrame(const ImageFrame& in, const ImageFrame& out) override;
  void UpdateLevel(int level) override;
  void LoadParameters(const std::string& preset) override;

 private:
  // The lists keep their values by level, while m_rules holds a single value of each kind, the
  // form in which ReduceBlackPoints takes them.
  std::vector<int> m_smoothWeights;
  std::vector<int> m_reductionWeights;
  std::vector<int> m_reductionThresholds;
  BlackPointRules m_rules;
};

class BlackHoleFill final : public SpatialFilterAlgorithm {
 public:
  using SpatialFilterAlgorithm::SpatialFilterAlgorithm;

  bool FilterFrame(const ImageFrame& in, const ImageFrame& out) override;
  // CreateSpatialFilter calls this on every filter, but nothing here depends on a level.
  void UpdateLevel(int /*level*/) override {}
  void LoadParameters(const std::string& preset) override;

 private:
  HoleWeighting m_weighting{};  // a negative order chooses the threshold filler
  bool m_isRect = true;
  bool m_isBlock = true;
  // Until it is filled its cutoff is 0, with which LiftHoles changes no pixel.
  HoleTable m_table;
};

bool FillBlackHolesByThreshold(const ImageFrame& in, const ImageFrame& out, bool isRect,
                               bool isBlock, double threshold);

}  // namespace qef
