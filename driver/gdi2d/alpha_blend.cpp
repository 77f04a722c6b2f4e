#include "gdi2d/alpha_blend.h"

#include "gdi2d/punt.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

// TODO: blend with the texture unit. Until then no page is needed, and the graphics engine draws every call.
bool CreateAlphaPacketPage(PDEV&) {
    return true;
}

void FreeAlphaPacketPage(PDEV&) {}

BOOL APIENTRY DrvAlphaBlend(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                            const RECTL* prclDst, const RECTL* prclSrc, BLENDOBJ* pBlendObj) {
    return PuntTransfer(psoDst, psoSrc, pco, *prclDst, *prclSrc, [&](SURFOBJ* psoTo, SURFOBJ* psoFrom) {
        return EngAlphaBlend(psoTo, psoFrom, pco, pxlo, prclDst, prclSrc, pBlendObj);
    });
}
