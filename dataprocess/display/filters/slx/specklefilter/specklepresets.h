#pragma once

#include <string>
#include <vector>

#include "fexmor/imagefilters.h"
#include "slx/specklefilter/leveloperations.h"
#include "tovrand/tovrand.h"

namespace qef::slx {

// The presets that are read once. Members are named after their keys.
struct SpecklePresets {
  int levels = 0;
  float k_cfd = 0;     // boost of the detail where the weight is 1
  float w = 0;         // share of a level's own edges in its weights
  float defactor = 0;  // factor of the finest detail; 0 puts shaped noise in its place
  float gradK1 = 0;    // strength of the gradient suppression
  float Smooth1 = 0;   // its smoothing passes
  float Lapsigs = 0;   // a sixth of the pyramid kernel's size
  SpeckleLevelDefaults level;
  fex::NoiseParams noise;
  fex::UsmParams unsharpMask;
};

// Both readers refuse fewer than two levels and lists that are too short.
SpecklePresets ReadSpecklePresets(const TovrandResReference& source, const std::string& section);

// One schedule for each level; each setting moves evenly from its first value to its last.
std::vector<fex::PDEParams> ReadDiffusionSchedules(const TovrandResReference& source,
                                                   const std::string& section, int levels,
                                                   float diffusionParam);

// Refuses the values with which filtering would not end or would leave an image. They harm no map
// that does without the filter, so they pass the readers.
void CheckFilterable(const SpecklePresets& presets);

}  // namespace qef::slx
