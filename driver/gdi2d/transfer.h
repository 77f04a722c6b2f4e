// What the transfers between two surfaces share. A call chooses one worker, by the kinds and formats of its
// surfaces, and runs it on each piece that the clip leaves.
#pragma once

#include "core/pdev.h"
#include "gdi2d/drawing_surface.h"
#include "gdi2d/raster_op.h"

struct Transfer {
    PDEV& pdev;
    DrawingSurface target;
    DrawingSurface source;
    XLATEOBJ* pxlo;  // may be null
    ROP4 rop4 = kRop4SourceCopy;
    ULONG iTransColor = 0;  // for the transparent workers
};

// The rectangle is not empty, and lies within both surfaces.
using TransferWorker = void (*)(const Transfer&, const RECTL& rclDst, POINTL ptlSrc);

// Cuts a transfer down to the pixels that both surfaces have. False when there are none.
bool CutToSurfaces(const DrawingSurface& target, const DrawingSurface& source, RECTL& rclDst, POINTL& ptlSrc);

// Within a drawing bracket of its own.
void RunTransfer(TransferWorker pfnWorker, const Transfer& transfer, CLIPOBJ* pco, const RECTL& rclDst,
                 POINTL ptlSrc, ULONG iDirection = CD_ANY);

// For a worker that has loaded these pixels, of the screen's format: a plain copy also goes into the target's
// copy in system memory, and any other raster operation drops that.
void UpdateSystemCopy(const Transfer& transfer, const RECTL& rcl, const BYTE* pjPixels, LONG lStride);

inline bool HasColorVector(const XLATEOBJ* pxlo) {
    return pxlo && pxlo->pulXlate;
}

// Whether a side in system memory has the screen's format, and the pixels pass unchanged.
inline bool IsNative(const Transfer& transfer, const DrawingSurface& hostSide) {
    // The engine gives a copy both its surfaces, so this side's is never null.
    // NOLINTNEXTLINE(clang-analyzer-core.NullDereference)
    return hostSide.pso->iBitmapFormat == transfer.pdev.mode.iBitmapFormat &&
           IsTrivialTranslation(transfer.pxlo);
}

inline bool IsPlainCopy(const Transfer& transfer) {
    return transfer.rop4 == kRop4SourceCopy;
}

// Reg::DrawControl for an operation, with the transfer's raster operation.
inline ULONG TransferControl(const Transfer& transfer, ULONG ulOperation) {
    return ulOperation | RopControl(SourceTruthTable(ForegroundRop(transfer.rop4)));
}

// A blit between video memory and a staging ring, whose lines are padded to this many pixels.
constexpr ULONG kStagedBlit = draw::kBlit | draw::kColorSource | draw::kForward | draw::kNoClip;
constexpr ULONG kStagedPitchAlignment = 64;

// A pixel of a surface, as the chip's source registers take it.
inline ULONG PixelIndex(const OffscreenSurface& surface, POINTL ptl) {
    return ptl.y * surface.cPitch + ptl.x;
}

// The same in bytes, for the processor.
constexpr LONG PixelOffset(POINTL ptl, LONG lStride, LONG cjPixel) {
    return ptl.y * lStride + ptl.x * cjPixel;
}

inline BYTE* PixelAddress(const SURFOBJ& so, POINTL ptl, LONG cjPixel) {
    return static_cast<BYTE*>(so.pvScan0) + PixelOffset(ptl, so.lDelta, cjPixel);
}
