#include "d3d/buffers.h"

#include "d3d/device.h"

// TODO: the driver's own vertex buffers. The runtime keeps them all.

DWORD APIENTRY CanCreateD3DBuffer(DD_CANCREATESURFACEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY CreateD3DBuffer(DD_CREATESURFACEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DestroyD3DBuffer(DD_DESTROYSURFACEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY LockD3DBuffer(DD_LOCKDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY UnlockD3DBuffer(DD_UNLOCKDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

bool CreateD3DBufferPool(PDEV&) {
    return true;
}

void DestroyD3DBufferPool(PDEV&) {}
