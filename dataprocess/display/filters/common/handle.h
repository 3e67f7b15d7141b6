// The way between the C interface's opaque handles and the objects behind them.
#pragma once

#include <memory>

#include "common/checks.h"
#include "common/guard.h"

namespace qef {

// A family's exports name the class behind their handle by specialising this with a member `Class`.
template <typename Handle>
struct Behind;

template <typename Handle>
Handle* NewHandle(std::unique_ptr<typename Behind<Handle>::Class> object) {
  return reinterpret_cast<Handle*>(object.release());
}

// Refuses null.
template <typename Handle>
typename Behind<Handle>::Class& Object(Handle* handle) {
  return *reinterpret_cast<typename Behind<Handle>::Class*>(NotNull("handle", handle));
}

// The whole body of a release export. Accepts null.
template <typename Handle>
void Release(Handle* handle) noexcept {
  Guarded([&] { delete reinterpret_cast<typename Behind<Handle>::Class*>(handle); });
}

}  // namespace qef
