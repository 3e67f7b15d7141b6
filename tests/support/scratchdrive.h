#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qef::test {

using Bytes = std::vector<std::uint8_t>;

// An empty drive D: for as long as it lives.
class ScratchDrive {
 public:
  ScratchDrive();
  ScratchDrive(const ScratchDrive&) = delete;
  ScratchDrive& operator=(const ScratchDrive&) = delete;
  ~ScratchDrive();

  // In alphabetical order.
  std::vector<std::string> FileNames() const;
  Bytes Read(const std::string& name) const;

 private:
  std::filesystem::path m_directory;
};

// For building the bytes that a dump should hold.
template <typename T>
void AppendArray(Bytes& bytes, const T* values, std::size_t count) {
  const auto* first = reinterpret_cast<const std::uint8_t*>(values);
  for (const std::uint8_t byte : std::span(first, count * sizeof(T))) bytes.push_back(byte);
}

template <typename... Values>
void Append(Bytes& bytes, const Values&... values) {
  (AppendArray(bytes, &values, 1), ...);
}

}  // namespace qef::test
