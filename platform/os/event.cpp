#include "os/event.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace os {
namespace {

// A blocked thread. It lives on that thread's stack, so waiting allocates nothing and cannot fail.
struct Waiter {
  std::span<Event* const> events;
  Waiter* next;
  std::condition_variable wake{};
};

// One lock for all events makes a wait on several of them atomic. It is held for a few
// instructions, a few times a frame.
std::mutex g_mutex;
Waiter* g_waiters = nullptr;

template <typename Predicate>
void Block(std::unique_lock<std::mutex>& lock, std::span<Event* const> events, Predicate isOver) {
  Waiter waiter{events, g_waiters};
  g_waiters = &waiter;
  waiter.wake.wait(lock, isOver);

  Waiter** link = &g_waiters;
  while (*link != &waiter) link = &(*link)->next;
  *link = waiter.next;
}

}  // namespace

void Event::Set() noexcept {
  const std::lock_guard lock(g_mutex);
  m_signalled = true;
  for (Waiter* waiter = g_waiters; waiter != nullptr; waiter = waiter->next) {
    if (std::ranges::count(waiter->events, this) > 0) waiter->wake.notify_one();
  }
}

std::size_t Event::WaitAny(std::span<Event* const> events) noexcept {
  std::unique_lock lock(g_mutex);
  Block(lock, events, [&] { return std::ranges::any_of(events, &Event::m_signalled); });
  const auto first = std::ranges::find_if(events, &Event::m_signalled);
  (*first)->m_signalled = false;
  return first - events.begin();
}

void Event::WaitAll(std::span<Event* const> events) noexcept {
  std::unique_lock lock(g_mutex);
  Block(lock, events, [&] { return std::ranges::all_of(events, &Event::m_signalled); });
  for (Event* event : events) event->m_signalled = false;
}

}  // namespace os
