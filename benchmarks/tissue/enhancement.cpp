/*
 * Times echo boost, the spatial filters and the edge filters on a synthetic B-mode scene. All rows
 * but the suppression one go through a shared helper, which filters the same picture over and
 * over. Suppression needs its own loop, because it must restore the input before each call.
 */
#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "phantoms/tissuefilters.h"

namespace qef::bench {
namespace {

// Takes a temporary filter as well as a named one. A temporary lives until the call returns, so it
// lasts through the timing.
template <typename Filter>
void Time(benchmark::State& state, Filter&& filter) {
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  const cv::Mat1b dst(src.size());
  filter.Filter(src, dst);  // the first frame makes the buffers
  for (auto _ : state) filter.Filter(src, dst);
}

void TimeEchoBoost(benchmark::State& state) {
  const host::Presets presets("EchoBoostFilter", {{"eb_on", "1"}, {"uler", "1"}, {"tissue", "1"}});
  Time(state, host::EchoBoostFilter(presets, "Sector"));
}

void TimeSpatial(benchmark::State& state, const char* type) {
  const host::Presets presets;
  Time(state, host::SpatialFilter(presets, type));
}

// The suppressor overwrites its input. Two scenes take turns, so that its table is made every time.
void TimeSuppression(benchmark::State& state) {
  const host::Presets presets("SuppressHighEcho", {{"SuppressHighEchoOn", "1"}});
  host::SpatialFilter filter(presets, "LateralSmooth");
  cv::Mat1b scene = phantom::MakeBModeScene().image;
  // The sum saturates: 250 becomes 255 and does not wrap round to 4.
  cv::Mat1b other = scene + 10;
  cv::Mat1b src = scene.clone();
  const cv::Mat1b dst(scene.size());
  filter.Filter(src, dst);
  for (auto _ : state) {
    // Swapping before the copy makes the first timed frame differ from the warm-up frame. The swap
    // exchanges just the headers, but the copy moves all the pixels inside the timed loop and so
    // counts against the budget.
    cv::swap(scene, other);
    scene.copyTo(src);
    filter.Filter(src, dst);
  }
}

const Row kEchoBoost("echo boost", 5, TimeEchoBoost);
const Row kLateral("spatial: lateral smoothing", 0.7,
                   [](auto& state) { TimeSpatial(state, "LateralSmooth"); });
const Row kSuppression("spatial: lateral smoothing, high echoes suppressed", 14, TimeSuppression);
const Row kBlackPoints("spatial: black-point reduction", 1,
                       [](auto& state) { TimeSpatial(state, "BlackPointReduction"); });
const Row kBlackHoles("spatial: black-hole filling", 3,
                      [](auto& state) { TimeSpatial(state, "BlackHoleFilling"); });
const Row kSharpening("edge: filter edge enhancement", 6, [](auto& state) {
  Time(state, host::EdgeFilter("RFilterEdgeEnhance", {}, 0));
});
const Row kBlocks("edge: block edge enhancement", 20,
                  [](auto& state) { Time(state, host::EdgeFilter("RContrastEnhance", {}, 0)); });
const Row kContrast("edge: contrast enhancement", 35,
                    [](auto& state) { Time(state, host::ContrastEnhancement()); });

}  // namespace
}  // namespace qef::bench
