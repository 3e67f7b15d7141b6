/*
 * Supplies the echo boost presets, from built-in tables by probe and level and from the resource.
 * DefaultEchoBoostPresets gives the starting set; ReadEchoBoostPresets then works on a copy of the
 * previous set, reading the switches, the common values and last the values that depend on the
 * level. Whatever it does not read carries over from the previous level.
 */
#include "tissue/echoboost/presets.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/presetreader.h"
#include "kcl/log.h"

namespace qef {
namespace {

using ByLevel = std::array<double, 3>;  // levels 1 to 3

struct Probe {
  std::string_view name;
  double tissueRate;
  double noiseRate;
  int blockWidth;
  ByLevel uhssFactor;
  ByLevel highBound;
};

constexpr std::array kProbes{Probe{"Sector", 0.2, 0.17, 10, {1.5, 1.0, 0.7}, {230, 220, 210}},
                             Probe{"Convex", 0.4, 0.15, 10, {2.0, 1.0, 0.8}, {240, 240, 230}},
                             Probe{"Linear", 0.4, 0.15, 3, {0.6, 0.9, 0.6}, {230, 230, 210}}};
// Must stay a reference to the table's entry: the readers below recognise the sector probe by
// comparing addresses, so a copy would never match.
constexpr const Probe& kSector = kProbes[0];
constexpr ByLevel kSectorUbeFactor{1.0, 1.5, 1.5};

const Probe* FindProbe(std::string_view name) {
  const auto* probe = std::ranges::find(kProbes, name, &Probe::name);
  return probe == kProbes.end() ? nullptr : probe;
}

// A switch counts as on only at exactly 1. Unless eb_on is 1 as well, the rules' own keys are not
// even read and each rule is off.
void ReadSwitches(const PresetReader& reader, const Probe& probe, EchoBoostPresets& presets) {
  const int filterOn = reader.Value("eb_on", 0);
  LogInfo(("EchoBoost " + std::string(probe.name)).c_str(), " eb_on =  %d", filterOn);
  const auto isOn = [&](const char* key, int builtIn) {
    return filterOn == 1 && reader.Value(key, builtIn) == 1;
  };
  presets.uhss.on = isOn("uhss", 1);
  presets.uler.on = isOn("uler", 0);
  presets.ube.on = isOn("ube", 0);
  presets.tissue.on = isOn("tissue", 0);
  presets.cavity.on = isOn("cavity", 1);
}

// The fallbacks are the built-in values, not those already in `presets`, so a level does not
// inherit these from the one before.
void ReadValues(const PresetReader& reader, const Probe& probe, EchoBoostPresets& presets) {
  const EchoBoostPresets builtIn;
  presets.calTissueRate = reader.FiniteValue("calTissueRate", probe.tissueRate);
  presets.calNoiseRate = reader.FiniteValue("calNoiseRate", probe.noiseRate);
  presets.calDeltaI = reader.FiniteValue("calDeltaI", builtIn.calDeltaI);
  presets.block.height = reader.Value("blockHeight", builtIn.block.height);
  presets.block.width = reader.Value("blockWidth", probe.blockWidth);
  presets.tissue.factor = reader.FiniteValue("tissuefactor", 1.0);
  presets.cavity.factor = reader.FiniteValue("cavityfactor", 1.0);
  presets.uler.factor = reader.FiniteValue("ulerfactor", 1.0);
  // The sector's fallback for this key depends on the level, so ReadLevelValues reads it instead.
  if (&probe != &kSector) presets.ube.factor = reader.FiniteValue("ubefactor", 1.0);
  // No step uses it; it is read so that a value that cannot be read, or is not finite, is reported
  // like any other.
  reader.FiniteValue("changeDB", 40.0);
  presets.defultLB = reader.FiniteValue("defultLB", builtIn.defultLB);
  presets.TgtTisIntensity = reader.FiniteValue("TgtTisIntensity", builtIn.TgtTisIntensity);
  presets.TgtNsIntensity = reader.FiniteValue("TgtNsIntensity", builtIn.TgtNsIntensity);
}

// `index` is the level less one and must be 0 to 2. Convex at level 3, for example, falls back to
// 0.8 for uhssfactor and 230 for defultUB.
void ReadLevelValues(const PresetReader& reader, const Probe& probe, int index,
                     EchoBoostPresets& presets) {
  presets.uhss.factor = reader.FiniteValue("uhssfactor", probe.uhssFactor[index]);
  if (&probe == &kSector)
    presets.ube.factor = reader.FiniteValue("ubefactor", kSectorUbeFactor[index]);
  presets.defultUB = reader.FiniteValue("defultUB", probe.highBound[index]);
}

}  // namespace

// Takes the entries of level 1, whatever level is read later. For a sector that is a block width
// of 10, a uhss factor of 1.5 and a high bound of 230.
EchoBoostPresets DefaultEchoBoostPresets(std::string_view probeName) {
  const Probe* known = FindProbe(probeName);
  const Probe& probe = known != nullptr ? *known : kSector;
  EchoBoostPresets presets;
  presets.block.width = probe.blockWidth;
  presets.uhss.factor = probe.uhssFactor[0];
  presets.defultUB = probe.highBound[0];
  return presets;
}

EchoBoostPresets ReadEchoBoostPresets(const TovrandResReference& source, std::string_view probeName,
                                      int level, const EchoBoostPresets& before) {
  const Probe* probe = FindProbe(probeName);
  if (probe == nullptr) return before;
  const PresetReader reader(source, "EchoBoostFilter",
                            "EchoBoostFilter:" + std::string(probeName) + std::to_string(level));
  EchoBoostPresets presets = before;
  ReadSwitches(reader, *probe, presets);
  ReadValues(reader, *probe, presets);
  // At other levels the uhss factor, the high bound and a sector's ube factor stay as they were,
  // so they depend on which level was read before.
  if (level >= 1 && level <= 3) ReadLevelValues(reader, *probe, level - 1, presets);
  return presets;
}

}  // namespace qef
