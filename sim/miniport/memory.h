// The kernel memory that the miniport hands out, and the count of it that is the leak check.
#pragma once

#include <array>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "platform/types.h"
#include "sim/engine/user_memory.h"
#include "sim/environment.h"

namespace sim {

enum class MemoryKind {
    Pci,
    Agp,
    ChannelRecord,  // PCI memory that the chip never reads
    Locked,
    Plain,
};
constexpr int kMemoryKinds = 5;

struct LiveBlocks {
    int pci = 0;  // with the channel's record
    int agp = 0;
    int locked = 0;
    int plain = 0;
    int clientMappings = 0;

    bool operator==(const LiveBlocks&) const = default;
};

struct MemoryLimit {
    int blocks = std::numeric_limits<int>::max();  // live at one time
    ULONG blockBytes = 64 << 20;
};

class MiniportMemory {
public:
    explicit MiniportMemory(Environment& environment) : environment_{environment} {}
    ~MiniportMemory();

    // Null when a limit forbids it. Locked memory comes zeroed; no other kind does.
    void* Allocate(MemoryKind kind, ULONG bytes);

    // False, with the block kept, when it is of another kind. Faults when there is no such block.
    bool Free(MemoryKind kind, void* memory);

    // Bus memory that somebody else owns. Unmapping faults unless address and size are those of a mapping.
    void* MapForClient(ULONG busAddress, ULONG bytes);
    void UnmapForClient(void* memory, ULONG bytes);

    // The OpenGL client's view of a whole block of PCI or AGP memory that begins at the bus address, in
    // the user range of its process. Null when the size word fits the block neither as a byte count nor as
    // a page count shifted by kClientMapPageShift, or the block is of another kind. The views stay until
    // the miniport goes, since nothing takes them back.
    void* MapIntoClient(ULONG busAddress, ULONG sizeWord, MemoryKind kind);

    ULONG BusAddress(void* memory) const { return blocks_.at(memory).busAddress; }

    // The pages of a locked block are not neighbours on the bus.
    ULONG PageAddress(void* memory, ULONG page) const { return blocks_.at(memory).PageAddress(page); }

    LiveBlocks Live() const;

    // `Limit(MemoryKind::Agp).blocks = 2` leaves the channel two buffers.
    MemoryLimit& Limit(MemoryKind kind) { return limits_[static_cast<int>(kind)]; }

private:
    struct Block {
        MemoryKind kind;
        ULONG busAddress;  // 0 for plain memory
        ULONG scatteredPages = 0;
        int file = -1;  // of PCI and AGP memory, which a client may map too
        ULONG bytes = 0;

        ULONG PageAddress(ULONG page) const;
    };

    void* AllocateLocked(ULONG bytes);
    int Count(MemoryKind kind) const;
    ULONG PlaceOnBus(MemoryKind kind, ULONG bytes);
    void Release(void* memory, const Block& block);

    Environment& environment_;
    std::map<void*, Block> blocks_;
    std::map<void*, ULONG> clientMappings_;
    std::vector<std::unique_ptr<UserMemory>> clientViews_;
    std::map<ULONG, ULONG> busRanges_;  // start to end
    std::array<MemoryLimit, kMemoryKinds> limits_;
    bool placeHigh_ = false;
};

}  // namespace sim
