// Copies that leave out the source's pixels of one colour.
#include "gdi2d/punt.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

// TODO: let the drawing engine compare with the key. Until then the graphics engine draws every call.
BOOL APIENTRY DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                const RECTL* prclDst, const RECTL* prclSrc, ULONG iTransColor,
                                ULONG ulReserved) {
    return PuntTransfer(psoDst, psoSrc, pco, *prclDst, *prclSrc, [&](SURFOBJ* psoTo, SURFOBJ* psoFrom) {
        return EngTransparentBlt(psoTo, psoFrom, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
    });
}
