/*
 * Backs each AGP heap with pages mapped at a bus address of its own and hands out blocks
 * first-fit, recorded by linear address. The two driver entry points at the end find their heap
 * from the handle and pass the request on.
 */
#include "sim/runtime/agp_heap.h"

#include <sys/mman.h>

#include <algorithm>

#include "sim/engine/engine.h"

namespace sim {
namespace {

// Above the AGP memory that the miniport hands out, with room for each head's heap.
constexpr ULONG kFirstAperture = 0xE0000000;
constexpr ULONG kApertureStep = 0x04000000;

ULONG FreeAperture(const AgpHeap* newHeap) {
    ULONG start = kFirstAperture;
    // The new heap is skipped because its own bus address is not set yet. With heaps at 0xE0000000
    // and 0xE8000000, the search stops at the gap, 0xE4000000.
    const auto isThere = [&](const AgpHeap* heap) { return heap != newHeap && heap->BusStart() == start; };
    while (std::ranges::any_of(AgpHeap::All(), isThere)) start += kApertureStep;
    return start;
}

}  // namespace

AgpHeap::AgpHeap(Bus& bus, ULONG size)
    : bus_{bus}, pages_{size, PROT_READ | PROT_WRITE}, busStart_{FreeAperture(this)} {
    bus_.Map(busStart_, pages_.Bytes());
}

AgpHeap::~AgpHeap() {
    if (!blocks_.empty()) Fault("the driver keeps %zu blocks of an AGP heap that is going", blocks_.size());
    bus_.Unmap(busStart_);
}

FLATPTR AgpHeap::Allocate(ULONG size, ULONG alignment) {
    const auto aligned = [step = std::max<ULONG>(alignment, 1)](ULONG offset) {
        return (offset + step - 1) / step * step;
    };
    ULONG offset = 0;
    for (const auto& [start, length] : blocks_) {
        // Blocks come in address order, and offset is the aligned end of the one before: 100 bytes
        // at 0 with alignment 64 give 128. The 64-bit sum keeps a huge size from wrapping round
        // and seeming to fit.
        if (ULONGLONG{offset} + size <= start - LinearStart()) break;
        offset = aligned(start - LinearStart() + length);
    }
    if (size == 0 || ULONGLONG{offset} + size > pages_.Bytes().size()) return 0;
    blocks_[LinearStart() + offset] = size;
    return LinearStart() + offset;
}

void AgpHeap::Free(FLATPTR block) {
    if (blocks_.erase(block) == 0) Fault("%#x is no block of the AGP heap", block);
}

}  // namespace sim

CALLED_BY_DRIVER FLATPTR APIENTRY HeapVidMemAllocAligned(VIDEOMEMORY* pVidMem, DWORD dwWidth, DWORD dwHeight,
                                                         SURFACEALIGNMENT* pAlignment, LONG* plNewPitch) {
    if (dwHeight != 1) sim::Fault("a block of %u lines is asked of a linear heap", dwHeight);
    if (sim::Engine::Current().RefusesAllocation()) return 0;
    *plNewPitch = dwWidth;
    // With one line, the width is the block's size in bytes.
    return sim::AgpHeap::Of(pVidMem->lpHeap).Allocate(dwWidth, pAlignment->Linear.dwStartAlignment);
}

CALLED_BY_DRIVER void APIENTRY VidMemFree(VMEMHEAP* pHeap, FLATPTR fpBlock) {
    sim::AgpHeap::Of(pHeap).Free(fpBlock);
}
