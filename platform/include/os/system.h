// Small services of the operating system.
#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "platformapi.h"

namespace os {

// Gives the calling thread, and no other, the lowest priority (nice 19).
PLATFORM_API void SetIdleThreadPriority() noexcept;

// Names the calling thread for debuggers and profilers.
PLATFORM_API void SetThreadName(std::string_view name) noexcept;

// The task allocator, for blocks that the host frees. Null only without memory, even for 0 bytes.
PLATFORM_API void* TaskAlloc(std::size_t bytes) noexcept;
PLATFORM_API void TaskFree(void* block) noexcept;

// Where a path on drive D: ("d:/name" or "D:\name") lies on this system. Others stay as they are.
PLATFORM_API std::filesystem::path NativePath(std::string_view path);

PLATFORM_API std::tm LocalTime() noexcept;

}  // namespace os
