#include "gdi2d/brush.h"

#include "platform/ddi.h"

// TODO: realise and dither brushes, and keep colour patterns in video memory. Until then there is no
// cache, and the graphics engine makes do with its own brushes.
bool CreateBrushCache(PDEV&) {
    return true;
}

void FreeBrushCache(PDEV&) {}

void InvalidateBrushCache(PDEV&, bool) {}

BOOL APIENTRY DrvRealizeBrush(BRUSHOBJ*, SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, ULONG) {
    return FALSE;
}

ULONG APIENTRY DrvDitherColor(DHPDEV, ULONG, ULONG, ULONG*) {
    return DCR_SOLID;
}
