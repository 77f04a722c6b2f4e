// Reads a display driver's file and refuses what the kernel would refuse. Nothing in the file is trusted:
// every address that a PeFile hands out lies inside the image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/loader/pe_format.h"

namespace sim {

// The message is one line that says what is wrong.
struct BadImage : std::runtime_error {
    using runtime_error::runtime_error;
};

struct PeFile {
    struct Import {
        std::string name;
        std::uint32_t slotAddress;
    };

    pe::Headers headers;
    std::vector<pe::Section> sections;
    std::vector<std::uint8_t> image;         // as it lies in memory at its preferred base
    std::vector<std::uint32_t> relocations;  // the addresses of the pointers in the image
    std::vector<Import> imports;             // all from the graphics engine
};

// All three throw BadImage.
std::vector<std::uint8_t> ReadImageFile(const std::filesystem::path& path);
PeFile ParsePeFile(std::span<const std::uint8_t> file);
std::uint32_t ComputePeChecksum(std::span<const std::uint8_t> file);

}  // namespace sim
