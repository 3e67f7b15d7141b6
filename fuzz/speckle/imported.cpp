/*
 * Filters greyscale frames with one KSpeckleNcd filter while its presets, geometry and zoom change
 * between frames. The presets outlive the filter, which was created with their address, and they
 * are changed again before each frame.
 */
#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void FilterFrame(Input& input, QEF_KSpeckleNcd* filter) {
  const int width = input.Extent(32);
  const int height = input.Extent(16);
  auto src = input.Greys(width, height);
  auto dst = src;
  QEF_KspeckleNcd_doFilterFrame(filter, input.RarelyNull(src.data()),
                                input.RarelyNull(input.Flag() ? src.data() : dst.data()), width,
                                height, input.HostileInt(1, 4), input.HostileInt(0, 8),
                                input.Flag(), input.RarelyNull("Liver"), input.HostileInt(0, 2));
}

void Imported(Input& input) {
  host::Presets presets;
  const auto filter = host::Own(
      QEF_KSpeckleNcd_CreateFilter(input.HostileInt(1, 4), input.RarelyNull<Tovrand>(presets)),
      QEF_KSpeckleNcd_Delete);
  // Drawn again for each call, so a null handle in one call does not carry over to the next.
  const auto handle = [&] { return input.RarelyNull(filter.get()); };
  const auto length = [&] { return static_cast<float>(input.HostileReal(0, 2)); };
  while (input.AnotherCall()) {
    input.SetPresets(
        presets, input.OneOf({"KspeckleSRIParam", "KspeckleSRIParam:Liver"}),
        {{"Iterations", 0, 4}, {"EdgeThreshold", 0, 2}, {"Texture", 0, 1}, {"Sharpness", 0, 4}});
    if (input.Flag()) {
      QEF_KSpeckleNcd_SetGeometry(handle(), input.Flag(), length(), length(), length(), length());
    }
    if (input.Flag()) QEF_KSpeckleNcd_SetZoom(handle(), input.Flag(), input.Flag());
    FilterFrame(input, handle());
  }
}

const Driver kDriver("imported", Imported);

}  // namespace
}  // namespace qef::fuzz
