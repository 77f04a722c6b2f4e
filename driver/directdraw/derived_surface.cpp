#include "directdraw/derived_surface.h"

// TODO: give the record back to its pool. No surface is derived yet.
void FreeDerivedSurface(PDEV&, DeviceBitmapRecord&) {}
