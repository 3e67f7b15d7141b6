/*
 * Takes the KSpeckle2 plug-in through its life: a manager, an instance, frames with changing
 * presets and geometry, and the release. Settings last from one frame to the next, since the
 * instance is kept.
 */
#include <cstdlib>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void FilterFrame(Input& input, FilterInstance* instance) {
  const int width = input.Extent(40);
  const int height = input.Extent(40);
  auto src = input.Greys(width, height);
  auto dst = src;
  QEF_KSpeckle2_filter(instance, input.RarelyNull(src.data()),
                       input.RarelyNull(input.Flag() ? src.data() : dst.data()), width, height);
}

void Plugin(Input& input) {
  FilterInstanceManager* manager = nullptr;
  // A null out-pointer must also give 0 here, or the run ends. The manager then stays null, and
  // the creation below has to cope with that.
  if (QEF_KSpeckle2_CreateFilterInstanceManager(input.RarelyNull(&manager)) != 0) {
    std::abort();  // without the plug-in, nothing below would be tried
  }
  FilterInstance* instance = nullptr;
  QEF_KSpeckle2_CreateFilterInstance(input.RarelyNull(manager), &instance);
  const auto length = [&] { return static_cast<float>(input.HostileReal(0, 100)); };
  while (input.AnotherCall()) {
    // Chosen once per round, so the setters and the frame all get the instance or all get null.
    FilterInstance* used = input.RarelyNull(instance);
    if (input.Flag()) QEF_KSpeckle2_setPreset(used, input.HostileInt(0, 2));
    if (input.Flag()) QEF_KSpeckle2_setParallelGeometry(used, length(), length());
    if (input.Flag()) QEF_KSpeckle2_setSectorGeometry(used, length(), length(), length());
    FilterFrame(input, used);
  }
  if (input.Flag()) QEF_KSpeckle2_ReleaseFilterInstance(input.RarelyNull(manager), instance);
  QEF_KSpeckle2_ReleaseFilterInstance(manager, instance);
}

const Driver kDriver("plugin", Plugin);

}  // namespace
}  // namespace qef::fuzz
