// What DirectDraw keeps for a head, and its share in enabling a surface and in switching modes.
#pragma once

#include "platform/types.h"

struct PDEV;

struct DirectDrawState {
    bool bExclusive;
    LONGLONG qwFramePeriod;  // in ticks of the performance counter; 0 when it is not known
};

bool DdEnableHardware(PDEV& pdev);
void DdAssertMode(PDEV& pdev, bool bEnable);

// Hands over what must outlive a mode change.
void DdResetPdev(const PDEV& pdevOld, PDEV& pdevNew);

// Tells a capture client that the mode is about to change.
void NotifyClientCallback(PDEV& pdev);

void FreeDerivedSurfacePool(PDEV& pdev);
