// The video port, which captures fields from an external source into DirectDraw surfaces.
#pragma once

#include "platform/ddraw_objects.h"

// Whether the running port writes to the surface.
bool IsVideoPortBuffer(const PDEV& pdev, const DD_SURFACE_LOCAL& surface);

void StopVideoPortForSurface(PDEV& pdev);
