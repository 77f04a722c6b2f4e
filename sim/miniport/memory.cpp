#include "sim/miniport/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ranges>

#include "sim/fault.h"

namespace sim {
namespace {

constexpr int kPoison = 0xA5;

struct BusRegion {
    ULONG start;
    ULONG end;
};
constexpr BusRegion kPciRegion{0x10000000, 0x20000000};
constexpr BusRegion kAgpRegion{0xD0000000, 0xE0000000};

// A page that maps nowhere follows every block, so that a fetch past its end faults.
constexpr ULONG kGuardBytes = kPageSize;
constexpr ULONG kScatterStride = kPageSize + kGuardBytes;

// The channel's record is PCI memory to whoever frees it.
MemoryKind KindWhenFreed(MemoryKind kind) {
    return kind == MemoryKind::ChannelRecord ? MemoryKind::Pci : kind;
}

}  // namespace

MiniportMemory::~MiniportMemory() {
    for (const auto& [memory, block] : blocks_) Release(memory, block);
}

void* MiniportMemory::Allocate(MemoryKind kind, ULONG bytes) {
    ++environment_.counters.allocations;
    if (bytes == 0 || bytes > Limit(kind).blockBytes || Count(kind) >= Limit(kind).blocks) return nullptr;

    if (kind == MemoryKind::Plain) {
        void* memory = std::memset(std::malloc(bytes), kPoison, bytes);
        blocks_[memory] = {kind, 0};
        return memory;
    }

    if (kind == MemoryKind::Locked) return AllocateLocked(bytes);

    const ULONG busAddress = PlaceOnBus(kind, bytes);
    if (busAddress == 0) return nullptr;
    auto* memory = static_cast<BYTE*>(std::aligned_alloc(kPageSize, bytes));
    // Poisoning megabytes that are never touched would slow every test.
    std::memset(memory, kPoison, kPageSize);
    std::memcpy(memory, &busAddress, sizeof busAddress);
    environment_.bus.Map(busAddress, {memory, bytes});
    blocks_[memory] = {kind, busAddress};
    return memory;
}

void* MiniportMemory::AllocateLocked(ULONG bytes) {
    const ULONG pages = bytes / kPageSize;
    const Block block{MemoryKind::Locked, PlaceOnBus(MemoryKind::Locked, pages * kScatterStride), pages};
    if (block.busAddress == 0) return nullptr;

    auto* memory = static_cast<BYTE*>(std::memset(std::aligned_alloc(kPageSize, bytes), 0, bytes));
    for (ULONG page = 0; page < pages; ++page) {
        environment_.bus.Map(block.PageAddress(page), {memory + page * kPageSize, kPageSize});
    }
    blocks_[memory] = block;
    return memory;
}

// In falling order, each with a guard.
ULONG MiniportMemory::Block::PageAddress(ULONG page) const {
    return busAddress + (scatteredPages - 1 - page) * kScatterStride;
}

bool MiniportMemory::Free(MemoryKind kind, void* memory) {
    const auto found = blocks_.find(memory);
    if (found == blocks_.end()) Fault("the miniport is given back %p, which is no block of its own", memory);
    if (KindWhenFreed(found->second.kind) != kind) return false;
    Release(memory, found->second);
    blocks_.erase(found);
    return true;
}

void* MiniportMemory::MapForClient(ULONG busAddress, ULONG bytes) {
    void* memory = environment_.bus.At(busAddress, bytes).data();
    if (!clientMappings_.emplace(memory, bytes).second) Fault("bus address %#x is mapped twice", busAddress);
    return memory;
}

void MiniportMemory::UnmapForClient(void* memory, ULONG bytes) {
    const auto found = clientMappings_.find(memory);
    if (found == clientMappings_.end() || found->second != bytes)
        Fault("%p is no mapping of %u bytes", memory, bytes);
    clientMappings_.erase(found);
}

LiveBlocks MiniportMemory::Live() const {
    return {.pci = Count(MemoryKind::Pci) + Count(MemoryKind::ChannelRecord),
            .agp = Count(MemoryKind::Agp),
            .locked = Count(MemoryKind::Locked),
            .plain = Count(MemoryKind::Plain),
            .clientMappings = static_cast<int>(clientMappings_.size())};
}

int MiniportMemory::Count(MemoryKind kind) const {
    return std::ranges::count(blocks_ | std::views::values, kind, &Block::kind);
}

// Blocks go to the two ends of their region in turn, so that their addresses come in no order.
// The result is 0 when the region is full.
ULONG MiniportMemory::PlaceOnBus(MemoryKind kind, ULONG bytes) {
    const BusRegion region = kind == MemoryKind::Agp ? kAgpRegion : kPciRegion;
    const ULONG needed = bytes + kGuardBytes;
    placeHigh_ = !placeHigh_;

    ULONG address = 0;
    ULONG gapStart = region.start;
    const auto considerGapUpTo = [&](ULONG gapEnd) {
        if (gapEnd - gapStart < needed) return;
        if (placeHigh_) {
            address = gapEnd - needed;
        } else if (address == 0) {
            address = gapStart;
        }
    };
    for (const auto& [start, end] : busRanges_) {
        if (start < region.start || start >= region.end) continue;
        considerGapUpTo(start);
        gapStart = end;
    }
    considerGapUpTo(region.end);

    if (address != 0) busRanges_[address] = address + needed;
    return address;
}

void MiniportMemory::Release(void* memory, const Block& block) {
    if (busRanges_.erase(block.busAddress) != 0 && block.scatteredPages == 0)
        environment_.bus.Unmap(block.busAddress);
    for (ULONG page = 0; page < block.scatteredPages; ++page) environment_.bus.Unmap(block.PageAddress(page));
    std::free(memory);
}

}  // namespace sim
