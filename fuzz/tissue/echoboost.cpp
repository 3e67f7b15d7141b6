/*
 * Fuzzes the echo boost filter: creates it for a level, a probe name and a set of presets, then
 * filters frames of varying size while the level changes now and then. The presets and the probe
 * name are declared before the filter and so outlive it.
 */
#include <string>

#include "fuzz/harness.h"
#include "qef_filters.h"

namespace qef::fuzz {
namespace {

void EchoBoost(Input& input) {
  const std::string probe = input.OneOf({"Sector", "Convex", "Linear", "sector"});
  // Starts with the filter switched on; the loop below may overwrite this with another value.
  host::Presets presets("EchoBoostFilter", {{"eb_on", "1"}});
  // Fills the plain section and one qualified by the probe, such as "EchoBoostFilter:Sector2". The
  // suffix is fixed, whereas the level is drawn separately, so the two need not match.
  for (const std::string& qualifier : {std::string(), ":" + probe + "2"}) {
    input.SetPresets(presets, "EchoBoostFilter" + qualifier,
                     {{"blockHeight", 1, 12},
                      {"blockWidth", 1, 12},
                      {"eb_on", 0, 2},
                      {"uhss", 0, 2},
                      {"uler", 0, 2},
                      {"ube", 0, 2},
                      {"tissue", 0, 2},
                      {"cavity", 0, 2},
                      {"calTissueRate", 0, 1},
                      {"calNoiseRate", 0, 1},
                      {"calDeltaI", 0, 10},
                      {"tissuefactor", -1, 3},
                      {"cavityfactor", -1, 3},
                      {"ulerfactor", -1, 3},
                      {"ubefactor", -1, 3},
                      {"uhssfactor", -1, 3},
                      {"defultLB", 0, 255},
                      {"defultUB", 0, 255},
                      {"TgtTisIntensity", 0, 255},
                      {"TgtNsIntensity", 0, 255}});
  }
  const int level = input.HostileInt(0, 4);
  Tovrand* source = input.RarelyNull<Tovrand>(presets);
  const auto filter =
      host::Own(QEF_EchoBoost_CreateFilter(level, source, input.RarelyNull(probe.c_str())),
                QEF_EchoBoost_Delete);
  while (input.AnotherCall()) {
    if (input.Flag()) QEF_EchoBoost_UpdateLevel(filter.get(), input.HostileInt(0, 4));
    const int width = input.Extent(64);
    const int height = input.Extent(64);
    auto src = input.Greys(width, height);
    // Gives the output the same size as the source, for the calls that do not run in place.
    auto dst = src;
    // Height comes before width in this call. Swapping them would go unnoticed by the compiler, as
    // both are integers, but would describe rows that the buffers do not have.
    QEF_EchoBoost_doFilterFrame(filter.get(), input.RarelyNull(src.data()),
                                input.RarelyNull(input.Flag() ? src.data() : dst.data()), height,
                                width, input.HostileReal(0, 255), input.HostileReal(0, 255));
  }
}

const Driver kDriver("echoboost", EchoBoost);

}  // namespace
}  // namespace qef::fuzz
