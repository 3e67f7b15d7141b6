#include <new>

#include "kcl/hostside.h"
#include "kcl/log.h"
#include "os/drived.h"
#include "os/system.h"
#include "qef_host.h"
#include "tovrand/presetstore.h"

namespace {

// Storing a string can run out of memory, and no exception may reach a host written in C.
template <typename Body>
void Storing(const char* what, Body body) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    LogError("Platform", "no memory to store %s", what);
  }
}

void Store(kcl::ValueStore& store, const char* section, const char* key, const char* value) {
  if (section == nullptr || key == nullptr) return;
  Storing(key, [&] { store.Set(section, key, value); });
}

}  // namespace

Tovrand* qef_host_presets_create() { return new (std::nothrow) PresetStore; }

void qef_host_presets_set(Tovrand* presets, const char* section, const char* key,
                          const char* value) {
  if (presets != nullptr) Store(static_cast<PresetStore*>(presets)->values, section, key, value);
}

void qef_host_presets_release(Tovrand* presets) { delete static_cast<PresetStore*>(presets); }

void qef_host_set_setting(const char* section, const char* key, const char* value) {
  Store(kcl::Settings(), section, key, value);
}

void qef_host_set_log_sink(kcl::LogSink sink, void* user) { kcl::SetLogSink(sink, user); }

void qef_host_set_drive_d(const char* directory) {
  Storing("drive D:", [&] { os::SetDriveD(directory != nullptr ? directory : ""); });
}

void qef_host_task_free(void* block) { os::TaskFree(block); }
