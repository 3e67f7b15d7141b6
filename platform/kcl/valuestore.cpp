/*
 * Keeps text by section and key and converts it anew on each read. Get copies the text out under
 * the lock, then parses and logs with the lock released. Integers and booleans other than the
 * words true and false are read as a double first, and a list is split at its commas and read
 * element by element.
 */
#include "kcl/valuestore.h"

#include <charconv>
#include <cmath>
#include <concepts>
#include <limits>
#include <string_view>
#include <vector>

#include "kcl/log.h"

namespace kcl {
namespace {

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Each Parse returns whether the whole text is a value of the type.

template <std::floating_point Real>
bool Parse(std::string_view text, Real& value) {
  text = Trimmed(text);
  // from_chars refuses a leading plus, so it is dropped here. In "+-5" it stays, and the text
  // fails instead of reading as -5.
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  const char* const end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // Both conditions count: "5 mm" stops before the end, and "1e999" is out of range.
  return error == std::errc() && stop == end;
}

bool Parse(std::string_view text, int& value) {
  using Limits = std::numeric_limits<int>;
  double number = 0;
  if (!Parse(text, number)) return false;
  // The fraction is cut toward zero, so "2.9" gives 2, "-2.9" gives -2 and "1e3" gives 1000. The
  // range check comes before the cast, which is undefined for a value that does not fit, and NaN
  // fails both comparisons.
  const double whole = std::trunc(number);
  const bool fits = whole >= Limits::min() && whole <= Limits::max();
  if (fits) value = static_cast<int>(whole);
  return fits;
}

bool Parse(std::string_view text, bool& value) {
  text = Trimmed(text);
  if (text == "true" || text == "false") {
    value = text == "true";
    return true;
  }
  double number = 0;
  // NaN differs from 0 and would otherwise read as true. A fraction such as "0.5" is true, as it
  // is not cut to an integer.
  if (!Parse(text, number) || std::isnan(number)) return false;
  value = number != 0;
  return true;
}

bool Parse(std::string_view text, std::string& value) {
  // Strings keep their surrounding blanks, unlike the other types.
  value = text;
  return true;
}

template <typename T>
bool Parse(std::string_view text, std::vector<T>& list) {
  // A blank text is an empty list, but a blank element is an error: "1,,2" and "1,2," are both
  // refused.
  if (Trimmed(text).empty()) return true;
  while (true) {
    const std::size_t comma = text.find(',');
    if (!Parse(text.substr(0, comma), list.emplace_back())) return false;
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

void ValueStore::Set(const std::string& section, const std::string& key, const char* value) {
  const std::lock_guard lock(m_mutex);
  if (value != nullptr) {
    // A second Set of the same key replaces the first value.
    m_values.insert_or_assign({section, key}, value);
  } else {
    m_values.erase({section, key});
  }
}

std::optional<std::string> ValueStore::Text(const std::string& section,
                                            const std::string& key) const {
  const std::lock_guard lock(m_mutex);
  const auto entry = m_values.find({section, key});
  if (entry == m_values.end()) return std::nullopt;
  return entry->second;
}

template <typename T>
std::optional<T> ValueStore::Get(const std::string& section, const std::string& key) const {
  const std::optional<std::string> text = Text(section, key);
  if (!text) return std::nullopt;
  if (T value{}; Parse(*text, value)) return value;
  LogError("Platform", R"(cannot read the value "%s" of key "%s" in section "%s")", text->c_str(),
           key.c_str(), section.c_str());
  return std::nullopt;
}

using Name = const std::string&;
// Get is defined in this file, so other files can link only against the types listed here; a new
// type needs its own line.
template std::optional<int> ValueStore::Get(Name, Name) const;
template std::optional<double> ValueStore::Get(Name, Name) const;
template std::optional<bool> ValueStore::Get(Name, Name) const;
template std::optional<std::string> ValueStore::Get(Name, Name) const;
template std::optional<std::vector<int>> ValueStore::Get(Name, Name) const;
template std::optional<std::vector<float>> ValueStore::Get(Name, Name) const;
template std::optional<std::vector<double>> ValueStore::Get(Name, Name) const;

}  // namespace kcl
