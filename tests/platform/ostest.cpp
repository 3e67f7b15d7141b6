/*
 * Checks the platform layer with real threads, files and process settings: events, thread start
 * and wait, priorities, mutex, module loading and path mapping. Events carry the hand-over between
 * threads, so plain integers can be read once the matching wait has returned. Objects shared with
 * a thread live on the test's stack, and each test waits for its threads before they go out of
 * scope.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <thread>

#include <gtest/gtest.h>

#include "kcl/log.h"
#include "kcl/mutex.h"
#include "kcl/resourcemgr.h"
#include "kcl/thread.h"
#include "os/event.h"
#include "os/module.h"
#include "os/system.h"
#include "qef_host.h"
#include "tests/support/logcapture.h"

namespace qef::test {
namespace {

using os::Event;

// Linux keeps niceness per thread, so passing a thread id reads the calling thread's value and not
// that of the whole process.
int Niceness() { return getpriority(PRIO_PROCESS, gettid()); }

TEST(Event, WaitAnyConsumesOnlyTheFirstSignalledEvent) {
  Event first;
  Event second;
  const std::array both{&first, &second};
  second.Set();
  first.Set();
  first.Set();
  // The lower index wins although second was set earlier. Setting first twice counts once: the
  // next wait already falls through to index 1.
  EXPECT_EQ(Event::WaitAny(both), 0u);
  EXPECT_EQ(Event::WaitAny(both), 1u);
}

TEST(PlatformThreads, WaitAllReturnsOnlyAfterEveryWorkerInEveryRound) {
  constexpr int kRounds = 200;
  struct Worker {
    Event start;
    Event done;
    int rounds = 0;
  };
  std::array<Worker, 2> workers;
  const auto work = [](Worker* worker) {
    for (int round = 0; round < kRounds; ++round) {
      Event::WaitAny(std::array{&worker->start});
      ++worker->rounds;
      worker->done.Set();
    }
  };
  // Declared after workers, so both threads are joined before the events they use are destroyed.
  const std::jthread first(work, &workers[0]);
  const std::jthread second(work, &workers[1]);
  for (int round = 1; round <= kRounds; ++round) {
    for (Worker& worker : workers) worker.start.Set();
    // The wait has to use up both done signals. If one stayed set, the next round would pass at
    // once and could read a count that is one too low.
    Event::WaitAll(std::array{&workers[0].done, &workers[1].done});
    for (const Worker& worker : workers) EXPECT_EQ(worker.rounds, round);
  }
}

TEST(PlatformThreads, AThreadIsAwaitedAndLowersOnlyItsOwnPriority) {
  struct Shared {
    Event quit;
    int niceness = 0;
  } shared;
  const auto procedure = [](void* argument) {
    auto& state = *static_cast<Shared*>(argument);
    os::SetIdleThreadPriority();
    state.niceness = Niceness();
    Event::WaitAny(std::array{&state.quit});
    return 0u;
  };
  const int before = Niceness();
  const ThreadInfo thread =
      StartThread("a name longer than the system's", procedure, &shared, false);
  // The thread is blocked on quit, so this wait can only time out.
  EXPECT_FALSE(ThreadWaitFor(thread, 5));
  shared.quit.Set();
  EXPECT_TRUE(ThreadWaitFor(thread, kWaitForever));
  // A finished thread can be waited for again, even with no time allowed.
  EXPECT_TRUE(ThreadWaitFor(thread, 0));
  // 19 is the weakest priority on Linux. The read is ordered after the thread's write by the waits
  // above.
  EXPECT_EQ(shared.niceness, 19);
  EXPECT_EQ(Niceness(), before);
}

TEST(PlatformThreads, SettingsLogAndMutexServeSeveralThreads) {
  LogCapture log;
  CMutex mutex;
  int turns = 0;
  const auto use = [&] {
    for (int i = 0; i < 100; ++i) {
      // Even turns set the key and odd ones remove it, while the other thread does the same. The
      // value logged next may thus be 0 or 1, and only the number of lines is checked.
      qef_host_set_setting("s", "k", i % 2 == 0 ? "1" : nullptr);
      LogInfo("c", "%d", ResourceMgr::GetValue("s", "k", 0));
      CMutexAuto lock(mutex);
      ++turns;
      // After an early release the destructor must leave the mutex alone; on odd turns it does the
      // unlocking.
      if (i % 2 == 0) lock.Release();
    }
  };
  std::thread other(use);
  use();
  other.join();
  EXPECT_EQ(turns, 200);
  EXPECT_EQ(log.TakeInfos().size(), 200u);
}

TEST(Module, LoadsFromBesideTheLibrary) {
  const os::Module loaded("TestModule.dll");
  ASSERT_TRUE(loaded.IsLoaded());
  EXPECT_EQ(loaded.Find<int()>("Answer")(), 42);
  EXPECT_EQ(loaded.Find<int()>("Question"), nullptr);
  EXPECT_FALSE(os::Module("Missing.dll").IsLoaded());
}

TEST(DriveD, PathsLandInTheHostsDirectory) {
  // With no directory set, the drive prefix is simply dropped. This expectation depends on that
  // state, which is why the test clears the directory again at its end.
  EXPECT_EQ(os::NativePath("d:/a.bin"), "a.bin");
  qef_host_set_drive_d("/dumps");
  EXPECT_EQ(os::NativePath("d:/a.bin"), "/dumps/a.bin");
  EXPECT_EQ(os::NativePath("D:\\b.vol"), "/dumps/b.vol");
  qef_host_set_drive_d(nullptr);
}

}  // namespace
}  // namespace qef::test
