// What one call of combine is going to do. It is worked out and checked before anything changes.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "qef/speckle.h"
#include "speckle/fusion/combiners.h"

namespace qef {

enum class CombineState {
  kNew,
  kReferenceOnly,  // the set is incomplete, and the reference frame is shown
  kResumed,        // the first complete set after that
  kSteady,
  kPartial,    // the set is incomplete or declared so, and what there is gets fused
  kRestarted,  // the accumulation starts anew
};

CombineState NextCombineState(CombineState state, bool setIsComplete, bool forcePartial);

enum class Combiner {
  kMean,
  kMax,
  kCor,
  kMotion,
  kNeedle,
  kNone,  // the motion mode with a number of slots that it does not know
};

struct CombinePlan {
  const FusionParams& params;
  const std::uint8_t* const* frames;
  std::vector<FusionFrameRecord> records;  // with this call's compound flags
  cv::Mat1b dst;

  CombineState state = CombineState::kNew;
  Combiner combiner = Combiner::kMean;
  bool restarts = false;
  std::vector<WeightedSubFrame> compounded = {};  // those to be fused now, in key order
  std::vector<int> needleFrames = {};  // in key order: all to search, or else the one to blend
  cv::Mat1b reference = {};            // empty for black

  // Refuses a null one.
  cv::Mat1b Frame(int index) const;
};

}  // namespace qef
