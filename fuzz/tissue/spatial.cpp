/*
 * Fuzzes the spatial filters: presets are written for one type, a filter is created from them, and
 * then frames go either through it or through two hole filters that take no filter object. The
 * presets have to be filled before the creation and are declared earlier, so they outlive the
 * filter.
 */
#include <string>

#include "fuzz/harness.h"
#include "fuzz/tissue/hostframe.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void SetSpatialPresets(Input& input, const std::string& type, const std::string& preset,
                       host::Presets& presets) {
  // The preset name is appended without a separator, as in "SpatialFilter:LateralSmoothLiver".
  const std::string section = "SpatialFilter:" + type + preset;
  if (type == "LateralSmooth") {
    input.SetPresets(presets, section,
                     {{"SmoothWeight", 0, 20, 9},
                      {"depthCorr", 0, 2},
                      {"depthCorr_Order", -2, 8},
                      {"depthCorr_Offest", -1, 2},
                      {"depthCorr_inflection", 0, 1},
                      {"depthCorr_alpha", -1, 2},
                      {"focusCorr", 0, 2},
                      {"focusCorr_Order", -2, 8},
                      {"focusCorr_Offest", -1, 2},
                      {"focusCorr_inflection", 0, 1},
                      {"focusCorr_alpha", -1, 2}});
    input.SetPresets(presets, "SuppressHighEcho" + preset,
                     {{"SuppressHighEchoOn", 0, 4},
                      {"SuppressHighEchoThreshold", 0, 255},
                      {"SuppressHighEchoSigma", -1, 2},
                      {"SuppressHighEchoMinSize", 0, 60}});
  } else if (type == "BlackPointReduction") {
    input.SetPresets(presets, section,
                     {{"SmoothWeight", 0, 20, 3},
                      {"ReductionWeight", -5, 20, 3},
                      {"ReductionThreshold", 0, 255, 3}});
  } else {
    // Serves "BlackHoleFilling" and also the type "%s", which has no presets of its own.
    input.SetPresets(presets, section,
                     {{"BlackHoleFillingThreshold", 0, 255},
                      {"BlackHoleFilterOrder", -2, 8},
                      {"BlackHoleFillingDiffThreshold", 0, 255},
                      {"BlackHoleFillingMixAlpha", -1, 2}});
    presets.Set(section, "BlackHoleFillingisRect", input.OneOf({"true", "false"}));
    presets.Set(section, "BlackHoleFillingisBlock", input.OneOf({"true", "false"}));
  }
}

void Spatial(Input& input) {
  const std::string type =
      input.OneOf({"LateralSmooth", "BlackPointReduction", "BlackHoleFilling", "%s"});
  host::Presets presets;
  // Both sections are filled because the preset name that the filter is created with is drawn only
  // afterwards.
  for (const char* preset : {"", "Liver"}) SetSpatialPresets(input, type, preset, presets);
  const auto filter = host::Own(
      QEF_SpatialFilter_Create(input.RarelyNull(type.c_str()), input.RarelyNull<Tovrand>(presets),
                               input.RarelyNull(input.OneOf({"", "Liver"}))),
      QEF_SpatialFilter_Release);
  while (input.AnotherCall()) {
    if (input.Flag()) QEF_SpatialFilter_UpdateLevel(filter.get(), input.HostileInt(0, 9));
    const cv::Size size{input.Extent(48), input.Extent(48)};
    // Each has just the room that the header asks for: stride x height bytes for an input whose
    // high echoes are suppressed, else stride x (height - 1) + width x bytesPerPixel.
    const int inBytes = PixelBytes(input);
    const int outBytes = PixelBytes(input);
    // For lateral smoothing the gap after the last row belongs to the buffer: width 10, stride 13
    // and height 4 give 52 bytes at one byte a pixel, against 49 for the other types.
    const HostFrame in(input, size, inBytes, inBytes, type == "LateralSmooth");
    // The output has its own pixel size and stride, so the two frames may disagree in both.
    const HostFrame out(input, size, outBytes, outBytes);
    switch (input.Int(0, 3)) {
      case 0:
        QEF_SpatialFilter_BlackHoleFilling(in.Record(), out.Record(), input.Flag(), input.Flag(),
                                           input.HostileReal(0, 255));
        break;
      case 1:
        // Of the three calls, only this one is also tried with the input as its own output.
        QEF_SpatialFilter_Gn0HolesFilter(in.Record(), (input.Flag() ? in : out).Record());
        break;
      // Two of the four values end here, so the filter object is used more often than either of
      // the other calls.
      default:
        QEF_SpatialFilter_FilterFrame(filter.get(), in.Record(), out.Record());
    }
  }
}

const Driver kDriver("spatial", Spatial);

}  // namespace
}  // namespace qef::fuzz
