#include "directdraw/upload.h"

#include <cstring>

#include "core/rect.h"
#include "directdraw/engine_access.h"

namespace {

constexpr ULONG kSmallestCopiedPixel = 4;

constexpr LONG BytesIn(LONG cPixels, LONG cBitsPerPixel) {
    return cPixels * cBitsPerPixel / 8;
}

bool IsCopiedByLines(const DdSurfaceRecord& record) {
    return record.pvCpu && record.dwBpp >= kSmallestCopiedPixel && record.dwFourCC != four_cc::kYv12;
}

}  // namespace

SurfaceCopyRoutine SurfaceCopyHook = CopySurfaceFromSystem;

void CopySurfaceFromSystem(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst,
                           const RECTL& rclDst) {
    const BYTE* const pjSrc = src.pjFirst + ptlSrc.y * src.lPitch + BytesIn(ptlSrc.x, src.cBitsPerPixel);
    BYTE* const pjDst = dst.pvCpu + rclDst.top * dst.lPitch + BytesIn(rclDst.left, src.cBitsPerPixel);
    const LONG cjLine = BytesIn(Width(rclDst), src.cBitsPerPixel);

    WaitForSurfaceIdle(*dst.ppdev, dst);
    for (LONG y = 0; y < Height(rclDst); ++y) {
        std::memcpy(pjDst + y * dst.lPitch, pjSrc + y * src.lPitch, cjLine);
    }
}

bool DdBltFromSystem(PDEV& pdev, const DD_BLTDATA& data) {
    DdSurfaceRecord& dst = *RecordOf(data.lpDDDestSurface);
    const bool bEnlarges = Width(data.rDest) > Width(data.rSrc) || Height(data.rDest) > Height(data.rSrc);
    if (!IsCopiedByLines(dst) || bEnlarges) return false;
    if (IsRectEmpty(data.rDest)) return true;

    DdAcquireEngine(pdev);
    const DD_SURFACE_GLOBAL& src = *data.lpDDSrcSurface->lpGbl;
    SurfaceCopyHook({reinterpret_cast<const BYTE*>(src.fpVidMem), src.lPitch, dst.dwBpp}, TopLeft(data.rSrc),
                    dst, data.rDest);
    return true;
}
