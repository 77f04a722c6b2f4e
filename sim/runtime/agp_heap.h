// The AGP heap that the DirectDraw runtime backs for a head, and from which the driver takes blocks through
// HeapVidMemAllocAligned and VidMemFree.
#pragma once

#include <map>

#include "platform/ddraw_objects.h"
#include "sim/bus.h"
#include "sim/chip/memory.h"
#include "sim/engine/live.h"

namespace sim {

class AgpHeap : public Live<AgpHeap> {
public:
    static constexpr char kName[] = "AGP heap";

    AgpHeap(Bus& bus, ULONG size);

    // Faults when the driver still has a block.
    ~AgpHeap();
    AgpHeap(const AgpHeap&) = delete;
    AgpHeap& operator=(const AgpHeap&) = delete;

    VMEMHEAP* Handle() { return reinterpret_cast<VMEMHEAP*>(this); }
    FLATPTR LinearStart() const { return reinterpret_cast<FLATPTR>(pages_.Bytes().data()); }
    ULONG BusStart() const { return busStart_; }

    // The linear address of the first place that is large enough, or 0.
    FLATPTR Allocate(ULONG size, ULONG alignment);
    void Free(FLATPTR block);

    // The sizes of the blocks in use, by their linear addresses.
    const std::map<FLATPTR, ULONG>& Blocks() const { return blocks_; }

private:
    Bus& bus_;
    Pages pages_;
    ULONG busStart_;
    std::map<FLATPTR, ULONG> blocks_;
};

}  // namespace sim
