#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/speckle.h"

namespace qef {

// The host's description of the scan lines, unchecked: how much of it is needed depends on the
// geometry.
struct ScanLineInputs {
  const double* positions;
  int positionCount;
  const std::int32_t* const* validCounts;
};

struct FusionWeights {
  std::vector<cv::Mat1f> maps;  // by frame index; 0 for a frame that is not compounded
  cv::Mat1f sum;                // what the correlation is divided by
};

// Chooses the geometry and builds every frame's weights, scaled as the fusion mode needs them.
// Scales the apex offsets of steered sectors in `records`. Refuses inputs that do not suffice, and
// returns nothing if a mean would have a pixel that no frame covers.
std::optional<FusionWeights> BuildWeightMaps(const FusionParams& params,
                                             const FusionSettings& settings,
                                             std::span<FusionFrameRecord> records,
                                             const ScanLineInputs& lines, bool flatDepthProfile);

}  // namespace qef
