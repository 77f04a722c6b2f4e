// The pixel formats offered to OpenGL.

#include "platform/ddi.h"

// TODO: the table of formats, and the tracking of the windows that use them. None is offered so far.

LONG APIENTRY DrvDescribePixelFormat(DHPDEV, LONG, ULONG, PIXELFORMATDESCRIPTOR*) {
    return 0;
}

BOOL APIENTRY DrvSetPixelFormat(SURFOBJ*, LONG, HWND) {
    return FALSE;
}

// The client presents its frames itself, through an escape.
BOOL APIENTRY DrvSwapBuffers(SURFOBJ*, WNDOBJ*) {
    return TRUE;
}
