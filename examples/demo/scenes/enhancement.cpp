/*
 * Runs the tissue filters on one synthetic scene and lays the results side by side. Three are also
 * measured: echo boost on the cyst, lateral smoothing on the background, and contrast enhancement
 * between lesion and cyst. Every filter gets the same input, so the pictures show single effects
 * and no chain.
 */
#include "examples/demo/scene.h"
#include "phantoms/bmode.h"
#include "phantoms/measures.h"
#include "phantoms/tissuefilters.h"

namespace qef::demo {
namespace {

using host::Filtered;
using phantom::Mean;
using phantom::StandardDeviation;

constexpr double kCavityGain = 4 * 6;  // greys, as far as a pixel has them to lose

void Enhance(Report& report) {
  const phantom::BModeScene scene = phantom::MakeBModeScene({.size = {480, 300}});
  const cv::Mat1b& input = scene.image;
  // One preset store serves echo boost and the spatial filters, so the sections are put in before
  // any filter is built from it.
  host::Presets presets("EchoBoostFilter",
                        {{"eb_on", "1"}, {"uhss", "0"}, {"calDeltaI", "1"}, {"cavityfactor", "4"}});
  presets.Set("SpatialFilter:LateralSmooth", "SmoothWeight", "1")
      .Set("SuppressHighEchoBright", "SuppressHighEchoOn", "3");
  // The clone shields `input`, which later filters and the figures still read.
  const auto spatial = [&](const char* type, const char* preset = "") {
    return Filtered(host::SpatialFilter(presets, type, 0, preset), input.clone());
  };
  const cv::Mat1b boosted = Filtered(host::EchoBoostFilter(presets, "Sector"), input);
  const cv::Mat1b smoothed = spatial("LateralSmooth");
  const cv::Mat1b enhanced = Filtered(host::ContrastEnhancement(), input);

  const auto lesionOverCyst = [&](const cv::Mat1b& image) {
    return Mean(image(scene.lesion)) - Mean(image(scene.cyst));
  };
  // The expected loss is the mean of min(grey, 24): pixels of 10 and 100 lose 10 and 24, or 17 on
  // average.
  report.Near("greys that echo boost takes off the cyst",
              Mean(input(scene.cyst)) - Mean(boosted(scene.cyst)),
              Mean(cv::min(input(scene.cyst), kCavityGain)), 1);
  report.Below("deviation of the speckle after lateral smoothing",
               StandardDeviation(smoothed(scene.background)),
               StandardDeviation(input(scene.background)));
  report.Above("greys from cyst to lesion after contrast enhancement", lesionOverCyst(enhanced),
               lesionOverCyst(input));
  report.Picture(
      "enhancement",
      {{"input", input},
       {"echo boost", boosted},
       {"lateral smoothing", smoothed},
       {"lateral smoothing, high echoes suppressed", spatial("LateralSmooth", "Bright")},
       {"black-point reduction", spatial("BlackPointReduction")},
       {"black-hole filling", spatial("BlackHoleFilling")},
       {"filter edge enhancement",
        Filtered(host::EdgeFilter("RFilterEdgeEnhance", {{"HighWeight", "1"}}, 0), input)},
       {"block edge enhancement", Filtered(host::EdgeFilter("RContrastEnhance", {}, 0), input)},
       {"contrast enhancement", enhanced}},
      3);
}

const Scene kScene("echo boost, spatial filters and enhancement", Enhance);

}  // namespace
}  // namespace qef::demo
