/*
 * Finds the memory behind a bus address in a map ordered by range start, holding only spans, so
 * that the memory must outlive its mapping.
 */
#include "sim/bus.h"

#include "sim/fault.h"

namespace sim {

void Bus::Map(std::uint32_t address, std::span<std::uint8_t> memory) {
    if (!ranges_.emplace(address, memory).second) Fault("bus address %#x is mapped twice", address);
}

void Bus::Unmap(std::uint32_t address) {
    if (ranges_.erase(address) == 0) Fault("bus address %#x is unmapped but was not mapped", address);
}

std::span<std::uint8_t> Bus::From(std::uint32_t address) const {
    // The range before the first one that starts above the address is the only one tried. With
    // just 0x100 bytes mapped at 0x1000, 0x10FF is found and 0x1100 faults.
    if (auto next = ranges_.upper_bound(address); next != ranges_.begin()) {
        const auto& [start, memory] = *std::prev(next);
        if (address - start < memory.size()) return memory.subspan(address - start);
    }
    Fault("bus address %#x maps nowhere", address);
}

std::span<std::uint8_t> Bus::At(std::uint32_t address, std::uint32_t size) const {
    const std::span<std::uint8_t> memory = From(address);
    if (size > memory.size()) Fault("%u bytes at bus address %#x run past their memory", size, address);
    return memory.first(size);
}

}  // namespace sim
