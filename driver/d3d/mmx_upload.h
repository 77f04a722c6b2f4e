// The copy from system memory for processors with MMX.
#pragma once

#include "directdraw/upload.h"

// A SurfaceCopyRoutine. For a 4-4-4-4 texture with an alternate copy, it also finds out whether every texel
// is either opaque or clear.
void CpuCopyRectWaitIdle(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst, const RECTL& rclDst);
