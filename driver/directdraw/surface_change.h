// What must follow when a client changes a surface's pixels, by a blit or through a lock.
#pragma once

#include "directdraw/surface_record.h"

// Has Direct3D make its copies of the texture again before it next uses them.
void MarkTextureCopiesStale(const DD_SURFACE_LOCAL& surface);
void MarkTextureCopiesStale(const DdSurfaceRecord& record);

// Renews what is shown in the surface's place: the frame of a stretched primary, an overlay's prescaled
// picture.
void RefreshShownCopy(PDEV& pdev, const DD_SURFACE_LOCAL& surface);
