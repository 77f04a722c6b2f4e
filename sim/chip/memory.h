// The memory that the drawing engine addresses: the chip's own, and system memory across the bus.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "sim/bus.h"

namespace sim {

// Zeroed pages that cost nothing until they are touched.
class Pages {
public:
    Pages(std::uint32_t size, int protection);
    ~Pages();
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    std::span<std::uint8_t> Bytes() const { return bytes_; }

private:
    std::span<std::uint8_t> bytes_;
};

// Bytes of video memory.
struct MemoryRange {
    std::uint32_t start;
    std::uint32_t size;
};

// What can be reached from the value of an origin register. Offsets count from the origin.
class Region {
public:
    Region(std::span<std::uint8_t> memory, std::uint32_t start, std::uint32_t origin)
        : memory_{memory}, start_{start}, origin_{origin} {}

    bool InVideoMemory() const;
    std::int64_t Address(std::int64_t offset) const { return start_ + offset; }

    // Faults unless all the bytes exist.
    std::uint8_t* At(std::int64_t offset, std::uint32_t size) const {
        const std::int64_t address = Address(offset);
        if (address < 0 || address + size > memory_.size()) FaultOutside(offset, size);
        return memory_.data() + address;
    }

private:
    [[noreturn]] void FaultOutside(std::int64_t offset, std::uint32_t size) const;

    std::span<std::uint8_t> memory_;
    std::uint32_t start_;
    std::uint32_t origin_;
};

class ChipMemory {
public:
    ChipMemory(const Bus& bus, std::uint32_t videoBytes);

    std::span<std::uint8_t> Video() const { return video_.Bytes(); }
    Region From(std::uint32_t origin) const;

    // As Region::At, and faults as well on video memory outside the confinement.
    std::uint8_t* ForWriting(const Region& region, std::int64_t offset, std::uint32_t size) const;

    void Confine(std::vector<MemoryRange> ranges) { confinement_ = std::move(ranges); }

private:
    const Bus& bus_;
    Pages video_;
    std::vector<MemoryRange> confinement_;
};

template <int kBytes>
std::uint32_t LoadPixel(const std::uint8_t* pixel) {
    std::uint32_t value = 0;
    std::memcpy(&value, pixel, kBytes);
    return value;
}

inline std::uint32_t LoadPixel(const std::uint8_t* pixel, int bytes) {
    switch (bytes) {
        case 1: return LoadPixel<1>(pixel);
        case 2: return LoadPixel<2>(pixel);
        case 3: return LoadPixel<2>(pixel) | LoadPixel<1>(pixel + 2) << 16;
        default: return LoadPixel<4>(pixel);
    }
}

template <int kBytes>
void StorePixel(std::uint8_t* pixel, std::uint32_t value) {
    std::memcpy(pixel, &value, kBytes);
}

}  // namespace sim
