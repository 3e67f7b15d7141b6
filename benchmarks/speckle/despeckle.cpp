/*
 * Times three despeckling filters on the same synthetic B-mode scene. The wavelet and imported
 * filters run with one thread and with four, so that their rows show what the strips gain. The
 * wavelet rows have budgets; the others have 0, so the harness prints their times but never flags
 * them.
 */
#include "phantoms/despeckle.h"

#include "benchmarks/harness.h"
#include "phantoms/bmode.h"

namespace qef::bench {
namespace {

void TimeWavelet(benchmark::State& state, int threads) {
  const host::Presets presets(host::kWaveletSection, {{"ZaoShengShuiPin1", "32,30,20,15,10"},
                                                      {"BianYuanZqXiShu", "0.5,0,0,0,0"}});
  const auto filter =
      host::Own(QEF_KSpeckle1Thread_CreateFilter(threads, presets), QEF_KSpeckle1Thread_Delete);
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  cv::Mat1b dst(src.size());
  const auto run = [&](int presetChanged) {
    QEF_KSpeckle1Thread_doFilterFrame(filter.get(), src.data, dst.data, src.cols, src.cols,
                                      src.cols, src.rows, threads, 32, presetChanged,
                                      host::kWaveletPreset, 0);
  };
  // The flag is 1 just for this untimed call, so that taking in the preset stays out of the loop,
  // which passes 0.
  run(1);
  for (auto _ : state) run(0);
}

void TimeImported(benchmark::State& state, int threads) {
  const host::Presets presets;
  const host::ImportedFilter filter(presets, threads);
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  for (auto _ : state) filter.Despeckled(src, threads);
}

void TimePlugin(benchmark::State& state) {
  const host::PluginFilter filter;
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  for (auto _ : state) filter.Despeckled(src);
}

constexpr double kWaveletBudget = 8;
constexpr double kSpeedUpOfFourStrips = 2.5;

const Row kWavelet("despeckle: wavelet, one thread", kWaveletBudget,
                   [](auto& state) { TimeWavelet(state, 1); });
const Row kWaveletStrips("despeckle: wavelet, four strips", kWaveletBudget / kSpeedUpOfFourStrips,
                         [](auto& state) { TimeWavelet(state, 4); });
const Row kImported("despeckle: imported, one thread", 0,
                    [](auto& state) { TimeImported(state, 1); });
const Row kImportedStrips("despeckle: imported, four strips", 0,
                          [](auto& state) { TimeImported(state, 4); });
const Row kPlugin("despeckle: plug-in", 0, TimePlugin);

}  // namespace
}  // namespace qef::bench
