/*
 * Copies rows of pixels from system memory into a surface with the processor. DdBltFromSystem
 * decides whether a blit qualifies, acquires the engine and calls through SurfaceCopyHook. The
 * routine there by default waits until the surface is idle, then passes its processor address to
 * CopyPixels, which goes line by line.
 */
#include "directdraw/upload.h"

#include <cstring>

#include "core/rect.h"
#include "directdraw/engine_access.h"

namespace {

constexpr ULONG kSmallestCopiedPixel = 4;

// Pixels of four bits lie two to a byte, the first in the high half.
void CopyNibbles(BYTE* pjToLine, LONG xTo, const BYTE* pjFromLine, LONG xFrom, LONG cPixels) {
    constexpr BYTE kNibble = 0xF;
    const auto shiftOf = [](LONG x) { return x % 2 ? 0 : 4; };
    // Within one line, a move to the right starts at the last pixel. Going forwards from x 0 to x
    // 1 would overwrite pixel 1 before it was read, and smear pixel 0 along the line.
    const bool bBackwards = pjToLine == pjFromLine && xFrom < xTo;
    for (LONG n = 0; n < cPixels; ++n) {
        const LONG i = bBackwards ? cPixels - 1 - n : n;
        const BYTE jPixel = pjFromLine[(xFrom + i) / 2] >> shiftOf(xFrom + i) & kNibble;
        BYTE& jPair = pjToLine[(xTo + i) / 2];
        jPair = (jPair & ~(kNibble << shiftOf(xTo + i))) | jPixel << shiftOf(xTo + i);
    }
}

void CopyLine(BYTE* pjToLine, LONG xTo, const BYTE* pjFromLine, LONG xFrom, LONG cPixels, LONG cBits) {
    // The OR is odd as soon as one of the three is, and then some pixel shares its byte with one
    // outside the copy. If all are even, whole bytes move: x 6 starts at byte 3.
    if (cBits == 4 && (xTo | xFrom | cPixels) % 2 != 0)
        return CopyNibbles(pjToLine, xTo, pjFromLine, xFrom, cPixels);
    std::memmove(pjToLine + xTo * cBits / 8, pjFromLine + xFrom * cBits / 8, cPixels * cBits / 8);
}

bool IsCopiedByLines(const DdSurfaceRecord& record) {
    return record.pvCpu && record.dwBpp >= kSmallestCopiedPixel && record.dwFourCC != four_cc::kYv12;
}

}  // namespace

SurfaceCopyRoutine SurfaceCopyHook = CopySurfaceFromSystem;

void CopyPixels(const SystemPixels& src, POINTL ptlSrc, BYTE* pjDst, LONG lDstPitch, const RECTL& rclDst) {
    const LONG cLines = Height(rclDst);
    // Within one image, a move down takes the bottom line first, so that no source line is
    // overwritten before it is copied.
    const bool bUpwards = pjDst == src.pjFirst && ptlSrc.y < rclDst.top;
    for (LONG n = 0; n < cLines; ++n) {
        const LONG i = bUpwards ? cLines - 1 - n : n;
        CopyLine(pjDst + (rclDst.top + i) * lDstPitch, rclDst.left, src.pjFirst + (ptlSrc.y + i) * src.lPitch,
                 ptlSrc.x, Width(rclDst), src.cBitsPerPixel);
    }
}

void CopySurfaceFromSystem(const SystemPixels& src, POINTL ptlSrc, DdSurfaceRecord& dst,
                           const RECTL& rclDst) {
    WaitForSurfaceIdle(*dst.ppdev, dst);
    CopyPixels(src, ptlSrc, dst.pvCpu, dst.lPitch, rclDst);
}

bool DdBltFromSystem(PDEV& pdev, const DD_BLTDATA& data) {
    DdSurfaceRecord& dst = *RecordOf(data.lpDDDestSurface);
    // The copy is line for line, so a stretch is left to the runtime.
    if (!IsCopiedByLines(dst) || SizeOf(data.rDest) != SizeOf(data.rSrc)) return false;
    if (IsRectEmpty(data.rDest)) return true;

    DdAcquireEngine(pdev);
    const DD_SURFACE_GLOBAL& src = *data.lpDDSrcSurface->lpGbl;
    // The source is described with the destination's depth, as nothing here converts pixels.
    SurfaceCopyHook({reinterpret_cast<const BYTE*>(src.fpVidMem), src.lPitch, dst.dwBpp}, TopLeft(data.rSrc),
                    dst, data.rDest);
    return true;
}
