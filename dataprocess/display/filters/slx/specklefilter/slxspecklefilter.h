#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/imagefilters.h"
#include "slx/specklefilter/floatrange.h"
#include "slx/specklefilter/specklepresets.h"
#include "tovrand/tovrand.h"

namespace qef::slx {

// Smooths a map's speckle along its vessels and sharpens their edges, level by level of a pyramid.
class SLXSpeckleFilter {
 public:
  SLXSpeckleFilter(const Tovrand* source, const std::string& name);

  // Reads the diffusion's keys again; the other presets are those of the construction.
  void LoadLevelParams(float diffusionParam);

  // Refuses the presets with which filtering a map of this size would not end, would leave no
  // image, or would take more than about 2 s on one core.
  void CheckWork(cv::Size map) const;

  // The result is on a scale of 0 .. 255, whatever the map's. Refuses the map once the presets take
  // the filter's arithmetic beyond float's range.
  cv::Mat1d Filter(const cv::Mat1d& map);

 private:
  void FinishFullSize(cv::Mat1f image, const cv::Mat1f& detail, FloatRangeWatch& watch) const;

  std::string m_section;
  TovrandResReference m_source;
  SpecklePresets m_presets;
  DiffusionPresets m_diffusion;
  std::vector<fex::PDEParams> m_schedules;
};

}  // namespace qef::slx
