#pragma once

#include <memory>

#include "platformapi.h"

struct ThreadInfo {
  struct Thread;

  // Null without a thread. Dropping it closes the handle; a thread that still runs carries on.
  std::shared_ptr<Thread> handle;
};

inline constexpr unsigned kWaitForever = 0xFFFFFFFF;

// Runs `procedure(argument)` on a new thread; with `closeHandle` the caller gets no handle to wait
// on. Throws std::system_error when the system has no thread to give.
PLATFORM_API ThreadInfo StartThread(const char* name, unsigned (*procedure)(void*), void* argument,
                                    bool closeHandle);

// Returns whether the thread has ended within the time, which it has when there is none.
PLATFORM_API bool ThreadWaitFor(const ThreadInfo& info, unsigned milliseconds);
