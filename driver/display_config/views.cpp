#include "display_config/views.h"

#include "core/pdev.h"

// TODO: lay out the views and open the DirectDraw stream. Until then a head that asks for them is refused.
bool SetupPrimaryViews(PDEV& pdev) {
    return !pdev.views.bOn;
}

// TODO: close the DirectDraw stream.
void FreePrimaryViews(PDEV&) {}

// TODO: remember the clipped rectangle when the surface is the primary.
void RecordViewDirtyRect(const SURFOBJ*, PDEV&, const CLIPOBJ*, const RECTL*) {}

// TODO: copy the remembered rectangle into the turned surface.
void FlushViewDirtyRect(PDEV&) {}

void FlushPointerViewDirtyRect(PDEV&, const RECTL&) {}
