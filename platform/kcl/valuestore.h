#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace kcl {

// Text values by section and key, behind the settings and the presets alike. Safe on any thread.
class ValueStore {
 public:
  // A null value removes the key.
  void Set(const std::string& section, const std::string& key, const char* value);

  // The value as int, double, bool, std::string, or a vector of int, float or double. Nothing when
  // the key is missing, or when its text is not of that type, which is logged.
  template <typename T>
  std::optional<T> Get(const std::string& section, const std::string& key) const;

 private:
  std::optional<std::string> Text(const std::string& section, const std::string& key) const;

  mutable std::mutex m_mutex;
  std::map<std::pair<std::string, std::string>, std::string> m_values;
};

}  // namespace kcl
