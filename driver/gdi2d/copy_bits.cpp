#include "gdi2d/copy_bits.h"

#include "gdi2d/punt.h"
#include "platform/ddi.h"

// TODO: choose a transfer on the drawing engine. Until then the graphics engine draws every call.
BOOL CopyBitsDispatch(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, const RECTL& rclDst,
                      POINTL ptlSrc, ROP4 rop4) {
    return PuntBitBlt(psoDst, psoSrc, nullptr, pco, pxlo, &rclDst, &ptlSrc, nullptr, nullptr, nullptr, rop4);
}

BOOL APIENTRY DrvCopyBits(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                          const RECTL* prclDst, const POINTL* pptlSrc) {
    return CopyBitsDispatch(psoDst, psoSrc, pco, pxlo, *prclDst, *pptlSrc, kRop4SourceCopy);
}
