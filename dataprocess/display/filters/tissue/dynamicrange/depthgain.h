#pragma once

#include <span>

#include "tissue/dynamicrange/blocks.h"
#include "tissue/dynamicrange/columngain.h"

namespace qef {

struct DepthGainRules {
  float targetGrey;
  bool interpolatesGaps;  // or else dark and bright blocks get the gains below
  float darkGain;
  float brightGain;
  int isolatingGap;  // blocks, at least, in front of a last run of tissue ...
  int isolatedRun;   // ... of at most so many, for the gap to be interpolated in any case
  float fadeSlope;   // in 1/20 grey a column
};

// The mean of the tissue blocks' means, or 0.
float MeanOfTissue(std::span<const BlockContent> contents);

// The curve through the gains that bring each tissue block to the target. It rises from 0 in front
// of the first tissue and fades behind the last. One block of tissue alone, unless it is the very
// first, gives no gain.
ColumnGain BuildDepthGain(std::span<const Stretch> blocks, std::span<const BlockContent> contents,
                          const DepthGainRules& rules, int width);

}  // namespace qef
