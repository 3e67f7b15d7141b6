// What a C++ host keeps around the C interface. Tests, benchmarks, fuzzers and the demo share it.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include <opencv2/core.hpp>

#include "qef/common.h"
#include "qef_host.h"

namespace qef::host {

template <typename Handle>
using Owned = std::unique_ptr<Handle, void (*)(Handle*)>;

// Owns a handle: Own(QEF_deHazeFilter_Create(presets), QEF_deHazeFilter_Delete).
template <typename Handle, typename Releaser>
std::unique_ptr<Handle, Releaser> Own(Handle* handle, Releaser release) {
  return {handle, release};
}

// A Tovrand and its contents. It must outlive the filters that are created from it.
class Presets {
 public:
  using Entries = std::initializer_list<std::pair<std::string, std::string>>;

  Presets() = default;
  Presets(const std::string& section, Entries entries) { Set(section, entries); }

  Presets& Set(const std::string& section, const std::string& key, const std::string& value) {
    qef_host_presets_set(m_source.get(), section.c_str(), key.c_str(), value.c_str());
    return *this;
  }

  Presets& Set(const std::string& section, Entries entries) {
    for (const auto& [key, value] : entries) Set(section, key, value);
    return *this;
  }

  operator Tovrand*() const { return m_source.get(); }

 private:
  Owned<Tovrand> m_source{qef_host_presets_create(), qef_host_presets_release};
};

// A process-wide setting for the length of a scope.
class ScopedSetting {
 public:
  ScopedSetting(std::string section, std::string key, const std::string& value)
      : m_section(std::move(section)), m_key(std::move(key)) {
    qef_host_set_setting(m_section.c_str(), m_key.c_str(), value.c_str());
  }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;
  ~ScopedSetting() { qef_host_set_setting(m_section.c_str(), m_key.c_str(), nullptr); }

 private:
  std::string m_section;
  std::string m_key;
};

// The frame record of an image, which may be a part of a wider one.
inline ImageFrame FrameOf(const cv::Mat& image) {
  ImageFrame frame{};
  frame.width = image.cols;
  frame.height = image.rows;
  frame.stride = static_cast<int32_t>(image.step);
  frame.bytesPerPixel = static_cast<int32_t>(image.elemSize());
  frame.pixels = image.data;
  return frame;
}

}  // namespace qef::host
