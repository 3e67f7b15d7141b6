#pragma once

#include <filesystem>

namespace os {

// Names the directory that stands for drive D:; an empty path is the working directory.
void SetDriveD(const std::filesystem::path& directory);

}  // namespace os
