/*
 * Runs a procedure on a named thread and lets holders of its handle wait for the end. The thread's
 * result arrives through a shared future, which gives ThreadWaitFor the timeout that join lacks.
 */
#include "kcl/thread.h"

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "os/system.h"

struct ThreadInfo::Thread {
  // Destroying a joinable std::thread ends the process, so a thread that was not joined is
  // detached and runs on.
  ~Thread() {
    if (thread.joinable()) thread.detach();
  }

  std::thread thread;
  std::shared_future<unsigned> result;
  std::once_flag joined;
};

ThreadInfo StartThread(const char* name, unsigned (*procedure)(void*), void* argument,
                       bool closeHandle) {
  // The name is copied because the thread may outlive the caller's string; argument stays a bare
  // pointer and must remain valid while the procedure uses it.
  std::packaged_task<unsigned()> task([threadName = std::string(name), procedure, argument] {
    os::SetThreadName(threadName);
    return procedure(argument);
  });
  auto handle = std::make_shared<ThreadInfo::Thread>();
  handle->result = task.get_future();
  handle->thread = std::thread(std::move(task));
  // Without a handle the thread is detached here, and ThreadWaitFor on the empty result returns
  // true at once.
  return closeHandle ? ThreadInfo{} : ThreadInfo{handle};
}

bool ThreadWaitFor(const ThreadInfo& info, unsigned milliseconds) {
  if (!info.handle) return true;
  ThreadInfo::Thread& started = *info.handle;
  if (milliseconds != kWaitForever && started.result.wait_for(std::chrono::milliseconds(
                                          milliseconds)) != std::future_status::ready) {
    return false;
  }
  // A thread can be joined only once, so further waiters block here until the first has joined.
  std::call_once(started.joined, [&] { started.thread.join(); });
  return true;
}
