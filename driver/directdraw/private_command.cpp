#include "directdraw/private_command.h"

// TODO: serve the private interfaces. Until then their surfaces cannot be created.

bool CreatePrivateCommandSurface(PDEV&, DD_SURFACE_LOCAL&) {
    return false;
}

void ForgetTrackerOnDestroy(PDEV&, const DD_SURFACE_LOCAL&) {}

DWORD LockPrivateCommandSurface(DD_LOCKDATA&) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD ProcessPrivateCommand(PDEV&, DD_UNLOCKDATA&) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD PrivateBltHook(PDEV&, DD_BLTDATA&) {
    return DDHAL_DRIVER_NOTHANDLED;
}
