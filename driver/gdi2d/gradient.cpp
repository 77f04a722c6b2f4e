// Gradient fills.
#include "gdi2d/punt.h"
#include "platform/ddi.h"
#include "platform/gdi_services.h"

// TODO: shade rectangles with the drawing engine. Until then the graphics engine draws every call.
BOOL APIENTRY DrvGradientFill(SURFOBJ* psoDst, CLIPOBJ* pco, XLATEOBJ* pxlo, const TRIVERTEX* pVertex,
                              ULONG cVertices, const void* pvMesh, ULONG cMesh, const RECTL* prclExtents,
                              const POINTL* pptlDitherOrg, ULONG ulMode) {
    return PuntDrawing(psoDst, pco, *prclExtents, [&](SURFOBJ* psoTo) {
        return EngGradientFill(psoTo, pco, pxlo, pVertex, cVertices, pvMesh, cMesh, prclExtents,
                               pptlDitherOrg, ulMode);
    });
}
