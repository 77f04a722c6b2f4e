#include "display_config/mirror_hooks.h"

// TODO: keep the mirror's source and its copies in step with DirectDraw.

void MirrorSetFlipSource(PDEV&, const DD_SURFACE_LOCAL&, ULONG) {}

void MirrorSetExclusive(PDEV&, bool) {}
