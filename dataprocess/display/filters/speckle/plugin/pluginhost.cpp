/*
 * Loads a plug-in module once and obtains its filter manager through entry points looked up by
 * name. The list of interfaces is checked before the manager is requested, so a module of another
 * kind is turned away early.
 */
#include "speckle/plugin/pluginhost.h"

#include <sstream>
#include <stdexcept>
#include <utility>

#include "kcl/log.h"

namespace qef {
namespace {

template <typename Function>
auto Call(const os::Module& plugin, const char* name) {
  Function* entryPoint = plugin.Find<Function>(name);
  if (entryPoint == nullptr) throw std::runtime_error("unable to get function address");
  return entryPoint();
}

}  // namespace

std::int32_t FilterPluginHost::LoadFilterPlugin(FilterInstanceManager** manager) {
  const os::Module& plugin = LoadOnce();
  const char* interfaces =
      Call<decltype(tomtec_plugin_interfaces)>(plugin, "tomtec_plugin_interfaces");
  // Null is tested first, because a std::string must not be built from it.
  if (interfaces == nullptr || !HasPluginInterface(interfaces, FilterPluginInterfaceId)) {
    LogError("Cat_10", "TomTecKSpeckel Load Failed!");
    return kUnavailable;
  }
  Call<decltype(tomtec_plugin_version)>(plugin, "tomtec_plugin_version");
  FilterInstanceManager* offered =
      Call<decltype(tomtec_plugin_instance)>(plugin, "tomtec_plugin_instance");
  if (manager != nullptr) *manager = offered;
  return kLoaded;
}

// The lock keeps two first callers from both loading. The reference may outlive it, since a stored
// module is never replaced; a failed load stores nothing.
const os::Module& FilterPluginHost::LoadOnce() {
  const CMutexAuto lock(m_mutex);
  if (m_module) return *m_module;
  os::Module plugin(m_moduleName);
  if (!plugin.IsLoaded()) throw std::runtime_error("failed to load library");
  return m_module.emplace(std::move(plugin));
}

// Compares whole words, so an id that is only part of a longer word does not match.
bool HasPluginInterface(const std::string& interfaces, const std::string& id) {
  std::istringstream words(interfaces);
  for (std::string word; words >> word;) {
    if (word == id) return true;
  }
  return false;
}

}  // namespace qef
