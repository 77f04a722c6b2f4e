/*
 * Carries out the steps that DrawingBracket takes around a drawing call. The mirror is marked as
 * being drawn and the engine taken first; then the pointer is moved out of the way and the changed
 * area noted for the views. The end flushes the views, brings the pointer back and closes the
 * mirror.
 */
#include "gdi2d/drawing_bracket.h"

#include "core/engine_owner.h"
#include "core/rect.h"
#include "display_config/board.h"
#include "display_config/display_config.h"
#include "display_config/mirror.h"
#include "display_config/mirror_lock.h"
#include "display_config/views.h"

// The board's mirror may belong to either head.
void BeginMirrorDrawing(PDEV& pdev) {
    WithMirrorLocked(pdev.pBoard->pMirror, [](MirrorRecord& mirror) {
        if (mirror.bActive) mirror.bDrawing = mirror.bDrawn = TRUE;
    });
}

void EndMirrorDrawing(PDEV& pdev) {
    WithMirrorLocked(pdev.pBoard->pMirror, [](MirrorRecord& mirror) {
        // A refresh for another head stays pending, while bDrawing is cleared either way.
        if (mirror.bRefreshPending && mirror.iHead == mirror.ppdev->pConfig->iHead) {
            SecondViewRefresh(&mirror);
            mirror.bRefreshPending = FALSE;
        }
        mirror.bDrawing = FALSE;
    });
}

void DrawingBracket::BeginDrawing() {
    BeginMirrorDrawing(pdev_);
    SwitchEngineOwner(pdev_, EngineOwner::Gdi);
}

void DrawingBracket::ExcludePointer(const DrawingSurface& side, const RECTL& rcl) {
    // A transfer asks for its source and then its target, but one exclusion serves the whole
    // bracket.
    if (bPointerExcluded_ || !(pdev_.flState & state::kEnginePointer)) return;

    // By its block, since a surface derived from the primary has a description of its own.
    const bool bPrimary = side.Surface().pBlock == pdev_.offscreen.pScreen->pBlock;
    if (!bPrimary || !RectsOverlap(rcl, pdev_.pointer.rclDrawn)) return;

    pdev_.pointer.ops.ExcludeCursor(pdev_);
    bPointerExcluded_ = true;
}

void DrawingBracket::PrepareTarget(const DrawingSurface& target, const CLIPOBJ* pco, const RECTL& rcl,
                                   const RECTL* prclChanged) {
    ExcludePointer(target, rcl);
    if (pdev_.flState & state::kSplitViews) RecordViewDirtyRect(target.pso, pdev_, pco, prclChanged);
}

void DrawingBracket::EndDrawing() {
    if (pdev_.flState & state::kSplitViews) FlushViewDirtyRect(pdev_);
    if (pdev_.flState & state::kEnginePointer && pdev_.pointer.bHidden)
        pdev_.pointer.ops.RestoreCursor(pdev_);
    // Comes last, so that a refresh made here follows the view flush and the pointer's return.
    EndMirrorDrawing(pdev_);
}
