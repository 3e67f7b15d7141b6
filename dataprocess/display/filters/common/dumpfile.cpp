/*
 * Writes raw bytes to a stream that is opened once, in the constructor; the writers return the
 * object so that calls can be chained.
 */
#include "common/dumpfile.h"

#include "os/system.h"

namespace qef {

DumpFile::DumpFile(std::string_view path, Mode mode)
    : m_file(os::NativePath(path),
             std::ios::binary | (mode == Mode::kAppend ? std::ios::app : std::ios::trunc)) {}

DumpFile& DumpFile::WriteImage(const cv::Mat& image) {
  // elemSize covers all channels: 640 pixels of 3 bytes give 1920 bytes a row.
  for (int y = 0; y < image.rows; ++y) WriteBytes(image.ptr(y), image.cols * image.elemSize());
  return *this;
}

DumpFile& DumpFile::WriteBytes(const void* bytes, std::size_t count) {
  m_file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(count));
  return *this;
}

}  // namespace qef
