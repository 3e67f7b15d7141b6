/*
 * Measures the wavelet filter on plain speckle, then three despeckling routes on a scene with a
 * cyst. The speckle should become more even at the same mean grey, and the cyst should stand out
 * more than in the input.
 */
#include "phantoms/despeckle.h"

#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/measures.h"

namespace qef::demo {
namespace {

void Despeckle(Report& report) {
  constexpr int kThreads = 4;
  const host::Presets presets = host::SmoothingPresets();

  const cv::Mat1b speckle = phantom::UniformSpeckle({640, 400}, 1);
  const cv::Mat1b smoothed = host::WaveletDespeckled(presets, speckle);
  // A deviation that falls from 40 to 24 gives 100 x (1 - 24 / 40) = 40 %.
  report.Above(
      "wavelet filter: fall of the speckle's deviation, %",
      100 * (1 - phantom::StandardDeviation(smoothed) / phantom::StandardDeviation(speckle)), 30);
  report.Near("wavelet filter: mean grey", phantom::Mean(smoothed), phantom::Mean(speckle), 2);

  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {640, 400}});
  const auto contrastToNoise = [&](const cv::Mat1b& image) {
    return phantom::ContrastToNoise(image, scene.cyst, scene.background);
  };
  std::vector<Panel> panels{
      {"wavelet filter", host::WaveletDespeckled(presets, scene.image, kThreads)},
      {"imported filter",
       host::ImportedFilter(presets, kThreads).Despeckled(scene.image, kThreads)},
      {"plug-in", host::PluginFilter().Despeckled(scene.image)}};
  for (const Panel& route : panels) {
    report.Above(route.label + ": contrast-to-noise ratio of the cyst",
                 contrastToNoise(route.image), contrastToNoise(scene.image));
  }
  // Added after the checks: the input's ratio does not lie above itself, so it would count as a
  // miss.
  panels.insert(panels.begin(), {"input", scene.image});
  report.Picture("despeckle", panels);
}

const Scene kScene("despeckle", Despeckle);

}  // namespace
}  // namespace qef::demo
