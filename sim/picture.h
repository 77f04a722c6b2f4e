// What a monitor shows.
#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// Pixels are 0x00RRGGBB, top line first. A monitor without a signal shows an empty picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Picture() = default;
    Picture(int columns, int lines) : width{columns}, height{lines}, pixels(columns * lines) {}

    std::uint32_t& At(int x, int y) { return pixels[y * width + x]; }
    std::uint32_t At(int x, int y) const { return pixels[y * width + x]; }

    bool operator==(const Picture&) const = default;
};

}  // namespace sim
