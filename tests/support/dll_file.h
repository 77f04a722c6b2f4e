// The DLL that the `dll` preset builds.
#pragma once

#include <filesystem>

std::filesystem::path DllPath();
