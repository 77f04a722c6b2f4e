// Copies from system memory into a surface, which the processor makes itself.
#pragma once

#include "directdraw/surface_record.h"
#include "platform/ddraw_callbacks.h"

struct SystemPixels {
    const BYTE* pjFirst;  // of the whole image
    LONG lPitch;
    ULONG cBitsPerPixel;  // 4, or whole bytes; the same as the destination's
};

// Waits for nothing. The two images may be one, and the rectangles may overlap.
void CopyPixels(const SystemPixels& src, POINTL ptlSrc, BYTE* pjDst, LONG lDstPitch, const RECTL& rclDst);

// Waits until the destination is idle, and fills its rectangle from the source's corner on.
using SurfaceCopyRoutine = void (*)(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst,
                                    const RECTL& rclDst);

void CopySurfaceFromSystem(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst, const RECTL& rclDst);

// CopySurfaceFromSystem, until SelectSurfaceCopyRoutine finds that the processor has a faster way.
extern SurfaceCopyRoutine SurfaceCopyHook;

// False for what is not a plain copy of lines.
bool DdBltFromSystem(PDEV& pdev, const DD_BLTDATA& data);
