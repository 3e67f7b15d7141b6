#pragma once

#include <cstddef>
#include <fstream>
#include <span>
#include <string_view>
#include <type_traits>

#include <opencv2/core.hpp>

namespace qef {

// A raw binary debug dump: values and pixels one after another, as they lie in memory. A dump that
// cannot be written is dropped silently, since it must never disturb the imaging.
class DumpFile {
 public:
  enum class Mode { kTruncate, kAppend };

  // `path` is on drive D:.
  DumpFile(std::string_view path, Mode mode);

  // Numbers or plain records.
  template <typename... Values>
  DumpFile& Write(const Values&... values) {
    static_assert(((std::is_trivially_copyable_v<Values> && !std::is_pointer_v<Values>)&&...));
    (WriteBytes(&values, sizeof values), ...);
    return *this;
  }

  template <typename T, std::size_t Extent>
  DumpFile& WriteArray(std::span<T, Extent> values) {
    return WriteBytes(values.data(), values.size_bytes());
  }

  // Row by row, without the gaps between rows.
  DumpFile& WriteImage(const cv::Mat& image);

 private:
  DumpFile& WriteBytes(const void* bytes, std::size_t count);

  std::ofstream m_file;
};

}  // namespace qef
