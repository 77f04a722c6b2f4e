// Bitmaps that the graphics engine manages and draws on itself, held locked by the driver.
#pragma once

#include "platform/gdi.h"

struct OffscreenSurface;

// A top-down bitmap of the screen's format. With null bits the graphics engine allocates them, and
// chooses the stride. Null on failure.
SURFOBJ* CreateEngineBitmap(PDEV& pdev, SIZEL sizl, LONG lStride, void* pvBits);

// A bitmap over a surface's video memory.
SURFOBJ* CreateTempEngineSurface(PDEV& pdev, const OffscreenSurface& surface);

// Unlocks and deletes a bitmap of either kind. Null is ignored.
void DeleteTempEngineSurface(SURFOBJ* pso);
