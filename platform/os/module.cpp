#include "os/module.h"

#include <dlfcn.h>

#include <filesystem>

namespace os {
namespace {

// Modules come from beside this library and nowhere else, so that a search path cannot slip in
// another one.
void* OpenBesideLibrary(const std::string& name) {
  Dl_info library{};
  if (dladdr(reinterpret_cast<void*>(&OpenBesideLibrary), &library) == 0) return nullptr;
  const auto file = std::filesystem::path(name).filename().replace_extension(".so");
  const auto path = std::filesystem::absolute(library.dli_fname).replace_filename(file);
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

}  // namespace

Module::Module(const std::string& name) : m_handle(OpenBesideLibrary(name), dlclose) {}

void* Module::FindSymbol(const char* name) const {
  return IsLoaded() ? dlsym(m_handle.get(), name) : nullptr;
}

}  // namespace os
