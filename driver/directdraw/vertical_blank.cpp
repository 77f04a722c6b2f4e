#include "directdraw/vertical_blank.h"

// TODO: read the line counter. So far both are declined.

DWORD APIENTRY DdWaitForVerticalBlank(DD_WAITFORVERTICALBLANKDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdGetScanLine(DD_GETSCANLINEDATA*) {
    return DDHAL_DRIVER_NOTHANDLED;
}
