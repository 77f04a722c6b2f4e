// A chip on its own, driven with literal words: a page of bus memory for commands, and no driver.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/chip/chip.h"

using Words = std::vector<std::uint32_t>;

struct ChipRig {
    static constexpr std::uint32_t kBuffer = 0x80000000;
    static constexpr std::uint32_t kSpare = kBuffer + 0x2000;  // for lists, other buffers and pixels

    ChipRig();

    std::uint32_t Read(std::uint32_t offset) { return chip.Read(offset, 4); }
    void Write(std::uint32_t offset, std::uint32_t value) { chip.Write(offset, 4, value); }
    void WriteByte(std::uint32_t offset, std::uint8_t value) { chip.Write(offset, 1, value); }

    // Returns the bus address after the words.
    std::uint32_t Place(std::uint32_t address, const Words& words);

    // Appends to the command buffer and kicks.
    void Send(const Words& words);

    void SetPixels(std::uint32_t address, int bytes, const Words& pixels);
    Words Pixels(std::uint32_t address, int bytes, int count) const;

    std::array<std::uint32_t, 0x1000> memory{};
    sim::Environment environment;
    sim::Chip chip;
    volatile std::uint32_t fenceWord = 0;
    std::uint32_t end = kBuffer;
};
