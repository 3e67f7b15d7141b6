/*
 * Answers typed preset lookups from the value store behind a Tovrand. The GetValue overloads
 * return the stored value or the fallback, while the GetParameter overloads fill a list and return
 * whether it came from the store. Both end in Read, and GetParameter first passes through Source,
 * which throws when there is no source.
 */
#include "tovrand/tovrand.h"

#include <stdexcept>

#include "tovrand/presetstore.h"

namespace {

template <typename T>
std::optional<T> Read(const Tovrand& source, const std::string& section, const std::string& key) {
  // The cast is unchecked and relies on the object being a PresetStore; with another class derived
  // from Tovrand it would be undefined behaviour.
  return static_cast<const PresetStore&>(source).values.Get<T>(section, key);
}

template <typename List>
bool ReadList(const Tovrand& source, const std::string& section, const std::string& key, List& out,
              const List& fallback) {
  const std::optional<List> stored = Read<List>(source, section, key);
  // The list is overwritten in either case, so its former content is lost even when the result is
  // false. A key stored with blank text counts as found and gives an empty list, not the fallback.
  out = stored.value_or(fallback);
  return stored.has_value();
}

}  // namespace

int Tovrand::GetValue(const std::string& section, const std::string& key, int fallback) const {
  return Read<int>(*this, section, key).value_or(fallback);
}

double Tovrand::GetValue(const std::string& section, const std::string& key,
                         double fallback) const {
  return Read<double>(*this, section, key).value_or(fallback);
}

bool Tovrand::GetValue(const std::string& section, const std::string& key, bool fallback) const {
  return Read<bool>(*this, section, key).value_or(fallback);
}

std::string Tovrand::GetValue(const std::string& section, const std::string& key,
                              const std::string& fallback) const {
  // Any text reads as a string, so the fallback appears only when the key is missing.
  return Read<std::string>(*this, section, key).value_or(fallback);
}

bool TovrandResReference::GetParameter(const std::string& section, const std::string& key,
                                       std::vector<int>& out,
                                       const std::vector<int>& fallback) const {
  return ReadList(Source(), section, key, out, fallback);
}

bool TovrandResReference::GetParameter(const std::string& section, const std::string& key,
                                       std::vector<float>& out,
                                       const std::vector<float>& fallback) const {
  return ReadList(Source(), section, key, out, fallback);
}

bool TovrandResReference::GetParameter(const std::string& section, const std::string& key,
                                       std::vector<double>& out,
                                       const std::vector<double>& fallback) const {
  return ReadList(Source(), section, key, out, fallback);
}

const Tovrand& TovrandResReference::Source() const {
  // The check runs before ReadList is entered, so a null source leaves the caller's list
  // untouched.
  if (m_source == nullptr) throw std::invalid_argument("source is null");
  return *m_source;
}
