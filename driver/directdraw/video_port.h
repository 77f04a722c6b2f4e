// The video port, which captures fields from an external source into DirectDraw surfaces.
#pragma once

#include "platform/ddraw_objects.h"

struct VideoPortState {
    bool bInterleaved;  // the last update of the port had both fields woven into one surface
};

// Whether the running port writes to the surface.
bool IsVideoPortBuffer(const PDEV& pdev, const DD_SURFACE_LOCAL& surface);

void StopVideoPortForSurface(PDEV& pdev);
