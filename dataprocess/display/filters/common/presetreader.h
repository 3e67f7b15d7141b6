#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/checks.h"
#include "common/saturate.h"
#include "tovrand/tovrand.h"

namespace qef {

// Reads each preset in two steps: from a family's general section with a built-in default, then
// from a qualified section (a level, a probe, a preset name) with the general value as default.
class PresetReader {
 public:
  // Without a qualified section the general value stands.
  PresetReader(const TovrandResReference& source, std::string general, std::string qualified = {})
      : m_source(source), m_general(std::move(general)), m_qualified(std::move(qualified)) {}

  // The default's type decides how the key is read: int, double, bool or std::string.
  template <typename T>
  T Value(const std::string& key, const T& builtIn) const {
    return Qualified(key, General(key, builtIn));
  }

  // For a real number that must be finite: NaN and the infinities are refused, naming the key.
  // Value passes them on, for the families that give them a meaning.
  double FiniteValue(const std::string& key, double builtIn) const {
    return Finite(key, Value(key, builtIn));
  }

  // For a real number that is kept as float and must be finite; one beyond float's range becomes
  // the largest float of its sign.
  float FiniteFloat(const std::string& key, double builtIn) const {
    return SaturateToFloat(FiniteValue(key, builtIn));
  }

  // For int, float and double.
  template <typename T>
  std::vector<T> List(const std::string& key, const std::vector<T>& builtIn = {}) const {
    std::vector<T> general;
    std::vector<T> qualified;
    m_source.GetParameter(m_general, key, general, builtIn);
    if (m_qualified.empty()) return general;
    m_source.GetParameter(m_qualified, key, qualified, general);
    return qualified;
  }

  // Stored presets rely on some keys being whole numbers in the general section only.
  double WholeThenReal(const std::string& key, int builtIn) const {
    return Qualified<double>(key, General(key, builtIn));
  }

  // The single steps, for a key that is read in one section only.
  template <typename T>
  T General(const std::string& key, const T& fallback) const {
    return m_source.GetValue(m_general, key, fallback);
  }

  template <typename T>
  T Qualified(const std::string& key, const T& fallback) const {
    return m_qualified.empty() ? fallback : m_source.GetValue(m_qualified, key, fallback);
  }

 private:
  const TovrandResReference& m_source;
  std::string m_general;
  std::string m_qualified;
};

}  // namespace qef
