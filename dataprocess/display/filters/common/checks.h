// Argument checks. A failed check throws a Refusal, which the call guard reports to the host.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <locale>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace qef {

class Refusal : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Refuses the call with a text joined from `pieces`: name the culprit, its value and the limit.
template <typename... Pieces>
[[noreturn, gnu::cold]] void Refuse(const Pieces&... pieces) {
  std::ostringstream text;
  text.imbue(std::locale::classic());
  (text << ... << pieces);
  throw Refusal(text.str());
}

template <typename T>
T* NotNull(std::string_view name, T* pointer) {
  if (pointer == nullptr) Refuse(name, " is null");
  return pointer;
}

// The checks of a value return it, and all of them refuse NaN. A unary plus prints bytes as
// numbers.

template <typename T>
T AtLeast(std::string_view name, T value, std::type_identity_t<T> lowest) {
  if (!(value >= lowest)) Refuse(name, " is ", +value, "; it must be at least ", +lowest);
  return value;
}

template <typename T>
T AtMost(std::string_view name, T value, std::type_identity_t<T> highest) {
  if (!(value <= highest)) Refuse(name, " is ", +value, "; it must be at most ", +highest);
  return value;
}

template <typename T>
T InRange(std::string_view name, T value, std::type_identity_t<T> lowest,
          std::type_identity_t<T> highest) {
  if (!(value >= lowest && value <= highest)) {
    Refuse(name, " is ", +value, "; it must lie in ", +lowest, " .. ", +highest);
  }
  return value;
}

template <typename T>
T Number(std::string_view name, T value) {
  if (std::isnan(value)) Refuse(name, " is nan; it must be a number");
  return value;
}

template <typename T>
T Finite(std::string_view name, T value) {
  if (!std::isfinite(value)) Refuse(name, " is ", value, "; it must be finite");
  return value;
}

// Refuses the first entry that is not finite, naming it as in "key[2]".
template <typename Entries>
void FiniteEntries(std::string_view name, const Entries& entries) {
  for (std::size_t index = 0; index < std::size(entries); ++index) {
    if (!std::isfinite(entries[index])) {
      Refuse(name, "[", index, "] is ", entries[index], "; it must be finite");
    }
  }
}

// For a double that the work narrows to float, where anything larger would become infinite.
inline double FiniteAsFloat(std::string_view name, double value) {
  constexpr double kLargest = std::numeric_limits<float>::max();
  if (!(std::abs(value) <= kLargest)) {
    Refuse(name, " is ", value, "; it must be finite and at most ", kLargest, " in magnitude");
  }
  return value;
}

// The host's array of `count` elements. An empty one may be null.
template <typename T>
std::span<T> Array(std::string_view name, T* elements, std::int64_t count) {
  if (count < 0) Refuse(name, " has ", count, " elements; it must have at least 0");
  if (count == 0) return {};
  return {NotNull(name, elements), static_cast<std::size_t>(count)};
}

}  // namespace qef
