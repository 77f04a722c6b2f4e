/*
 * Provides the engine's memory and checks what it reaches. ChipMemory::From turns an origin into a
 * Region over video or bus memory, and offsets into that region are checked on each access. Writes
 * go through ForWriting, which can also confine them to given ranges of video memory.
 */
#include "sim/chip/memory.h"

#include <sys/mman.h>

#include <algorithm>

#include "chip/draw_control.h"
#include "sim/fault.h"

namespace sim {

// Left to itself, the emulator ends up in the top gigabyte, for which AddressSanitizer has no shadow.
Pages::Pages(std::uint32_t size, int protection) {
    // The address is only a hint: if it is taken, the kernel picks another and the mapping still
    // succeeds.
    constexpr std::uintptr_t kPreferredAddress = 0xB0000000;
    void* const address = mmap(reinterpret_cast<void*>(kPreferredAddress), size, protection,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (address == MAP_FAILED) Fault("no address space for %u bytes of the chip", size);
    bytes_ = {static_cast<std::uint8_t*>(address), size};
}

Pages::~Pages() {
    munmap(bytes_.data(), bytes_.size());
}

bool Region::InVideoMemory() const {
    return !(origin_ & origin::kSpaceMask);
}

void Region::FaultOutside(std::int64_t offset, std::uint32_t size) const {
    Fault("the engine reaches outside %s memory: %u bytes at %lld from origin %#x",
          InVideoMemory() ? "video" : "bus", size, offset, origin_);
}

ChipMemory::ChipMemory(const Bus& bus, std::uint32_t videoBytes)
    : bus_{bus}, video_{videoBytes, PROT_READ | PROT_WRITE} {}

Region ChipMemory::From(std::uint32_t origin) const {
    // A bus region begins at the origin itself, so negative offsets fault. A video region spans
    // all of video memory, and negative offsets may reach back before the origin.
    if (origin & origin::kSpaceMask) return {bus_.From(origin & ~origin::kSpaceMask), 0, origin};
    return {Video(), origin, origin};
}

// With no ranges set, nothing is confined, and bus memory never is. A write must fit into a single
// range: with a start of 0x1000 and a size of 0x100, 4 bytes at 0x10FC pass and 4 at 0x10FE fault,
// even if another range follows directly.
std::uint8_t* ChipMemory::ForWriting(const Region& region, std::int64_t offset, std::uint32_t size) const {
    const std::int64_t address = region.Address(offset);
    const auto holdsIt = [&](const MemoryRange& range) {
        return address >= range.start && address - range.start + size <= range.size;
    };
    if (!confinement_.empty() && region.InVideoMemory() && std::ranges::none_of(confinement_, holdsIt)) {
        Fault("the engine writes %u bytes at %#llx, outside the memory that it is confined to", size,
              address);
    }
    return region.At(offset, size);
}

}  // namespace sim
