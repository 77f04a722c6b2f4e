/*
 * Sorts a blit by what its raster operation reads and passes it on. Operations with a mask are
 * punted, those without a source become fills, those with both source and pattern go to
 * ComplexRopBlt, and the rest are copies. The copy path hands its operation over through
 * ulLastRop4 in the device.
 */
#include "gdi2d/generic_bitblt.h"

#include <utility>

#include "gdi2d/brush.h"
#include "gdi2d/clip.h"
#include "gdi2d/complex_rop.h"
#include "gdi2d/copy_bits.h"
#include "gdi2d/fill.h"

namespace {

// Null when the driver declines the brush.
RealizedBrush* RealizationOf(BRUSHOBJ& bo) {
    return static_cast<RealizedBrush*>(bo.pvRbrush ? bo.pvRbrush : BRUSHOBJ_pvGetRbrush(&bo));
}

BOOL FillClipRects(const DrawingSurface& target, const BitBltCall& call, auto&& fill) {
    RECTL rcl;
    if (VisibleBounds(target, call.pco, call.rclDst, rcl)) {
        const DrawingBracket bracket{target, call.pco, rcl};
        ForEachClipRect(call.pco, rcl, fill);
    }
    // A call with nothing visible counts as done, without opening a bracket.
    return TRUE;
}

BOOL FillWithBrush(const BitBltCall& call) {
    const DrawingSurface target = ResolveSurface(call.psoDst);
    if (!target.IsDevice()) return PuntBitBlt(call);

    // An operation that ignores the pattern may come without a brush.
    const Rop3 rop3 = ForegroundRop(call.rop4);
    // The brush is touched only if the operation reads it; otherwise the 0 stands in and leads to
    // the solid fill.
    const ULONG ulColor = RopReadsPattern(rop3) ? call.pbo->iSolidColor : 0;
    if (ulColor != kNoSolidColor) {
        return FillClipRects(target, call,
                             [&](const RECTL& rcl) { FillRectSolid(target, rcl, rop3, ulColor); });
    }

    RealizedBrush* const pBrush = RealizationOf(*call.pbo);
    // Decided before FillClipRects opens its bracket, so the punt runs outside one.
    if (!pBrush) return PuntBitBlt(call);
    return FillClipRects(target, call, [&](const RECTL& rcl) {
        pBrush->pfnFillRect(target, rcl, rop3, *pBrush, call.pptlBrush);
    });
}

}  // namespace

BOOL GenericBitBlt(const BitBltCall& call) {
    if (RopReadsMask(call.rop4)) return PuntBitBlt(call);
    if (!call.psoSrc) return FillWithBrush(call);
    if (RopReadsPattern(ForegroundRop(call.rop4))) return ComplexRopBlt(call);

    // The copy takes its raster operation from the device that it draws for, and leaves it a source copy.
    PDEV* const ppdev = DeviceOf(ResolveSurface(call.psoDst), ResolveSurface(call.psoSrc));
    if (!ppdev) return PuntBitBlt(call);
    const ROP4 rop4Before = std::exchange(ppdev->ulLastRop4, call.rop4);
    const BOOL bDone =
        CopyBitsDispatch(call.psoDst, call.psoSrc, call.pco, call.pxlo, &call.rclDst, call.pptlSrc);
    // Put back whether or not the copy succeeded, or the device's next plain copy would run with
    // this operation.
    ppdev->ulLastRop4 = rop4Before;
    return bDone;
}
