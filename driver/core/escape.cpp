// The escapes through which the OpenGL client and the configuration tools reach the driver.

#include "platform/ddi.h"

// TODO: the escapes. Every one is answered as not supported.
ULONG APIENTRY DrvEscape(SURFOBJ*, ULONG, ULONG, void*, ULONG, void*) {
    return 0;
}
