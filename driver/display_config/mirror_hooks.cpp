#include "display_config/mirror_hooks.h"

// TODO: keep the mirror's source and its copies in step with DirectDraw.

void MirrorSetFlipSource(PDEV&, const DD_SURFACE_LOCAL&, ULONG) {}

void MirrorSetExclusive(PDEV&, bool) {}

bool MirrorOnFlip(PDEV&, const DD_FLIPDATA&) {
    return false;
}

bool MirrorOnBlt(PDEV&, const DD_BLTDATA&) {
    return false;
}

bool MirrorOnUnlock(PDEV&, const DD_UNLOCKDATA&) {
    return false;
}
