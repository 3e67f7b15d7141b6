/*
 * Times the dehazing filter with two settings of its Wiener mask and an otherwise equal set-up, so
 * that the rows differ by the cost of the mask.
 */
#include "benchmarks/harness.h"
#include "phantoms/bmode.h"
#include "phantoms/host.h"
#include "qef_filters.h"

namespace qef::bench {
namespace {

void TimeDehaze(benchmark::State& state, const char* wienerMask) {
  const host::Presets presets("deHazeFilter", {{"retinex_ker", "7,5"}, {"wiener_ker", wienerMask}});
  const auto filter = host::Own(QEF_deHazeFilter_Create(presets), QEF_deHazeFilter_Delete);
  const cv::Mat1b src = phantom::MakeBModeScene().image;
  cv::Mat1b dst(src.size());
  const auto dehaze = [&] {
    QEF_deHazeFilter_filter(filter.get(), src.data, dst.data, src.cols, src.rows, 1);
  };
  dehaze();  // the first frame makes the buffers
  for (auto _ : state) dehaze();
}

// The baseline: its mask is "0,0", against "5,5" in the next row.
const Row kRetinex("dehaze: 7 x 5 kernel", 3, [](auto& state) { TimeDehaze(state, "0,0"); });
const Row kWiener("dehaze: 7 x 5 kernel, 5 x 5 Wiener mask", 8,
                  [](auto& state) { TimeDehaze(state, "5,5"); });

}  // namespace
}  // namespace qef::bench
