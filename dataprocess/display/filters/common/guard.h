// The call guard, which keeps exceptions from crossing the C interface or ending a worker thread.
#pragma once

#include <type_traits>

namespace qef {

// Reports the exception that is being handled. Call it only inside a catch block.
void ReportCurrentException() noexcept;

// Returns what `body` returns, or `failure` after reporting what it threw.
template <typename Body>
std::invoke_result_t<Body> Guarded(std::invoke_result_t<Body> failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    ReportCurrentException();
    return failure;
  }
}

// The same for a body without a result.
template <typename Body>
void Guarded(Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace qef
