// Bitmaps that the graphics engine manages and draws on itself, held locked by the driver.
#pragma once

#include "platform/gdi.h"

// A top-down bitmap of the screen's format over the given pixels. Without any, the graphics engine
// allocates them and chooses the stride. Null on failure.
SURFOBJ* CreateTempEngineSurface(PDEV& pdev, SIZEL sizl, LONG lStride = 0, void* pvBits = nullptr);

// Null is ignored.
void DeleteTempEngineSurface(SURFOBJ* pso);
