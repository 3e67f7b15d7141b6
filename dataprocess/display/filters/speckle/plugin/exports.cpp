/*
 * Exports the speckle filter as plain functions that forward to objects supplied by a plug-in. A
 * caller first gets a manager, which loads the plug-in if need be, then creates an instance from
 * it, configures and runs that instance, and releases it through the manager. Each body runs
 * inside Guarded, and what the plug-in's objects return is passed on unchanged.
 */
#include <cstdint>

#include "common/checks.h"
#include "common/guard.h"
#include "qef/speckle.h"
#include "speckle/plugin/pluginhost.h"

using namespace qef;

namespace {

FilterPluginHost g_pluginHost("FilterPlugin.dll");

// The plug-in that comes with the library takes about 21 ns and 18 bytes a pixel on one core, and
// a frame one pixel wide twice as much: 4096 x 4096 pixels take about 0.35 s and 300 MB, and
// 1 x 16,777,216 0.75 s and 560 MB.
constexpr std::int64_t kMostPixels = std::int64_t{1} << 24;

// Sizes below 0 are the plug-in's to refuse.
void CheckPixels(int32_t width, int32_t height) {
  // Widened before multiplying, because 65536 x 65536 would overflow 32 bits. The limit itself is
  // allowed: 4096 x 4096 passes, 4097 x 4096 is refused.
  const std::int64_t pixels = std::int64_t{width} * height;
  if (width > 0 && height > 0 && pixels > kMostPixels) {
    Refuse("the frame of ", width, " x ", height, " has ", pixels, " pixels, which may be at most ",
           kMostPixels);
  }
}

}  // namespace

int32_t QEF_KSpeckle2_CreateFilterInstanceManager(FilterInstanceManager** manager) {
  // Guarded gets kUnavailable here, not the 0 of the other functions, since 0 is kLoaded.
  return Guarded(FilterPluginHost::kUnavailable,
                 [&] { return g_pluginHost.LoadFilterPlugin(manager); });
}

int32_t QEF_KSpeckle2_CreateFilterInstance(FilterInstanceManager* manager,
                                           FilterInstance** instance) {
  return Guarded(0, [&] {
    // The plug-in writes to a local, so it gets a valid address even if `instance` is null. The
    // caller's pointer is set whatever the result, to null if the plug-in stored nothing.
    FilterInstance* created = nullptr;
    const int32_t result = NotNull("manager", manager)->CreateFilterInstance(&created);
    if (instance != nullptr) *instance = created;
    return result;
  });
}

int32_t QEF_KSpeckle2_ReleaseFilterInstance(FilterInstanceManager* manager,
                                            FilterInstance* instance) {
  // The plug-in gets the address of this function's own copy, so the caller's pointer keeps its
  // old value and must not be used after a release.
  return Guarded(0, [&] { return NotNull("manager", manager)->ReleaseFilterInstance(&instance); });
}

int32_t QEF_KSpeckle2_setPreset(FilterInstance* instance, int32_t preset) {
  return Guarded(0, [&] { return NotNull("instance", instance)->setPreset(preset); });
}

int32_t QEF_KSpeckle2_setParallelGeometry(FilterInstance* instance, float width, float depth) {
  return Guarded(0,
                 [&] { return NotNull("instance", instance)->setParallelGeometry(width, depth); });
}

int32_t QEF_KSpeckle2_setSectorGeometry(FilterInstance* instance, float angle, float startRadius,
                                        float endRadius) {
  return Guarded(0, [&] {
    return NotNull("instance", instance)->setSectorGeometry(angle, startRadius, endRadius);
  });
}

int32_t QEF_KSpeckle2_filter(FilterInstance* instance, const uint8_t* src, uint8_t* dst,
                             int32_t width, int32_t height) {
  return Guarded(0, [&] {
    NotNull("instance", instance);
    // Must come before the call below, whose time and memory grow with the frame.
    CheckPixels(width, height);
    return instance->filter(src, dst, width, height, /*rowGap=*/0);
  });
}
