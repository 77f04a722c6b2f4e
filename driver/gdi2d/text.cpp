#include "gdi2d/text.h"

#include "core/rect.h"
#include "gdi2d/punt.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

// TODO: draw glyphs with the drawing engine, from a cache in video memory. Until then there is no cache,
// and the graphics engine draws all text.
bool CreateGlyphCache(PDEV&) {
    return true;
}

void FreeGlyphCache(PDEV&) {}

void FlushGlyphCache(PDEV&, bool) {}

void APIENTRY DrvDestroyFont(FONTOBJ*) {}

BOOL APIENTRY DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, const RECTL* prclExtra,
                         const RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque,
                         const POINTL* pptlBrush, MIX mix) {
    const RECTL rclBounds = pco ? pco->rclBounds : RectAt({}, pso->sizlBitmap);
    return PuntDrawing(pso, pco, rclBounds, [&](SURFOBJ* psoTo) {
        return EngTextOut(psoTo, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlBrush, mix);
    });
}
