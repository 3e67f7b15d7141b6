#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "filterplugin/filterplugin.h"
#include "kcl/mutex.h"
#include "os/module.h"

namespace qef {

// Loads a filter plug-in on first use and keeps it for its own life. Any thread may call it.
class FilterPluginHost {
 public:
  static constexpr std::int32_t kLoaded = 0;
  static constexpr std::int32_t kUnavailable = -2;

  explicit FilterPluginHost(const char* moduleName) noexcept : m_moduleName(moduleName) {}

  // Stores the plug-in's manager unless `manager` is null. Logs and returns kUnavailable for a
  // plug-in of another interface. Throws std::runtime_error if an entry point is missing, or the
  // module is; the next call then looks for it again.
  std::int32_t LoadFilterPlugin(FilterInstanceManager** manager);

 private:
  const os::Module& LoadOnce();

  const char* m_moduleName;
  CMutex m_mutex;
  std::optional<os::Module> m_module;
};

// Whether `id` is one of the words of `interfaces`.
bool HasPluginInterface(const std::string& interfaces, const std::string& id);

}  // namespace qef
