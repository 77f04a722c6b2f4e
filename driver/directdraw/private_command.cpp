#include "directdraw/private_command.h"

// TODO: serve the private interfaces. Until then their surfaces cannot be created.

bool CreatePrivateCommandSurface(PDEV&, DD_SURFACE_LOCAL&) {
    return false;
}

void ForgetTrackerOnDestroy(PDEV&, const DD_SURFACE_LOCAL&) {}
