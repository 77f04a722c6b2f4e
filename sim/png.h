// Pictures as PNG files.
#pragma once

#include <filesystem>

#include "sim/picture.h"

namespace sim {

// Makes the file's folder if need be. Throws std::runtime_error when the file cannot be written.
void WritePng(const Picture& picture, const std::filesystem::path& path);

}  // namespace sim
