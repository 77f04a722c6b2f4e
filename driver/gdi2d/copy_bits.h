// Copies between any two surfaces of a drawing call.
#pragma once

#include "gdi2d/raster_op.h"

// The raster operation reads neither a pattern nor a mask. Opens a drawing bracket of its own.
BOOL CopyBitsDispatch(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL rclDst,
                      POINTL ptlSrc, ROP4 rop4);
