/*
 * Marks the mirror as being drawn on while the scope lives; the mark that it was drawn on outlasts
 * the scope.
 */
#include "directdraw/callback_scope.h"

#include "display_config/mirror_lock.h"

MirrorDrawingScope::MirrorDrawingScope(PDEV& pdev) : pdev_{pdev} {
    WithMirrorLocked(pdev_.pMirrorState,
                     [](MirrorRecord& mirror) { mirror.bDrawing = mirror.bDrawn = TRUE; });
}

MirrorDrawingScope::~MirrorDrawingScope() {
    WithMirrorLocked(pdev_.pMirrorState, [](MirrorRecord& mirror) { mirror.bDrawing = FALSE; });
}
