#include "directdraw/lock.h"

// TODO: test whether the surface is busy, and map the frame buffer. So far all is left to the runtime.

DWORD APIENTRY DdLock(DD_LOCKDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdUnlock(DD_UNLOCKDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdMapMemory(DD_MAPMEMORYDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}
