// Copies of small surfaces in system memory, which the processor reads faster than video memory and
// without waiting for the chip. Whatever draws into a surface either redraws its copy or drops it.
#pragma once

#include "platform/types.h"

struct OffscreenSurface;

// A surface's hold on a slot.
struct LinearSlot {
    BYTE* pjBits;  // laid out like the surface itself; null when it holds no slot
    bool bValid;
    ULONG iSlot;
};

struct LinearSlotTable {
    BYTE* pjMemory;  // null while the table is unusable
    OffscreenSurface** apOwners;
    ULONG cjSlot;
    ULONG cSlots;
    ULONG iNext;
};

bool InitLinearSlots(LinearSlotTable& table, ULONG cjSlot, ULONG cSlots);
void FreeLinearSlots(LinearSlotTable& table);

// False when the surface is too large. When every slot holds a valid copy, one of them is dropped.
bool TakeLinearSlot(LinearSlotTable& table, OffscreenSurface& surface);
void ReleaseLinearSlot(LinearSlotTable& table, OffscreenSurface& surface);
