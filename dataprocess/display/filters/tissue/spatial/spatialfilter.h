// What the spatial filters share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/presetreader.h"
#include "qef/common.h"

namespace qef {

class SpatialFilterAlgorithm {
 public:
  explicit SpatialFilterAlgorithm(const Tovrand* source);
  virtual ~SpatialFilterAlgorithm() = default;

  virtual bool FilterFrame(const ImageFrame& in, const ImageFrame& out) = 0;
  virtual void UpdateLevel(int level) = 0;
  virtual void LoadParameters(const std::string& preset) = 0;

 protected:
  // Reads a section, overridden by the same name with the preset's appended.
  PresetReader Reader(const std::string& section, const std::string& preset) const;

  // A list by level from the section with the preset's name appended, or, where that holds none
  // that can be read, from the section itself.
  std::vector<int> ReadLevels(const std::string& section, const std::string& preset,
                              const std::string& key, const std::vector<int>& builtIn) const;

 private:
  TovrandResReference m_source;
};

// A filter at level 0 with its presets, or null for an unknown type.
std::unique_ptr<SpatialFilterAlgorithm> CreateSpatialFilter(const std::string& type,
                                                            const Tovrand* source,
                                                            const std::string& preset);

// A filter reads each of its single values in two passes: every one from the general section,
// with a built-in default, before any from the qualified section, which takes the general value as
// its default. The log's lines about values that cannot be read come in that order.
enum class Pass { kGeneral, kQualified };
inline constexpr Pass kPasses[] = {Pass::kGeneral, Pass::kQualified};

template <typename T>
T ReadIn(const PresetReader& reader, Pass pass, const std::string& key, const T& fallback) {
  return pass == Pass::kGeneral ? reader.General(key, fallback) : reader.Qualified(key, fallback);
}

// Stored presets keep some values whole in the general section, where they are read as int.
double ReadWholeThenReal(const PresetReader& reader, Pass pass, const std::string& key, int builtIn,
                         double general);

// Sets `value` to the list's entry for the level, or else to its last, and returns the level that
// was taken. An empty list leaves the value and gives level 0.
int SelectLevel(const std::vector<int>& list, int level, int& value);

// Both of the input's size.
struct FramePair {
  cv::Mat1b in;
  cv::Mat1b out;
};

FramePair CheckedFrames(const ImageFrame& in, const ImageFrame& out);

// Passes the input through. The filters work on 8-bit grey, so a row of `out` takes no more bytes
// than its own pixels have, however wide those of `in` are.
void CopyWithinOutput(const ImageFrame& in, const ImageFrame& out);

// Logs which frame has none.
bool HavePixels(const char* category, const ImageFrame& in, const ImageFrame& out);

}  // namespace qef
