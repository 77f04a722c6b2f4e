/*
 * Gives the tests the value of Q770_DLL as a path.
 */
#include "tests/support/dll_file.h"

std::filesystem::path DllPath() {
    return Q770_DLL;
}
