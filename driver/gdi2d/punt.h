// Hands a drawing call that the chip cannot do back to the graphics engine, which then draws straight into
// video memory.
#pragma once

#include "gdi2d/drawing_bracket.h"
#include "gdi2d/scratch_surface.h"

// For a caller that has opened the drawing bracket. Returns draw(SURFOBJ* psoDst, SURFOBJ* psoSrc), called
// with bitmaps that the graphics engine can use, or FALSE when those cannot be had.
BOOL HandToEngine(const DrawingSurface& target, const DrawingSurface& source, auto&& draw) {
    // The target comes first: a source that is the same surface must not be read from its stale copy.
    const ScratchSurface dst{target, SurfaceAccess::Write};
    const ScratchSurface src{source, SurfaceAccess::Read};
    return dst && src && draw(dst.Get(), src.Get());
}

// The same within a bracket of its own, for a call that draws inside rclDst and reads inside rclSrc.
BOOL PuntTransfer(SURFOBJ* psoDst, SURFOBJ* psoSrc, const CLIPOBJ* pco, const RECTL& rclDst,
                  const RECTL& rclSrc, auto&& draw) {
    const DrawingSurface target = ResolveSurface(psoDst);
    const DrawingSurface source = ResolveSurface(psoSrc);
    PDEV* ppdev = DeviceOf(target, source);
    if (!ppdev) return draw(target.pso, source.pso);

    const DrawingBracket bracket{*ppdev, target, pco, rclDst, source, rclSrc};
    return HandToEngine(target, source, draw);
}

// For a call without a source: returns draw(SURFOBJ*).
BOOL PuntDrawing(SURFOBJ* pso, const CLIPOBJ* pco, const RECTL& rclBounds, auto&& draw) {
    return PuntTransfer(pso, nullptr, pco, rclBounds, {},
                        [&](SURFOBJ* psoDst, SURFOBJ*) { return draw(psoDst); });
}

BOOL PuntBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                const POINTL* pptlBrush, ROP4 rop4);
