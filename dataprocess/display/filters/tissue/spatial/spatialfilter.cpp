/*
 * Holds what the spatial filters have in common: creating them by name, reading their presets,
 * choosing a level's value and checking frames. Creation picks the class, loads the parameters and
 * only then selects level 0. The preset readers look in a section named after the filter and in a
 * second one with the preset's name appended. The frame helpers give the filters matrices over the
 * caller's own pixels, cut to the input's size.
 */
#include "tissue/spatial/spatialfilter.h"

#include "common/checks.h"
#include "common/frames.h"
#include "kcl/log.h"
#include "tissue/spatial/blackholes.h"
#include "tissue/spatial/lateralfilter.h"

namespace qef {
namespace {

// Names must match exactly, including case.
std::unique_ptr<SpatialFilterAlgorithm> NewFilter(const std::string& type, const Tovrand* source) {
  if (type == "LateralSmooth") return std::make_unique<LateralFilter>(source);
  if (type == "BlackPointReduction") return std::make_unique<BlackHoleCancel>(source);
  if (type == "BlackHoleFilling") return std::make_unique<BlackHoleFill>(source);
  return nullptr;
}

}  // namespace

SpatialFilterAlgorithm::SpatialFilterAlgorithm(const Tovrand* source)
    : m_source(NotNull("source", source)) {}

PresetReader SpatialFilterAlgorithm::Reader(const std::string& section,
                                            const std::string& preset) const {
  // Section "SuppressHighEcho" with preset "A" is overridden by "SuppressHighEchoA". Without a
  // preset both names would be the same, so only the general section is given.
  return preset.empty() ? PresetReader(m_source, section)
                        : PresetReader(m_source, section, section + preset);
}

std::vector<int> SpatialFilterAlgorithm::ReadLevels(const std::string& section,
                                                    const std::string& preset,
                                                    const std::string& key,
                                                    const std::vector<int>& builtIn) const {
  std::vector<int> levels;
  // The preset's list replaces the general one as a whole; the two are never merged by level.
  if (!preset.empty() && m_source.GetParameter(section + preset, key, levels, {})) return levels;
  m_source.GetParameter(section, key, levels, builtIn);
  return levels;
}

double ReadWholeThenReal(const PresetReader& reader, Pass pass, const std::string& key, int builtIn,
                         double general) {
  // The type of the default selects the read: an int for the general section, a double for the
  // qualified one.
  return pass == Pass::kGeneral ? reader.General(key, builtIn) : reader.Qualified(key, general);
}

std::unique_ptr<SpatialFilterAlgorithm> CreateSpatialFilter(const std::string& type,
                                                            const Tovrand* source,
                                                            const std::string& preset) {
  std::unique_ptr<SpatialFilterAlgorithm> filter = NewFilter(type, source);
  if (!filter) {
    LogError("Cat_10", "No matched sf type :%s", type.c_str());
    return nullptr;
  }
  filter->LoadParameters(preset);
  // Must follow LoadParameters, since the level picks from the lists that were loaded there.
  filter->UpdateLevel(0);
  return filter;
}

int SelectLevel(const std::vector<int>& list, int level, int& value) {
  if (list.empty()) return 0;
  const int last = static_cast<int>(list.size()) - 1;
  // With the list {6, 8}, level 0 gives 6, while levels 5 and -1 both give 8 and return 1.
  const int taken = level < 0 || level > last ? last : level;
  value = list[taken];
  return taken;
}

FramePair CheckedFrames(const ImageFrame& in, const ImageFrame& out) {
  AtLeast("out.width", out.width, in.width);
  AtLeast("out.height", out.height, in.height);
  // The output may be larger than the input. Its matrix covers only the input's size but steps by
  // its own stride, so the pixels beyond are left alone.
  return {Grey("in", in), Strided("out", out.pixels, in.width, in.height, out.stride)};
}

void CopyWithinOutput(const ImageFrame& in, const ImageFrame& out) {
  CopyFrame(NarrowedTo(in, out), out);
}

bool HavePixels(const char* category, const ImageFrame& in, const ImageFrame& out) {
  if (in.pixels != nullptr && out.pixels != nullptr) return true;
  // If both are missing, only the input is named.
  LogError(category, "Null pointer of the %s frame", in.pixels == nullptr ? "input" : "output");
  return false;
}

}  // namespace qef
