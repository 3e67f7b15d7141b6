// Where the speckle filter's arithmetic would leave float's range, in which it works.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fexmor/imagefilters.h"
#include "slx/specklefilter/specklepresets.h"

namespace qef::slx {

// The filter's steps whose presets scale its images.
enum class FilterStep {
  kDiffusion,
  kDetailWeighting,
  kSharpening,
  kFinestDetail,
  kNoiseTexture,
  kNoiseMixing,
  kSuppression,
  kUnsharpMask
};

// Refuses, before any work, schedules whose settings move from their first value to their last in
// steps that leave float's range, naming the key. Only the schedules that the filter uses count.
void CheckScheduleRanges(const std::string& section, const DiffusionPresets& diffusion,
                         const std::vector<fex::PDEParams>& schedules);

// Refuses a map that reaches beyond float's range, in which the filter works.
void CheckMapRange(const std::string& section, const cv::Mat1d& map);

// Follows the filter's images from step to step, and refuses the map as soon as one of them holds a
// value that is NaN or infinite, naming the presets of the step that took it there.
class FloatRangeWatch {
 public:
  FloatRangeWatch(const std::string& section, const SpecklePresets& presets,
                  const DiffusionPresets& diffusion, cv::Size map);

  // After a step on the image that is carried from level to level.
  void After(FilterStep step, const cv::Mat1f& image);
  // After a step on an image that it takes afresh from the pyramid.
  void AfterFresh(FilterStep step, const cv::Mat1f& image) const;

 private:
  [[noreturn]] void Refuse(FilterStep culprit) const;

  const std::string& m_section;
  const SpecklePresets& m_presets;
  const DiffusionPresets& m_diffusion;
  cv::Size m_map;
  std::optional<FilterStep> m_nearLimit;  // the first step that took the image near float's limit
};

}  // namespace qef::slx
