// The frame of the machine's programs: what a run throws becomes one line and a failed exit.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace sim {

template <typename Run>
int RunProgram(const char* name, Run run) {
    try {
        run();
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return EXIT_FAILURE;
    }
}

}  // namespace sim
