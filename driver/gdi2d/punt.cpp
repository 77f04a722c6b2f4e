/*
 * Passes a block transfer on to EngBitBlt, with the two surfaces that PuntTransfer hands to the
 * lambda in place of the caller's.
 */
#include "gdi2d/punt.h"

#include "core/rect.h"
#include "platform/gdi_services.h"

BOOL PuntBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                const POINTL* pptlBrush, ROP4 rop4) {
    // The source is as large as the destination, as nothing is stretched; without one it is empty.
    const RECTL rclSrc = psoSrc && pptlSrc ? RectAt(*pptlSrc, SizeOf(*prclDst)) : RECTL{};
    return PuntTransfer(psoDst, psoSrc, pco, *prclDst, rclSrc, [&](SURFOBJ* psoTo, SURFOBJ* psoFrom) {
        return EngBitBlt(psoTo, psoFrom, psoMask, pco, pxlo, prclDst, pptlSrc, pptlMask, pbo, pptlBrush,
                         rop4);
    });
}
