/*
 * Reads the filter's presets from one section, each key with a fallback, and turns the diffusion's
 * settings into a schedule for each level. Reading comes first and is lenient: it refuses too few
 * levels and short lists, as later code indexes these. The schedules then limit the iterations,
 * and CheckFilterable judges the remaining values just before a map is filtered. The level count
 * from the first reader must be handed to the second, so that there is a schedule for each level
 * of the pyramid.
 */
#include "slx/specklefilter/specklepresets.h"

#include <cmath>
#include <cstddef>
#include <span>
#include <utility>

#include "common/checks.h"
#include "common/saturate.h"

namespace qef::slx {
namespace {

// Limits the iterations of a level, the forward passes and, as a product, the work of the gradient
// suppression.
constexpr int kMaxPasses = 10000;
constexpr int kMaxKernelSize = 6000;  // pixels
// A kernel is six times its sigma wide, so 6000 pixels allow a sigma of 1000.
constexpr float kMaxKernelSigma = kMaxKernelSize / 6.0f;

// Holds references alone, so it must not outlive the source and the name that it was made from.
struct Section {
  const TovrandResReference& source;
  const std::string& name;

  int Int(const char* key, int fallback) const { return source.GetValue(name, key, fallback); }

  double Double(const char* key, double fallback) const {
    return source.GetValue(name, key, fallback);
  }

  // The value is read as a double and then limited, so 1e300 arrives as the largest float, which
  // CheckFinite accepts, and not as infinity.
  float Float(const char* key, double fallback) const {
    return SaturateToFloat(Double(key, fallback));
  }

  // With the default leastCount any length passes, even an empty list. The caller must then limit
  // its own indexing.
  template <typename T>
  std::vector<T> List(const char* key, const std::vector<T>& fallback, int leastCount = 0) const {
    std::vector<T> list;
    source.GetParameter(name, key, list, fallback);
    if (std::ssize(list) < leastCount) {
      Refuse(key, " of ", name, " has ", list.size(), " entries; it must have ", leastCount);
    }
    return list;
  }

