#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/dumpfile.h"
#include "kcl/resourcemgr.h"

namespace qef {

// The dump of a stream: a header, then one record to a frame. Its switch's key also names its file.
class StreamDump {
 public:
  static constexpr std::uint8_t kEndOfRecord = 0xFF;

  StreamDump(const char* key, int number)
      : m_key(key), m_path(std::string("d:/") + key + std::to_string(number) + ".bin") {}

  // The file for this frame's record, or none while the switch is off.
  template <typename WriteHeader>
  std::optional<DumpFile> Open(WriteHeader writeHeader) {
    if (!ResourceMgr::GetValue("DebugHelper", m_key, false)) return std::nullopt;
    DumpFile file(m_path, m_started ? DumpFile::Mode::kAppend : DumpFile::Mode::kTruncate);
    if (!m_started) writeHeader(file);
    m_started = true;
    return file;
  }

  // The next record begins a new file.
  void Restart() { m_started = false; }

 private:
  const char* m_key;
  std::string m_path;
  bool m_started = false;
};

}  // namespace qef
