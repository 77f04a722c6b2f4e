// Cosmetic lines and paths.
#include "gdi2d/punt.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

namespace {

RECTL PixelBounds(PATHOBJ* ppo) {
    RECTFX rcfx;
    PATHOBJ_vGetBounds(ppo, &rcfx);
    const auto roundUp = [](FIX fx) { return (fx >> kFixShift) + (fx % kFixOne != 0); };
    return {rcfx.xLeft >> kFixShift, rcfx.yTop >> kFixShift, roundUp(rcfx.xRight), roundUp(rcfx.yBottom)};
}

}  // namespace

// TODO: draw with the line unit. Until then the graphics engine draws every line.
BOOL APIENTRY DrvLineTo(SURFOBJ* pso, CLIPOBJ* pco, BRUSHOBJ* pbo, LONG x1, LONG y1, LONG x2, LONG y2,
                        const RECTL* prclBounds, MIX mix) {
    return PuntDrawing(pso, pco, *prclBounds, [&](SURFOBJ* psoTo) {
        return EngLineTo(psoTo, pco, pbo, x1, y1, x2, y2, prclBounds, mix);
    });
}

BOOL APIENTRY DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                            const POINTL* pptlBrush, LINEATTRS* pla, MIX mix) {
    return PuntDrawing(pso, pco, PixelBounds(ppo), [&](SURFOBJ* psoTo) {
        return EngStrokePath(psoTo, ppo, pco, pxo, pbo, pptlBrush, pla, mix);
    });
}
