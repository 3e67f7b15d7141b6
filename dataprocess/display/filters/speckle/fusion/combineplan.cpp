/*
 * Works out the next fusion state from the last one and hands out a plan's frames as checked
 * matrices.
 */
#include "speckle/fusion/combineplan.h"

#include <string>

#include "common/checks.h"
#include "common/frames.h"

namespace qef {

CombineState NextCombineState(CombineState state, bool setIsComplete, bool forcePartial) {
  using enum CombineState;
  if (forcePartial) return kPartial;
  // From kNew, an incomplete set gives kReferenceOnly, and complete sets then give kResumed and
  // kSteady.
  if (!setIsComplete) return state == kSteady || state == kPartial ? kPartial : kReferenceOnly;
  if (state == kNew || state == kPartial) return kRestarted;
  return state == kReferenceOnly ? kResumed : kSteady;
}

cv::Mat1b CombinePlan::Frame(int index) const {
  return Packed("frames[" + std::to_string(index) + "]", NotNull("frames", frames)[index],
                params.width, params.height);
}

}  // namespace qef
