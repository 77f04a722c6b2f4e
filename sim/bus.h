// System memory as the chip sees it: the ranges of bus addresses that the miniport has mapped.
#pragma once

#include <cstdint>
#include <map>
#include <span>

namespace sim {

class Bus {
public:
    void Map(std::uint32_t address, std::span<std::uint8_t> memory);
    void Unmap(std::uint32_t address);

    // The memory from `address` to the end of its range. Faults when nothing is mapped there.
    std::span<std::uint8_t> From(std::uint32_t address) const;

    // Faults unless all the bytes lie in one range.
    std::span<std::uint8_t> At(std::uint32_t address, std::uint32_t size) const;

private:
    std::map<std::uint32_t, std::span<std::uint8_t>> ranges_;
};

}  // namespace sim
