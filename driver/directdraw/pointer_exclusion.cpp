/*
 * Hides the engine-drawn pointer before DirectDraw touches the primary, and brings it back
 * afterwards. Both calls hand the engine to GDI before they work on the pointer, so DirectDraw has
 * to acquire it again for its own drawing.
 */
#include "directdraw/pointer_exclusion.h"

#include "core/engine_owner.h"
#include "core/rect.h"

namespace {

// An exclusive client has the primary to itself.
bool IsPointerInPrimary(const PDEV& pdev) {
    return pdev.flState & state::kEnginePointer && !pdev.directDraw.bExclusive;
}

bool IsPrimary(const DdSurfaceRecord* pRecord) {
    return pRecord && pRecord->bPrimary;
}

bool TouchesPointer(const PDEV& pdev, const DdSurfaceRecord* pRecord, const RECTL* prcl) {
    return IsPrimary(pRecord) && (!prcl || RectsOverlap(*prcl, pdev.pointer.rclDrawn));
}

}  // namespace

void DdExcludePointer(PDEV& pdev, const DdSurfaceRecord* pDst, const DdSurfaceRecord* pSrc,
                      const RECTL* prclDst, const RECTL* prclSrc) {
    if (!IsPointerInPrimary(pdev)) return;
    if (!TouchesPointer(pdev, pDst, prclDst) && !TouchesPointer(pdev, pSrc, prclSrc)) return;
    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    pdev.pointer.ops.ExcludeCursor(pdev);
}

void DdRestorePointer(PDEV& pdev, const DdSurfaceRecord* pDst, const DdSurfaceRecord* pSrc) {
    // The bHidden test takes the place of the rectangles: a pointer that was not hidden needs no
    // restoring, whatever area was drawn.
    if (!IsPointerInPrimary(pdev) || !pdev.pointer.bHidden) return;
    if (!IsPrimary(pDst) && !IsPrimary(pSrc)) return;
    SwitchEngineOwner(pdev, EngineOwner::Gdi);
    pdev.pointer.ops.RestoreCursor(pdev);
}
