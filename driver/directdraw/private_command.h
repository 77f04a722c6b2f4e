// ZLM0 surfaces: blocks of a client's memory through which the driver's own components send it commands.
#pragma once

#include "platform/ddraw_callbacks.h"

// The runtime is left to supply the block.
bool CreatePrivateCommandSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface);

// Lets go of the client that tracks the overlay through this surface, if there is one.
void ForgetTrackerOnDestroy(PDEV& pdev, const DD_SURFACE_LOCAL& surface);

// What the Lock, Unlock and Blt callbacks do for such a surface. Each gives the callback's result.
DWORD LockPrivateCommandSurface(DD_LOCKDATA& data);
DWORD ProcessPrivateCommand(PDEV& pdev, DD_UNLOCKDATA& data);
DWORD PrivateBltHook(PDEV& pdev, DD_BLTDATA& data);
