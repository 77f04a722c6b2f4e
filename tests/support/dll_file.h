// The DLL that the `dll` preset builds.
#pragma once

#include <filesystem>

inline std::filesystem::path DllPath() {
    return Q770_DLL;
}
