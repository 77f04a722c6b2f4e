// The small services that a head shares with the miniport: its lock routine, the vertical interrupt and
// mapped events.
#pragma once

#include "core/pdev.h"

// Fills PDEV::engineLock.
bool MpQueryEngineLock(PDEV& pdev);

void EnableVsyncInterrupt(PDEV& pdev);

// For EngMapEvent. The driver keeps nothing that would have to be freed with the event.
BOOL APIENTRY EventMapCallback(DRIVEROBJ* pDriverObject);
