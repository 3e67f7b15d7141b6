/*
 * Fuzzes the dehazing filter: one filter is created from random presets and then run on frames
 * whose size changes from call to call. The presets are declared first, so they are still there
 * when the filter is deleted.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void Dehaze(Input& input) {
  host::Presets presets;
  // The general section and the one for level 1 get separate draws, so their values can disagree.
  for (const char* section : {"deHazeFilter", "deHazeFilter:level_1"}) {
    input.SetPresets(presets, section,
                     {{"deHazeMode", 0, 2},
                      {"retinex_sigma", -5, 20},
                      {"retinex_ker", 0, 40, 2},
                      {"reflectlimit", -2, 2, 2},
                      {"retinex_r_weight", 0, 2},
                      {"retinex_l_weight", 0, 2},
                      {"wiener_noise", 0, 1},
                      {"wiener_ker", 0, 40, 2}});
  }
  const auto filter = host::Own(QEF_deHazeFilter_Create(input.RarelyNull<Tovrand>(presets)),
                                QEF_deHazeFilter_Delete);
  while (input.AnotherCall()) {
    const int width = input.Extent(48);
    const int height = input.Extent(48);
    auto src = input.Greys(width, height);
    // The copy gives the output the size of the source, whether or not the call runs in place.
    auto dst = src;
    QEF_deHazeFilter_filter(filter.get(), input.RarelyNull(src.data()),
                            input.RarelyNull(input.Flag() ? src.data() : dst.data()), width, height,
                            input.HostileInt(-1, 2));
  }
}

const Driver kDriver("dehaze", Dehaze);

}  // namespace
}  // namespace qef::fuzz
