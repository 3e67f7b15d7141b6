#pragma once

#include <cstddef>
#include <span>

#include "platformapi.h"

namespace os {

// An auto-reset event: it stays signalled until one wait has consumed the signal.
class PLATFORM_API Event {
 public:
  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set() noexcept;

  // Waits until one of the events is signalled, consumes the first such and returns its index.
  static std::size_t WaitAny(std::span<Event* const> events) noexcept;

  // Waits until all the events are signalled at once and consumes them together.
  static void WaitAll(std::span<Event* const> events) noexcept;

 private:
  bool m_signalled = false;
};

}  // namespace os
