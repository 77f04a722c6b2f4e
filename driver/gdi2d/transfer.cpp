/*
 * Trims a transfer to the pixels both surfaces have, runs the chosen worker on each piece the clip
 * leaves, and keeps a target's system-memory copy in step. CutToSurfaces has to come first,
 * because a worker expects a rectangle that is not empty and lies within both sides. A worker that
 * has loaded pixels then passes them to UpdateSystemCopy.
 */
#include "gdi2d/transfer.h"

#include "gdi2d/clip.h"
#include "gdi2d/drawing_bracket.h"
#include "gdi2d/source_lines.h"

namespace {

SIZEL SizeOf(const DrawingSurface& side) {
    return side.IsDevice() ? side.pBitmap->sizl : side.pso->sizlBitmap;
}

// Along one axis, and in 64 bits, since the coordinates may be anything.
bool CutSpan(LONG& lFirst, LONG& lEnd, LONG& lSource, LONG cTargetPixels, LONG cSourcePixels) {
    // The target coordinate where source pixel 0 lands. A span -5..20 from source pixel 2, with a
    // 10-pixel source, has origin -7: it is cut to 0..3 and starts at source pixel 7.
    const LONGLONG llSourceOrigin = LONGLONG{lFirst} - lSource;
    const auto llFirst = std::max<LONGLONG>({lFirst, 0, llSourceOrigin});
    const auto llEnd = std::min<LONGLONG>({lEnd, cTargetPixels, llSourceOrigin + cSourcePixels});
    if (llFirst >= llEnd) return false;

    lFirst = llFirst;
    lEnd = llEnd;
    lSource = llFirst - llSourceOrigin;
    return true;
}

}  // namespace

bool CutToSurfaces(const DrawingSurface& target, const DrawingSurface& source, RECTL& rclDst,
                   POINTL& ptlSrc) {
    const SIZEL sizlTarget = SizeOf(target);
    const SIZEL sizlSource = SizeOf(source);
    // When only the second axis has no overlap, the first is already cut, so the outputs are
    // meaningless after false.
    return CutSpan(rclDst.left, rclDst.right, ptlSrc.x, sizlTarget.cx, sizlSource.cx) &&
           CutSpan(rclDst.top, rclDst.bottom, ptlSrc.y, sizlTarget.cy, sizlSource.cy);
}

void RunTransfer(TransferWorker pfnWorker, const Transfer& transfer, CLIPOBJ* pco, const RECTL& rclDst,
                 POINTL ptlSrc, ULONG iDirection) {
    const RECTL rclSrc = RectAt(ptlSrc, SizeOf(rclDst));
    const DrawingBracket bracket{transfer.pdev, transfer.target, pco, rclDst, transfer.source, rclSrc};
    const auto transferPiece = [&](const RECTL& rcl, POINTL ptl) { pfnWorker(transfer, rcl, ptl); };
    ForEachClipRect(pco, rclDst, ptlSrc, transferPiece, iDirection);
}

void UpdateSystemCopy(const Transfer& transfer, const RECTL& rcl, const BYTE* pjPixels, LONG lStride) {
    OffscreenSurface& surface = transfer.target.Surface();
    if (!IsPlainCopy(transfer)) DropSystemCopy(surface);
    if (!surface.copy.bValid) return;

    const LONG cjPixel = transfer.pdev.mode.cjPixel;
    CopyLines(surface.copy.pjBits + PixelOffset(TopLeft(rcl), surface.lStride, cjPixel), surface.lStride,
              pjPixels, lStride, Width(rcl) * cjPixel, Height(rcl));
}
