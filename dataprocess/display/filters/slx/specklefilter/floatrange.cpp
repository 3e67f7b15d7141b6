/*
 * Refuses settings and maps whose numbers leave float's range, in messages that name the presets
 * to blame. Free functions check the schedules and the map on their own, while the watch measures
 * the largest magnitude of an image after a step. For the carried image it remembers the first
 * step that came near the limit, so steps must be reported in the order in which they ran. Both
 * kinds of report end in one private method, which builds the message from the culprit's presets.
 */
#include "slx/specklefilter/floatrange.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <locale>
#include <span>
#include <sstream>
#include <tuple>
#include <utility>

#include "common/checks.h"
#include "slx/numeric/planes.h"

namespace qef::slx {
namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();
// No step but the scaling by presets takes an image below this magnitude out of float's range: the
// widest sum of squares is a slope's, of two Sobel derivatives of at most 8 times the magnitude,
// and this lies below the square root of the largest float over 128.
constexpr float kNearLimit = 1.6e18f;

template <typename Entries>
std::string Listed(const Entries& entries) {
  std::ostringstream text;
  // A stream starts with the global locale. With a decimal comma there, 0.5 and 2 would read 0,5,2
  // and could not be told from three entries.
  text.imbue(std::locale::classic());
  const char* separator = "";
  for (const auto& entry : entries) {
    text << separator << entry;
    separator = ",";
  }
  return text.str();
}

// Needs at least two values, as first(2) of a shorter span is undefined.
std::string Ends(const std::vector<float>& values) { return Listed(std::span(values).first(2)); }

const char* NameOf(FilterStep step) {
  switch (step) {
    case FilterStep::kDiffusion:
      return "diffusion";
    case FilterStep::kDetailWeighting:
      return "weighting of the detail";
    case FilterStep::kSharpening:
      return "sharpening";
    case FilterStep::kFinestDetail:
      return "finest detail";
    case FilterStep::kNoiseTexture:
      return "noise texture";
    case FilterStep::kNoiseMixing:
      return "mixing of the noise";
    case FilterStep::kSuppression:
      return "gradient suppression";
    case FilterStep::kUnsharpMask:
      return "unsharp mask";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// The step's presets with their values, as in "k_cfd 0.5".
std::string PresetsOf(FilterStep step, const SpecklePresets& presets,
                      const DiffusionPresets& diffusion) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  const SpeckleLevelDefaults& level = presets.level;
  const fex::NoiseParams& noise = presets.noise;
  switch (step) {
    case FilterStep::kDiffusion:
      text << "step " << Ends(diffusion.step) << " and alpha " << Ends(diffusion.alpha);
      break;
    case FilterStep::kDetailWeighting:
      text << "k_cfd " << presets.k_cfd;
      // With a share within 0 .. 1 the weights stay within 0 .. 1.
      if (!(presets.w >= 0 && presets.w <= 1)) text << " and w " << presets.w;
      break;
    case FilterStep::kSharpening:
      // Lists just the strengths that passes use. The count never exceeds the size of enhance, so
      // the span stays within it.
      text << "enhance "
           << Listed(
                  std::span(level.enhance).first(static_cast<std::size_t>(level.BackwardPasses())));
      break;
    case FilterStep::kFinestDetail:
      text << "defactor[1] " << presets.defactor;
      break;
    case FilterStep::kNoiseTexture:
      text << "noiseAmplification " << noise.noiseAmplification << ", dogWeight " << noise.dogWeight
           << " and noiseMix " << noise.noiseMix;
      break;
    case FilterStep::kNoiseMixing:
      text << "noiseReduction " << noise.noiseReduction << " and noiseAbsMaxLimited "
           << noise.noiseAbsMaxLimited;
      break;
    case FilterStep::kSuppression:
      text << "gradK1[1] " << presets.gradK1 << ", Smooth1[1] " << presets.Smooth1 << " and diffu "
           << level.diffu;
      break;
    case FilterStep::kUnsharpMask:
      text << "amount " << presets.unsharpMask.amount;
      break;
  }
  return text.str();
}

}  // namespace

void CheckScheduleRanges(const std::string& section, const DiffusionPresets& diffusion,
                         const std::vector<fex::PDEParams>& schedules) {
  // The middle levels diffuse their detail by the schedule of the next coarser one.
  for (std::size_t index = 2; index < schedules.size(); ++index) {
    // With five levels, levels 1 to 3 use schedules 2 to 4, which is why the first two are passed
    // over.
    const fex::PDEParams& schedule = schedules[index];
    for (const auto& [key, ends, values] : {std::tuple("step", &diffusion.step, &schedule.timeStep),
                                            {"alpha", &diffusion.alpha, &schedule.alphaA},
                                            {"sigma", &diffusion.sigma, &schedule.sigma},
                                            {"rho", &diffusion.rho, &schedule.rho}}) {
      // One infinite or NaN value is enough to refuse the key; an empty list passes.
      if (std::all_of(values->begin(), values->end(), [](float v) { return std::isfinite(v); })) {
        continue;
      }
      qef::Refuse("with ", key, " ", Ends(*ends), " of ", section, ", the ", schedule.iterations,
                  " iterations of Iter[", index, "] step from the first value to the last beyond ",
                  "float's range, which ends at ", kLargestFloat);
    }
  }
}

void CheckMapRange(const std::string& section, const cv::Mat1d& map) {
  const double largest = Extremes(map).LargerMagnitude();
  // Negated so that a NaN, which fails the comparison, is refused as well.
  if (!(largest <= kLargestFloat)) {
    qef::Refuse("the map that the speckle filter of ", section, " takes reaches ", largest,
                ", beyond float's range, in which it works, which ends at ", kLargestFloat);
  }
}

// The section and the presets are held by reference and must outlive the watch; the map's size is
// a copy.
FloatRangeWatch::FloatRangeWatch(const std::string& section, const SpecklePresets& presets,
                                 const DiffusionPresets& diffusion, cv::Size map)
    : m_section(section), m_presets(presets), m_diffusion(diffusion), m_map(map) {}

// An image that overflows in a step which it reached near float's limit was taken there by the step
// that brought it so near.
void FloatRangeWatch::After(FilterStep step, const cv::Mat1f& image) {
  const float largest = LargestMagnitude(image);
  // Once set, the step is kept even if later ones bring the image down again. If diffusion reaches
  // 1e30 and sharpening then overflows, diffusion is named; a jump from 1e10 straight to infinity
  // names the step that made it. The next line can read the optional untested, since whatever
  // fails its comparison, NaN included, has failed this one too.
  if (!m_nearLimit && !(largest <= kNearLimit)) m_nearLimit = step;
  if (!(largest <= kLargestFloat)) Refuse(*m_nearLimit);
}

// Leaves the remembered step alone: a fresh image carries nothing over from earlier steps, so the
// reported step is itself the culprit.
void FloatRangeWatch::AfterFresh(FilterStep step, const cv::Mat1f& image) const {
  if (!(LargestMagnitude(image) <= kLargestFloat)) Refuse(step);
}

void FloatRangeWatch::Refuse(FilterStep culprit) const {
  // Qualified, because a plain Refuse would find this method and not the namespace's function.
  qef::Refuse("with ", PresetsOf(culprit, m_presets, m_diffusion), " of ", m_section,
              ", the speckle filter's ", NameOf(culprit), " takes a map of ", m_map.width, " x ",
              m_map.height, " beyond float's range, which ends at ", kLargestFloat);
}

}  // namespace qef::slx
