#pragma once

#include <memory>
#include <string>

#include "platformapi.h"

namespace os {

// A module loaded at run time; it stays loaded for as long as this object lives.
class PLATFORM_API Module {
 public:
  // Loads "Name.dll", which on this system is the file Name.so in the directory of the libraries.
  explicit Module(const std::string& name);

  bool IsLoaded() const { return m_handle != nullptr; }

  // The exported function of that name, or null.
  template <typename Function>
  Function* Find(const char* name) const {
    return reinterpret_cast<Function*>(FindSymbol(name));
  }

 private:
  void* FindSymbol(const char* name) const;

  std::unique_ptr<void, int (*)(void*)> m_handle;
};

}  // namespace os
