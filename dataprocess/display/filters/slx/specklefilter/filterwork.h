// What the speckle filter's presets make it do on a map, planned before it starts.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/imagefilters.h"
#include "slx/specklefilter/specklepresets.h"

namespace qef::slx {

// In pixel-steps, of about a nanosecond each on one core, by the presets that set them.
struct FilterWork {
  double levels = 0;       // SLXLevels: what every level does whatever the other presets
  double diffusion = 0;    // Iter, sigma and rho
  double sharpening = 0;   // forward and backward
  double suppression = 0;  // gradK1 and Smooth1
  double noise = 0;        // dogSigma1
  double unsharpMask = 0;  // radius

  double Total() const;
};

FilterWork PlannedWork(const SpecklePresets& presets, const std::vector<fex::PDEParams>& schedules,
                       cv::Size map);

// Refuses presets that would filter a map of this size for more than about 2 s on one core.
void CheckFilterWork(const std::string& section, const SpecklePresets& presets,
                     const std::vector<fex::PDEParams>& schedules, cv::Size map);

}  // namespace qef::slx
