#include "directdraw/video_port.h"

// TODO: drive the port. None can be created yet.

bool IsVideoPortBuffer(const PDEV&, const DD_SURFACE_LOCAL&) {
    return false;
}

void StopVideoPortForSurface(PDEV&) {}
