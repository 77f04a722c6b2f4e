/*
 * Passes a change of a surface's pixels on to what was derived from them. Texture copies and an
 * overlay's prescaled picture are only marked, while a stretched primary is copied again at once.
 * A surface without a record is passed over.
 */
#include "directdraw/surface_change.h"

#include "core/pdev.h"
#include "d3d/alternate_copy.h"
#include "directdraw/prescaler.h"
#include "directdraw/stretch.h"

void MarkTextureCopiesStale(const DD_SURFACE_LOCAL& surface) {
    if (const DdSurfaceRecord* const pRecord = RecordOf(&surface)) MarkTextureCopiesStale(*pRecord);
}

// An alternate copy holds the levels below its own too, so any level's may be affected.
void MarkTextureCopiesStale(const DdSurfaceRecord& record) {
    if (record.pPaletteCopy) record.pPaletteCopy->bDirty = true;
    // Without a Direct3D surface there are no levels to walk, so only the record's own copy is
    // marked.
    if (!record.pD3DSurface) return MarkAlternateCopyStale(record);
    for (auto* pLevel = &TopLevel(*record.pD3DSurface); pLevel; pLevel = LevelBelow(*pLevel)) {
        if (pLevel->pDdSurface) MarkAlternateCopyStale(*pLevel->pDdSurface);
    }
}

void RefreshShownCopy(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return;
    if (pdev.directDraw.frame.bCopyFlip && HasCaps(surface, DDSCAPS_PRIMARYSURFACE)) {
        StretchCopyFramedPrimary(pdev, surface);
    }
    if (HasCaps(surface, DDSCAPS_OVERLAY)) MarkPrescaleDirty(pdev, *pRecord);
}