  // The lists have an entry for each level, but only the step to full size reads one.
  float FinestEntry(const char* key, const std::vector<float>& fallback) const {
    // The least count of 2 makes the index valid. The fallback of gradK1, for example, yields
    // -0.1.
    return List(key, fallback, 2)[1];
  }
};

SpeckleLevelDefaults ReadLevelDefaults(const Section& section) {
  // The fallbacks come from the struct's own initial values, so a default is changed there and not
  // here. The lengths of dist and enhance are not checked; their users go by BackwardPasses().
  const SpeckleLevelDefaults builtIn;
  return {.forward = section.Int("forward", builtIn.forward),
          .backward = section.Int("backward", builtIn.backward),
          .dist = section.List("dist", builtIn.dist),
          .diffu = section.Double("diffu", builtIn.diffu),
          .enhance = section.List("enhance", builtIn.enhance),
          .power = section.Double("power", builtIn.power)};
}

fex::NoiseParams ReadNoise(const Section& section) {
  return {.noiseAmplification = section.Float("noiseAmplification", 0.96),
          .noiseReduction = section.Float("noiseReduction", 0.3),
          .dogSigma1 = section.Float("dogSigma1", 2.5),
          .dogSigma2 = section.Float("dogSigma2", 1.5),
          .dogWeight = section.Float("dogWeight", 2.5),
          .noiseMix = section.Float("noiseMix", 0.6),
          .noiseFilter = section.Int("noiseFilter", 0),
          .noiseAbsMaxLimited = section.Int("noiseAbsMaxLimited", 100)};
}

fex::UsmParams ReadUnsharpMask(const Section& section) {
  return {.amount = section.Int("amount", 30),
          .difth = section.Int("difth", 0),
          .contrast = section.Int("contrast", 0),
          .radius = section.Int("radius", 11),
          .usmsigma = section.Float("usmsigma", 2.0)};
}

// `count` values from ends[0] to ends[1]; a single one is the first.
std::vector<float> Ramp(const std::vector<float>& ends, int count) {
  // A count of 0 gives an empty list, and a count of 1 skips the loop, so the division by count -
  // 1 never meets 0. From 2 to 1 in 5 values: 2, 1.75, 1.5, 1.25, 1.
  std::vector<float> values(count, ends[0]);
  for (int k = 1; k < count; ++k) {
    values[k] += (ends[1] - ends[0]) * static_cast<float>(k) / static_cast<float>(count - 1);
  }
  return values;
}

// Every real that the filter takes must be finite, whether its switches use it or not: of the
// lists, the second entry of defactor, gradK1 and Smooth1, the entries of enhance that the passes
// take, and both ends of the diffusion's settings.
void CheckFinite(const SpecklePresets& presets, const DiffusionPresets& diffusion) {
  Finite("k_cfd", presets.k_cfd);
  Finite("defactor[1]", presets.defactor);
  Finite("gradK1[1]", presets.gradK1);
  Finite("Smooth1[1]", presets.Smooth1);
  const SpeckleLevelDefaults& level = presets.level;
  Finite("diffu", level.diffu);
  FiniteEntries("enhance",
                std::span(level.enhance).first(static_cast<std::size_t>(level.BackwardPasses())));
  Finite("power", level.power);
  const fex::NoiseParams& noise = presets.noise;
  Finite("noiseAmplification", noise.noiseAmplification);
  Finite("noiseReduction", noise.noiseReduction);
  Finite("dogSigma1", noise.dogSigma1);
  Finite("dogSigma2", noise.dogSigma2);
  Finite("dogWeight", noise.dogWeight);
  Finite("noiseMix", noise.noiseMix);
  Finite("usmsigma", presets.unsharpMask.usmsigma);
  // The first entry spells out std::pair because it gives the list its element type; the braces
  // after it convert to that.
  for (const auto& [key, ends] : {std::pair("step", &diffusion.step),
                                  {"alpha", &diffusion.alpha},
                                  {"sigma", &diffusion.sigma},
                                  {"rho", &diffusion.rho}}) {
    // ReadDiffusionPresets has refused lists of fewer than two entries; without that the span
    // would reach beyond the list.
    FiniteEntries(key, std::span(*ends).first(2));
  }
}

}  // namespace

SpecklePresets ReadSpecklePresets(const TovrandResReference& source, const std::string& section) {
  const Section keys{source, section};
  // Two is the least with which there is both a coarsest image and a finest detail. Beside it, w
  // is read as an integer, so a fraction never reaches the filter.
  return {.levels = AtLeast("SLXLevels", keys.Int("SLXLevels", 4), 2),
          .k_cfd = keys.Float("k_cfd", 0.5),
          .w = static_cast<float>(keys.Int("w", 0)),
          .defactor = keys.FinestEntry("defactor", {1, 1, 1, 1}),
          .gradK1 = keys.FinestEntry("gradK1", {0, -0.1f, -5, -5}),
          .Smooth1 = keys.FinestEntry("Smooth1", {1, 1, 1, 1}),
          .Lapsigs = keys.Float("Lapsigs", 1.0),
          .level = ReadLevelDefaults(keys),
          .noise = ReadNoise(keys),
          .unsharpMask = ReadUnsharpMask(keys)};
}

DiffusionPresets ReadDiffusionPresets(const TovrandResReference& source, const std::string& section,
                                      int levels) {
  const Section keys{source, section};
  // Iter needs an entry for each level and its fallback has four, so a section that asks for five
  // levels must bring its own list. The other lists need just their two ends.
  DiffusionPresets presets{.Iter = keys.List<int>("Iter", {7, 6, 5, 4}, levels),
                           .step = keys.List<float>("step", {0.8f, 0.8f}, 2),
                           .alpha = keys.List<float>("alpha", {0.9f, 0.9f}, 2),
                           .sigma = keys.List<float>("sigma", {1.0f, 0.5f}, 2),
                           .rho = keys.List<float>("rho", {2.0f, 1.0f}, 2)};
  presets.Iter.resize(levels);  // the entries beyond the levels have no effect
  return presets;
}

std::vector<fex::PDEParams> DiffusionSchedules(const DiffusionPresets& presets,
                                               float diffusionParam) {
  std::vector<fex::PDEParams> schedules;
  for (const int iterations : presets.Iter) {
    // 0 is allowed and gives a schedule without passes. The limit is checked before the lists are
    // allocated, so a huge or negative number never becomes a size.
    const int count = InRange("Iter", iterations, 0, kMaxPasses);
    // The reference holds until the next emplace_back, which may move the schedules.
    fex::PDEParams& schedule = schedules.emplace_back(count);
    schedule.timeStep = Ramp(presets.step, count);
    // alphaA and alphaB follow the same ramp, while alphaC stays at the first value through all
    // passes.
    schedule.alphaA = schedule.alphaB = Ramp(presets.alpha, count);
    schedule.alphaC.assign(count, presets.alpha[0]);
    schedule.diffusionParam.assign(count, diffusionParam);
    schedule.sigma = Ramp(presets.sigma, count);
    schedule.rho = Ramp(presets.rho, count);
  }
  return schedules;
}

void CheckFilterable(const SpecklePresets& presets, const DiffusionPresets& diffusion) {
  // This must come first: a NaN in gradK1 would make the comparison with -1 false and so slip past
  // the limits below.
  CheckFinite(presets, diffusion);
  InRange("Lapsigs", presets.Lapsigs, 0, kMaxKernelSigma);
  AtMost("forward", presets.level.forward, kMaxPasses);
  for (int pass = 0; pass < presets.level.BackwardPasses(); ++pass) {
    AtLeast("dist", presets.level.dist[pass], 0);
  }
  // The whole part of -gradK1 multiplies the smoothing passes, and the product may not exceed
  // kMaxPasses: a gradK1 of -5.5 counts as 5 and allows a Smooth1 of 2000. Below -1 that whole
  // part is at least 1, so the division is sound, and the lower limit of gradK1 leaves room for
  // one pass.
  if (presets.gradK1 < -1) {
    AtLeast("gradK1", presets.gradK1, -kMaxPasses);
    AtMost("Smooth1", presets.Smooth1, std::floor(kMaxPasses / std::floor(-presets.gradK1)));
  }
  // This sigma and the radius below are limited only if their step is switched on, so a large
  // value in an idle step does not refuse the map.
  if (presets.defactor == 0) AtMost("dogSigma1", presets.noise.dogSigma1, kMaxKernelSigma);
  if (presets.unsharpMask.amount != 0) AtMost("radius", presets.unsharpMask.radius, kMaxKernelSize);
}

}  // namespace qef::slx
