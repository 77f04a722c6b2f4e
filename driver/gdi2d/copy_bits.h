// Copies between any two surfaces of a drawing call.
#pragma once

#include "gdi2d/raster_op.h"

// Copies with the raster operation in the device's ulLastRop4, which reads neither a pattern nor a mask.
// Opens a drawing bracket of its own.
BOOL CopyBitsDispatch(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL* prclDst,
                      const POINTL* pptlSrc);
