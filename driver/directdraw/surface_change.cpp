#include "directdraw/surface_change.h"

#include "core/pdev.h"
#include "d3d/alternate_copy.h"
#include "directdraw/prescaler.h"
#include "directdraw/stretch.h"

void MarkTextureCopiesStale(const DD_SURFACE_LOCAL& surface) {
    const DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return;
    if (pRecord->pPaletteCopy && HasCaps(surface, DDSCAPS_TEXTURE)) pRecord->pPaletteCopy->bDirty = true;
    if (pRecord->pAlternateCopy) MarkAlternateCopyStale(*pRecord->pAlternateCopy);
}

void RefreshShownCopy(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return;
    if (pdev.directDraw.frame.bCopyFlip && HasCaps(surface, DDSCAPS_PRIMARYSURFACE)) {
        StretchCopyFramedPrimary(pdev, surface);
    }
    if (HasCaps(surface, DDSCAPS_OVERLAY)) MarkPrescaleDirty(pdev, *pRecord);
}
