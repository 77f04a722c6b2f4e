// What a head learns about its board and the machine before anything else is done.
#pragma once

#include "chip/chip_type.h"

struct AdapterIdentity {
    ULONG ulBoard;
    bool bFirstCrtc;
    ULONG ulHead;
    ULONG ulMiscMiniport;
    ChipType ulChipType;
    ULONG ulChipRaw;  // 18 for a type-18 chip, which is driven as type 15; else 0
    bool bOpenGL;
    FLONG flCpu;
    bool bMultiProcessor;
};

// False when the miniport does not tell the head or the chip type.
bool QueryAdapterIdentity(AdapterIdentity& identity, HANDLE hDriver);
