#include "core/linear_slots.h"

#include "core/offscreen_surface.h"
#include "core/pool.h"

namespace {

ULONG SlotAfter(const LinearSlotTable& table, ULONG iSlot) {
    return iSlot + 1 < table.cSlots ? iSlot + 1 : 0;
}

// The next slot without a valid copy or, when the search comes full circle, simply the next slot.
ULONG ChooseSlot(const LinearSlotTable& table) {
    ULONG iSlot = table.iNext;
    do {
        const OffscreenSurface* pOwner = table.apOwners[iSlot];
        if (!pOwner || !pOwner->copy.bValid) break;
        iSlot = SlotAfter(table, iSlot);
    } while (iSlot != table.iNext);
    return iSlot;
}

}  // namespace

bool InitLinearSlots(LinearSlotTable& table, ULONG cjSlot, ULONG cSlots) {
    table = {.pjMemory = PoolAlloc<BYTE>(cjSlot * cSlots),
             .apOwners = PoolAlloc<OffscreenSurface*>(cSlots),
             .cjSlot = cjSlot,
             .cSlots = cSlots,
             .iNext = 0};
    if (table.pjMemory && table.apOwners) return true;

    FreeLinearSlots(table);
    return false;
}

void FreeLinearSlots(LinearSlotTable& table) {
    PoolFree(table.pjMemory);
    PoolFree(table.apOwners);
}

bool TakeLinearSlot(LinearSlotTable& table, OffscreenSurface& surface) {
    if (!table.pjMemory || SurfaceBytes(surface) > table.cjSlot) return false;

    const ULONG iSlot = ChooseSlot(table);
    OffscreenSurface*& pOwner = table.apOwners[iSlot];
    if (pOwner) pOwner->copy = {};
    pOwner = &surface;
    surface.copy = {.pjBits = table.pjMemory + iSlot * table.cjSlot, .bValid = true, .iSlot = iSlot};
    table.iNext = SlotAfter(table, iSlot);
    return true;
}

void ReleaseLinearSlot(LinearSlotTable& table, OffscreenSurface& surface) {
    if (surface.copy.pjBits) table.apOwners[surface.copy.iSlot] = nullptr;
    surface.copy = {};
}
