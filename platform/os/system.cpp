/*
 * Wraps small system services: thread priority and names, memory, local time, and paths on a drive
 * D: that is mapped to a directory. SetDriveD and NativePath share that directory under its mutex.
 */
#include "os/system.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <string>

#include "os/drived.h"

namespace os {
namespace {

constexpr int kIdleNiceness = 19;
// Linux allows 16 bytes with the terminator and rejects a longer name outright, so names are cut
// to fit.
constexpr std::size_t kMaxThreadNameLength = 15;

struct Drive {
  std::mutex mutex;
  std::filesystem::path directory;
};

// Built on first use, so it is ready even for a call made during static initialisation.
Drive& DriveD() {
  static Drive drive;
  return drive;
}

}  // namespace

// Linux keeps a niceness per thread, addressed by the thread's id.
void SetIdleThreadPriority() noexcept { setpriority(PRIO_PROCESS, gettid(), kIdleNiceness); }

void SetThreadName(std::string_view name) noexcept {
  std::array<char, kMaxThreadNameLength + 1> terminated{};
  name.copy(terminated.data(), kMaxThreadNameLength);
  pthread_setname_np(pthread_self(), terminated.data());
}

// malloc(0) may return null, which would look like a failed allocation.
void* TaskAlloc(std::size_t bytes) noexcept { return std::malloc(std::max<std::size_t>(bytes, 1)); }

void TaskFree(void* block) noexcept { std::free(block); }

void SetDriveD(const std::filesystem::path& directory) {
  const std::lock_guard lock(DriveD().mutex);
  DriveD().directory = directory;
}

std::filesystem::path NativePath(std::string_view path) {
  // A path on another drive, or on none, is returned with its backslashes unchanged.
  if (!path.starts_with("d:") && !path.starts_with("D:")) return path;
  std::string belowRoot(path.substr(2));
  std::replace(belowRoot.begin(), belowRoot.end(), '\\', '/');
  const std::lock_guard lock(DriveD().mutex);
  // "d:\a\b.bin" has become "/a/b.bin" by now. The leading slash must go, because appending an
  // absolute path would replace the directory.
  return DriveD().directory / std::filesystem::path(belowRoot).relative_path();
}

std::tm LocalTime() noexcept {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace os
