// Copies that leave out the source's pixels of one colour. The chip compares with the key itself, but it
// neither stretches nor does so at 24 bpp.
#include "core/engine_bitmap.h"
#include "core/scope_exit.h"
#include "gdi2d/image_load.h"
#include "gdi2d/punt.h"
#include "gdi2d/screen_copy.h"
#include "gdi2d/screen_read.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

namespace {

// Widened to 64 bits because a difference of two LONGs may not fit in one: 2147483647 - (-1) is
// 2147483648.
bool HaveSameSize(const RECTL& rclA, const RECTL& rclB) {
    return LONGLONG{rclA.right} - rclA.left == LONGLONG{rclB.right} - rclB.left &&
           LONGLONG{rclA.bottom} - rclA.top == LONGLONG{rclB.bottom} - rclB.top;
}

// Only for a device surface, since it reads the surface's heap block; ChooseWorker tests for that
// first.
bool IsInAgpHeap(const DrawingSurface& side) {
    return side.Surface().pBlock->pHeap == side.Device().offscreen.pAgpHeap;
}

// The pieces run in no set order, so a copy that overlaps itself could read pixels it has already
// overwritten; that case goes to the fallback.
bool CanCopyOnChip(const Transfer& transfer, const RECTL& rclDst, const RECTL& rclSrc) {
    return IsTrivialTranslation(transfer.pxlo) &&
           !(IsInAgpHeap(transfer.target) && IsInAgpHeap(transfer.source)) &&
           !(IsWithinOneSurface(transfer) && RectsOverlap(rclDst, rclSrc));
}

// Null sends the call to the fallback. The target must already be known to be a device surface.
TransferWorker ChooseLoader(const Transfer& transfer) {
    if (IsInAgpHeap(transfer.target)) return nullptr;
    if (IsNative(transfer, transfer.source)) return TransparentLoadNative;

    // For an indexed source the key is itself an index, so it must lie inside the colour vector:
    // key 16 with 16 entries is refused.
    if (!HasColorVector(transfer.pxlo) || transfer.iTransColor >= transfer.pxlo->cEntries) return nullptr;
    switch (transfer.source.pso->iBitmapFormat) {
        case BMF_4BPP: return TransparentLoad4bpp;
        case BMF_8BPP: return TransparentLoad8bpp;
        default: return nullptr;
    }
}

TransferWorker ChooseWorker(const Transfer& transfer, const RECTL& rclDst, const RECTL& rclSrc) {
    if (!transfer.target.IsDevice() || transfer.pdev.mode.iBitmapFormat == BMF_24BPP) return nullptr;
    if (!transfer.source.IsDevice()) return ChooseLoader(transfer);
    return CanCopyOnChip(transfer, rclDst, rclSrc) ? TransparentCopyScreen : nullptr;
}

// Lets the graphics engine draw, under one bracket for both paths. Rectangles of unequal size
// arrive here uncut, which is why the source is checked against its bounds before it is copied.
BOOL TransparentBltFallback(const Transfer& transfer, CLIPOBJ* pco, const RECTL& rclDst, const RECTL& rclSrc,
                            ULONG ulReserved) {
    const auto drawFrom = [&](const DrawingSurface& source, const RECTL& rclFrom) {
        return HandToEngine(transfer.target, source, [&](SURFOBJ* psoDst, SURFOBJ* psoSrc) {
            return EngTransparentBlt(psoDst, psoSrc, pco, transfer.pxlo, &rclDst, &rclFrom,
                                     transfer.iTransColor, ulReserved);
        });
    };
    const DrawingBracket bracket{transfer.pdev, transfer.target, pco, rclDst, transfer.source, rclSrc};
    if (!transfer.target.IsDevice() || !transfer.source.IsDevice()) return drawFrom(transfer.source, rclSrc);

    // The graphics engine reads system memory faster, and what it draws cannot then overwrite its source.
    if (IsRectEmpty(rclSrc) || !RectContainsRect(transfer.source.Bounds(), rclSrc)) return FALSE;
    SURFOBJ* psoCopy = CreateTempEngineSurface(transfer.pdev, SizeOf(rclSrc));
    if (!psoCopy) return FALSE;
    // Runs on leaving the function, after drawFrom has finished with the copy.
    const ScopeExit deleteCopy{[=] { DeleteTempEngineSurface(psoCopy); }};

    // The copy holds only the source rectangle, so the engine must read from its origin: (30,
    // 40)-(50, 60) becomes (0, 0)-(20, 20).
    const RECTL rclCopy = RectAt({}, SizeOf(rclSrc));
    CopyBitmapBits(*psoCopy, *transfer.source.pBitmap, rclCopy, TopLeft(rclSrc));
    return drawFrom(ResolveSurface(psoCopy), rclCopy);
}

}  // namespace

BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                const RECTL* prclDst, const RECTL* prclSrc, ULONG iTransColor,
                                ULONG ulReserved) {
    const DrawingSurface target = ResolveSurface(psoDst);
    const DrawingSurface source = ResolveSurface(psoSrc);
    PDEV* ppdev = DeviceOf(target, source);
    if (!ppdev) {
        return EngTransparentBlt(target.pso, source.pso, pco, pxlo, prclDst, prclSrc, iTransColor,
                                 ulReserved);
    }
    const Transfer transfer{*ppdev, target, source, pxlo, kRop4SourceCopy, iTransColor};
    // Cutting moves both sides pixel for pixel, which would be wrong for a stretch, so a stretch
    // leaves before it.
    if (!HaveSameSize(*prclDst, *prclSrc)) {
        return TransparentBltFallback(transfer, pco, *prclDst, *prclSrc, ulReserved);
    }

    RECTL rclDst = *prclDst;
    POINTL ptlSrc = TopLeft(*prclSrc);
    // Nothing to draw counts as success.
    if (!CutToSurfaces(target, source, rclDst, ptlSrc)) return TRUE;
    // Rebuilt from the cut target, so that the overlap test sees just the pixels that will be
    // copied.
    const RECTL rclSrc = RectAt(ptlSrc, SizeOf(rclDst));

    const TransferWorker pfnWorker = ChooseWorker(transfer, rclDst, rclSrc);
    if (!pfnWorker) return TransparentBltFallback(transfer, pco, rclDst, rclSrc, ulReserved);
    RunTransfer(pfnWorker, transfer, pco, rclDst, ptlSrc);
    return TRUE;
}
