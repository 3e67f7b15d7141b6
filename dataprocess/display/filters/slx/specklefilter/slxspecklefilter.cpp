/*
 * Rebuilds a map from a pyramid of its levels, from the coarsest to full size. At each step the
 * image is enlarged, the level's detail is diffused, weighted and added, and the sum is sharpened;
 * FinishFullSize then takes the finest level by its own rules. The presets, the diffusion's
 * settings and the schedules made from these are the state that Filter reads. Filter checks them
 * before it touches a pixel, and the watch sees the output of a step before the next one uses it.
 */
#include "slx/specklefilter/slxspecklefilter.h"

#include <utility>

#include <opencv2/imgproc.hpp>

#include "common/saturate.h"
#include "slx/specklefilter/filterwork.h"
#include "slx/specklefilter/floatrange.h"
#include "slx/specklefilter/leveloperations.h"
#include "slx/specklefilter/pyramid.h"

namespace qef::slx {
namespace {

constexpr float kFirstDiffusionParam = 0.2f;

// The preset sets the size alone: the sigma is always one pixel. The blurs take the taps as floats,
// in which those beyond 14 pixels are 0, so they are left out: the images are the same, in a time
// that does not grow with the size.
cv::Mat1d PyramidKernel(float Lapsigs) {
  // OpenCV takes odd sizes alone, hence the set lowest bit: a Lapsigs of 1 gives 6 | 1 = 7 taps,
  // and 0 gives a single one.
  const cv::Mat1d kernel = cv::getGaussianKernel(RoundTo<int>(Lapsigs * 6) | 1, 1.0, CV_64F);
  // The count stops at the middle tap at the latest, as that is far from 0. The kernel is
  // symmetric, so as many taps go from its end as from its start.
  int zeros = 0;
  while (static_cast<float>(kernel(zeros)) == 0) ++zeros;
  return kernel.rowRange(zeros, kernel.rows - zeros).clone();
}

}  // namespace

SLXSpeckleFilter::SLXSpeckleFilter(const Tovrand* source, const std::string& name)
    : m_section("SLXKSpeckelParam" + name),
      m_source(source),
      m_presets(ReadSpecklePresets(m_source, m_section)) {
  // Needs m_presets.levels, so the presets must have been read by now.
  LoadLevelParams(kFirstDiffusionParam);
}

void SLXSpeckleFilter::LoadLevelParams(float diffusionParam) {
  DiffusionPresets diffusion = ReadDiffusionPresets(m_source, m_section, m_presets.levels);
  // The schedules are made from the local copy: if Iter is refused here, the object keeps its
  // former settings and schedules, which still match.
  m_schedules = DiffusionSchedules(diffusion, diffusionParam);
  m_diffusion = std::move(diffusion);
}

void SLXSpeckleFilter::CheckWork(cv::Size map) const {
  CheckFilterable(m_presets, m_diffusion);
  CheckScheduleRanges(m_section, m_diffusion, m_schedules);
  CheckFilterWork(m_section, m_presets, m_schedules, map);
}

cv::Mat1d SLXSpeckleFilter::Filter(const cv::Mat1d& map) {
  CheckWork(map.size());
  CheckMapRange(m_section, map);
  FloatRangeWatch watch(m_section, m_presets, m_diffusion, map.size());
  const cv::Mat1d kernel = PyramidKernel(m_presets.Lapsigs);
  const Pyramid pyramid = BuildPyramid(map, m_presets.levels, kernel);

  cv::Mat1f image = pyramid.coarsest;
  EnhanceLevel(image, m_presets.level);
  watch.After(FilterStep::kSharpening, image);
  cv::Mat1f weights = BrightnessWeights(image);
  // With 4 levels this runs for 2 and 1, using the schedules 3 and 2. With two levels it does not
  // run at all.
  for (int level = m_presets.levels - 2; level > 0; --level) {
    const cv::Mat1f& detail = pyramid.details[level];
    image = Expanded(image, detail.size(), kernel);
    weights = Enlarged(weights, detail.size());
    // The edges come from the detail as it was split off, so this must precede its diffusion.
    CarryWeights(weights, DiffusionEdges(image + detail), m_presets.w);
    Diffuse(detail, m_schedules[level + 1]);  // a schedule belongs to the level that is expanded
    watch.AfterFresh(FilterStep::kDiffusion, detail);
    AddWeightedDetail(image, detail, weights, m_presets.k_cfd);
    watch.After(FilterStep::kDetailWeighting, image);
    EnhanceLevel(image, m_presets.level);
    watch.After(FilterStep::kSharpening, image);
  }
  image = Expanded(image, map.size(), kernel);
  FinishFullSize(image, pyramid.details[0], watch);

  cv::Mat1d filtered;
  image.convertTo(filtered, CV_64F);
  return filtered;
}

// The image comes by value but shares its pixels with the caller's, so the steps must work in
// place for Filter to see their results.
void SLXSpeckleFilter::FinishFullSize(cv::Mat1f image, const cv::Mat1f& detail,
                                      FloatRangeWatch& watch) const {
  EnhanceLevel(image, m_presets.level);
  watch.After(FilterStep::kSharpening, image);
  if (m_presets.defactor == 0) {
    // Only this branch leaves the finest detail out of the image; it serves here to derive the
    // noise.
    const cv::Mat1f noise = DogNoiseComponent(image + detail, image, m_presets.noise);
    watch.After(FilterStep::kNoiseTexture, noise);
    MixNoise(image, noise, SobelGradient(image), m_presets.noise);
    watch.After(FilterStep::kNoiseMixing, image);
  } else {
    AddScaledDetail(image, detail, m_presets.defactor);
    watch.After(FilterStep::kFinestDetail, image);
  }
  SuppressGradient(image, m_presets.gradK1, TruncateTo<int>(m_presets.Smooth1),
                   m_presets.level.diffu);
  watch.After(FilterStep::kSuppression, image);
  UnsharpMaskContrast(image, m_presets.unsharpMask);
  watch.After(FilterStep::kUnsharpMask, image);
}

}  // namespace qef::slx
