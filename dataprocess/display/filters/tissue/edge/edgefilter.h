// What the edge filters share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/checks.h"
#include "tovrand/tovrand.h"

namespace qef {

// The last two run crosswise to the classes' names; stored presets rely on that.
inline constexpr char kFilterEdgeEnhanceType[] = "RFilterEdgeEnhance";
inline constexpr char kContrastEnhanceType[] = "RBlockEdgeEnhance";
inline constexpr char kBlockEdgeEnhanceType[] = "RContrastEnhance";

// A preset with a value for each level.
template <typename T>
struct ByLevel {
  T current{};
  std::vector<T> values{};

  // Keeps the current value, and returns false, when the level has none.
  bool Select(int level) {
    if (std::cmp_greater_equal(level, values.size())) return false;
    current = values[level];
    return true;
  }
};

class CEdgeEhanceFilterBase {
 public:
  CEdgeEhanceFilterBase(std::string type, const Tovrand* source)
      : m_type(std::move(type)), m_source(source) {}
  virtual ~CEdgeEhanceFilterBase() = default;

  virtual void LoadParameters() = 0;

  // Returns whether every preset has the level. A negative one changes nothing.
  virtual bool UpdateFilterLevel(int level) = 0;

  // The host's own arguments, since each filter answers bad ones in its own way.
  virtual void FrameProcess(const std::uint8_t* src, std::uint8_t* dst, int height, int width,
                            int pitch) = 0;

  // A real entry that is not finite, at any level, is refused.
  template <typename T>
  void Read(const char* key, ByLevel<T>& preset) const {
    m_source.GetParameter(m_type, key, preset.values, {});
    if constexpr (std::is_floating_point_v<T>) FiniteEntries(key, preset.values);
  }

 protected:
  // Logs why not: null pixels, or a frame that does not hold a square of `leastSide` pixels.
  static bool CanFilter(const char* category, const void* src, const void* dst, int height,
                        int width, int leastSide);

 private:
  std::string m_type;  // and the section of the presets
  TovrandResReference m_source;
};

// The keys that the block edge enhancement and the contrast enhancement both read.
struct BlockPresets {
  ByLevel<int> BlockSize;
  ByLevel<double> MeanThresh;
  ByLevel<double> VarianceThresh;
  ByLevel<double> CorrelationThresh;
  ByLevel<int> NeighbourhoodSize;
  ByLevel<double> MaxGrayscale;
  ByLevel<double> TurnGrayscale;
  ByLevel<double> HorizontalStretch;

  void Load(const CEdgeEhanceFilterBase& filter);
  bool Select(int level);
};

// The filter that the presets name, with its presets loaded, or null.
std::unique_ptr<CEdgeEhanceFilterBase> CreateEdgeEhanceFilter(const Tovrand& source);

}  // namespace qef
