#include "directdraw/blt.h"

// TODO: draw. So far every blit is declined.

DWORD APIENTRY DdBlt(DD_BLTDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdGetBltStatus(DD_GETBLTSTATUSDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

bool FillSurfaceRect(DdSurfaceRecord&, const RECTL&, ULONG, ULONG) {
    return false;
}
