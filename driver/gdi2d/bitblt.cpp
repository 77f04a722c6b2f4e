#include "gdi2d/bitblt.h"

#include "gdi2d/punt.h"
#include "platform/ddi.h"

// TODO: dispatch through a table of raster operations to fills and transfers on the drawing engine. Until
// then the graphics engine draws every call.
void ResetRopTable() {}

BOOL APIENTRY DrvBitBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                        const RECTL* prclDst, const POINTL* pptlSrc, const POINTL* pptlMask, BRUSHOBJ* pbo,
                        const POINTL* pptlBrush, ROP4 rop4) {
    return PuntBitBlt(psoDst, psoSrc, psoMask, pco, pxlo, prclDst, pptlSrc, pptlMask, pbo, pptlBrush, rop4);
}
