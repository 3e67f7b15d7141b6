/*
 * Makes a fresh temporary directory serve as the host's drive D during a test, then detaches and
 * deletes it.
 */
#include "tests/support/scratchdrive.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "qef_host.h"

namespace qef::test {

ScratchDrive::ScratchDrive() {
  std::random_device random;
  // create_directory returns false for a name already taken, so another number is drawn.
  do {
    m_directory = std::filesystem::temp_directory_path() / ("qef" + std::to_string(random()));
  } while (!std::filesystem::create_directory(m_directory));
  qef_host_set_drive_d(m_directory.c_str());
}

ScratchDrive::~ScratchDrive() {
  qef_host_set_drive_d(nullptr);
  // The overload with an error code keeps a failed deletion from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_directory, ignored);
}

std::vector<std::string> ScratchDrive::FileNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(m_directory)) {
    names.push_back(entry.path().filename());
  }
  // directory_iterator gives no fixed order.
  std::sort(names.begin(), names.end());
  return names;
}

Bytes ScratchDrive::Read(const std::string& name) const {
  std::ifstream file(m_directory / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace qef::test
