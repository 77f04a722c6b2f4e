// Takes the pointer that the engine draws off the primary while DirectDraw reads or writes there.
#pragma once

#include "directdraw/surface_record.h"

// Either record may be null. Without a rectangle, the whole surface counts.
void DdExcludePointer(PDEV& pdev, const DdSurfaceRecord* pDst, const DdSurfaceRecord* pSrc = nullptr,
                      const RECTL* prclDst = nullptr, const RECTL* prclSrc = nullptr);
void DdRestorePointer(PDEV& pdev, const DdSurfaceRecord* pDst, const DdSurfaceRecord* pSrc = nullptr);
