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

// The diffusion's keys, which are read again before every filtered map: the iterations of each
// level, and the first and the last value of each setting (the entries beyond have no effect).
struct DiffusionPresets {
  std::vector<int> Iter;
  std::vector<float> step;
  std::vector<float> alpha;
  std::vector<float> sigma;
  std::vector<float> rho;
};

// Both readers refuse fewer than two levels and lists that are too short. A double that is kept as
// float and lies beyond float's range becomes the largest float of its sign.
SpecklePresets ReadSpecklePresets(const TovrandResReference& source, const std::string& section);
DiffusionPresets ReadDiffusionPresets(const TovrandResReference& source, const std::string& section,
                                      int levels);

// One schedule for each level; each setting moves evenly from its first value to its last.
std::vector<fex::PDEParams> DiffusionSchedules(const DiffusionPresets& presets,
                                               float diffusionParam);

// Refuses the values with which filtering would not end or would leave an image, and every real
// that reaches the filter but is NaN or infinite. They harm no map that does without the filter,
// so they pass the readers.
void CheckFilterable(const SpecklePresets& presets, const DiffusionPresets& diffusion);

}  // namespace qef::slx
