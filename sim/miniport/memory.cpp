/*
 * Plays the miniport's allocator: it hands out plain, locked, PCI and AGP memory and gives all but
 * the plain kind addresses on a simulated bus. Allocate checks the limits, finds a bus range, maps
 * the host memory there and records the block under its host pointer; Free looks that pointer up
 * and undoes the steps through Release. PCI and AGP blocks lie in memory files, which lets
 * MapIntoClient open a second view of the same pages. Limits, bus and counters come from a shared
 * environment, and Live counts what is still held.
 */
#include "sim/miniport/memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ranges>

#include "platform/miniport.h"
#include "sim/engine/user_memory.h"
#include "sim/fault.h"

namespace sim {
namespace {

// Fills fresh memory, except locked blocks, which are zeroed.
constexpr int kPoison = 0xA5;

struct BusRegion {
    ULONG start;
    ULONG end;
};
// The end is exclusive. Locked blocks and the channel's record are placed in this region too.
// Neither region starts at 0, which leaves 0 free to mean no address.
constexpr BusRegion kPciRegion{0x10000000, 0x20000000};
constexpr BusRegion kAgpRegion{0xD0000000, 0xE0000000};

// A page that maps nowhere follows every block, so that a fetch past its end faults.
constexpr ULONG kGuardBytes = kPageSize;
constexpr ULONG kScatterStride = kPageSize + kGuardBytes;

ULONG WholePages(ULONG bytes) {
    // Rounds up: with pages of 4096 bytes, 5000 becomes 8192, and 8192 stays as it is.
    return (bytes + kPageSize - 1) / kPageSize * kPageSize;
}

// Memory that the chip reads lies in a memory file, so that a client can be given a view of the same
// pages. The page after the block is poisoned, as the heap's red zones would be.
BYTE* MapSharedFile(int file, ULONG bytes) {
    const ULONG mapped = WholePages(bytes) + kPageSize;
    if (ftruncate(file, mapped) != 0) Fault("no room for %u bytes of chip memory", bytes);
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (memory == MAP_FAILED) Fault("no room for %u bytes of chip memory", bytes);
    // Poison starts right at the block's end, not at the next page. With pages of 4096 bytes, a
    // block of 5000 maps 12288 bytes, of which the last 7288 are poisoned.
    ASAN_POISON_MEMORY_REGION(static_cast<BYTE*>(memory) + bytes, mapped - bytes);
    return static_cast<BYTE*>(memory);
}

// The channel's record is PCI memory to whoever frees it.
MemoryKind KindWhenFreed(MemoryKind kind) {
    return kind == MemoryKind::ChannelRecord ? MemoryKind::Pci : kind;
}

}  // namespace

MiniportMemory::~MiniportMemory() {
    // Blocks that were not given back are released here. Release leaves blocks_ alone, so the loop
    // may walk it.
    for (const auto& [memory, block] : blocks_) Release(memory, block);
}

void* MiniportMemory::Allocate(MemoryKind kind, ULONG bytes) {
    // Refused requests are counted as well.
    ++environment_.counters.allocations;
    if (bytes == 0 || bytes > Limit(kind).blockBytes || Count(kind) >= Limit(kind).blocks) return nullptr;

    if (kind == MemoryKind::Plain) {
        void* memory = std::memset(std::malloc(bytes), kPoison, bytes);
        // Bus address 0 marks a block that is not on the bus; Release finds no range under it.
        blocks_[memory] = {kind, 0};
        return memory;
    }

    if (kind == MemoryKind::Locked) return AllocateLocked(bytes);

    const ULONG busAddress = PlaceOnBus(kind, bytes);
    if (busAddress == 0) return nullptr;
    const int file = memfd_create("chip memory", MFD_CLOEXEC);
    if (file < 0) Fault("no memory file for %u bytes of chip memory", bytes);
    BYTE* memory = MapSharedFile(file, bytes);
    // Poisoning megabytes that are never touched would slow every test.
    std::memset(memory, kPoison, std::min(bytes, kPageSize));
    // The first ULONG of the block tells its owner the bus address. It goes in after the fill,
    // which would overwrite it.
    std::memcpy(memory, &busAddress, sizeof busAddress);
    // Only the bytes asked for are mapped, so the chip faults past them even within the last page.
    environment_.bus.Map(busAddress, {memory, bytes});
    blocks_[memory] = {kind, busAddress, 0, file, bytes};
    return memory;
}

void* MiniportMemory::AllocateLocked(ULONG bytes) {
    // The size must be whole pages, as the count is rounded down and aligned_alloc wants a
    // multiple of the alignment.
    const ULONG pages = bytes / kPageSize;
    const Block block{MemoryKind::Locked, PlaceOnBus(MemoryKind::Locked, pages * kScatterStride), pages};
    if (block.busAddress == 0) return nullptr;

    auto* memory = static_cast<BYTE*>(std::memset(std::aligned_alloc(kPageSize, bytes), 0, bytes));
    // The pages are contiguous for the driver but scattered on the bus, so code that takes them
    // for one bus range runs into a guard.
    for (ULONG page = 0; page < pages; ++page) {
        environment_.bus.Map(block.PageAddress(page), {memory + page * kPageSize, kPageSize});
    }
    blocks_[memory] = block;
    return memory;
}

// In falling order, each with a guard.
ULONG MiniportMemory::Block::PageAddress(ULONG page) const {
    // With pages of 4096 bytes the stride is 0x2000. Three pages placed at 0x10000000 then lie at
    // 0x10004000, 0x10002000 and 0x10000000.
    return busAddress + (scatteredPages - 1 - page) * kScatterStride;
}

bool MiniportMemory::Free(MemoryKind kind, void* memory) {
    const auto found = blocks_.find(memory);
    // Null ends here too, as does a block freed twice.
    if (found == blocks_.end()) Fault("the miniport is given back %p, which is no block of its own", memory);
    // A wrong kind is refused and the block stays live, so it can still be freed with the right
    // one.
    if (KindWhenFreed(found->second.kind) != kind) return false;
    // Release comes before the erase, which would destroy the block it reads.
    Release(memory, found->second);
    blocks_.erase(found);
    return true;
}

void* MiniportMemory::MapForClient(ULONG busAddress, ULONG bytes) {
    void* memory = environment_.bus.At(busAddress, bytes).data();
    // Mappings are keyed by host address, so a second one at the same address is caught even if
    // its size differs.
    if (!clientMappings_.emplace(memory, bytes).second) Fault("bus address %#x is mapped twice", busAddress);
    return memory;
}

void MiniportMemory::UnmapForClient(void* memory, ULONG bytes) {
    const auto found = clientMappings_.find(memory);
    if (found == clientMappings_.end() || found->second != bytes)
        Fault("%p is no mapping of %u bytes", memory, bytes);
    clientMappings_.erase(found);
}

void* MiniportMemory::MapIntoClient(ULONG busAddress, ULONG sizeWord, MemoryKind kind) {
    // The address must be the very start of a block. Plain and locked blocks have no file and are
    // turned away below.
    const auto found =
        std::ranges::find(blocks_, busAddress, [](const auto& entry) { return entry.second.busAddress; });
    if (found == blocks_.end() || found->second.file < 0) {
        Fault("bus address %#x is mapped for a client, but begins no block of PCI or AGP memory", busAddress);
    }
    const Block& block = found->second;
    // The size word is accepted in two forms: a byte count up to the block's size, or a page count
    // shifted left by kClientMapPageShift. For a block of three pages the second form is 3 <<
    // kClientMapPageShift, and it must match the size exactly.
    const bool asBytes = sizeWord != 0 && sizeWord <= block.bytes;
    const bool asPages = sizeWord % (1u << kClientMapPageShift) == 0 &&
                         (sizeWord >> kClientMapPageShift) * kPageSize == block.bytes;
    if (KindWhenFreed(block.kind) != kind || !(asBytes || asPages)) return nullptr;
    // The view is kept in clientViews_, where Live counts it among the client mappings.
    clientViews_.push_back(std::make_unique<UserMemory>(block.file, block.bytes));
    return clientViews_.back()->Bytes().data();
}

LiveBlocks MiniportMemory::Live() const {
    // The channel's record counts as PCI memory, just as it is freed.
    return {.pci = Count(MemoryKind::Pci) + Count(MemoryKind::ChannelRecord),
            .agp = Count(MemoryKind::Agp),
            .locked = Count(MemoryKind::Locked),
            .plain = Count(MemoryKind::Plain),
            .clientMappings = static_cast<int>(clientMappings_.size() + clientViews_.size())};
}

int MiniportMemory::Count(MemoryKind kind) const {
    return std::ranges::count(blocks_, kind, [](const auto& entry) { return entry.second.kind; });
}

// Blocks go to the two ends of their region in turn, so that their addresses come in no order.
// The result is 0 when the region is full.
ULONG MiniportMemory::PlaceOnBus(MemoryKind kind, ULONG bytes) {
    const BusRegion region = kind == MemoryKind::Agp ? kAgpRegion : kPciRegion;
    const ULONG needed = bytes + kGuardBytes;
    // The end changes with each attempt, even one that finds no room.
    placeHigh_ = !placeHigh_;

    ULONG address = 0;
    ULONG gapStart = region.start;
    const auto considerGapUpTo = [&](ULONG gapEnd) {
        if (gapEnd - gapStart < needed) return;
        // Gaps are offered in rising order. When placing high, the last gap that fits wins; when
        // placing low, the first does. In an empty PCI region with pages of 4096 bytes, a block of
        // 0x1000 needs 0x2000 and goes to 0x1FFFE000 or 0x10000000.
        if (placeHigh_) {
            address = gapEnd - needed;
        } else if (address == 0) {
            address = gapStart;
        }
    };
    for (const auto& [start, end] : busRanges_) {
        // Both regions share busRanges_, so the other one's ranges are skipped.
        if (start < region.start || start >= region.end) continue;
        considerGapUpTo(start);
        gapStart = end;
    }
    considerGapUpTo(region.end);

    // The recorded range includes the guard, which keeps the next block from moving into it.
    if (address != 0) busRanges_[address] = address + needed;
    return address;
}

void MiniportMemory::Release(void* memory, const Block& block) {
    // The erase must stay on the left of the test: a scattered block has to give up its range too,
    // though its pages are unmapped one by one below.
    if (busRanges_.erase(block.busAddress) != 0 && block.scatteredPages == 0)
        environment_.bus.Unmap(block.busAddress);
    for (ULONG page = 0; page < block.scatteredPages; ++page) environment_.bus.Unmap(block.PageAddress(page));
    // Plain and locked memory came from the heap and has no file.
    if (block.file < 0) return std::free(memory);
    // This must match the length computed in MapSharedFile, or part of the mapping would remain.
    const ULONG mapped = WholePages(block.bytes) + kPageSize;
    // The poison belongs to the addresses and would outlast the mapping, tripping whatever is
    // mapped there next.
    ASAN_UNPOISON_MEMORY_REGION(memory, mapped);
    munmap(memory, mapped);
    close(block.file);
}

}  // namespace sim
