#include "core/mp_services.h"

#include "core/mp_call.h"

bool MpQueryEngineLock(PDEV& pdev) {
    return MpCall<ioctl::QueryEngineLock>(pdev.hDriver, pdev.engineLock);
}

void EnableVsyncInterrupt(PDEV& pdev) {
    EnableInterruptSource(pdev.pRegisters, interrupt::kVerticalSync);
}

BOOL APIENTRY EventMapCallback(DRIVEROBJ*) {
    return TRUE;
}
