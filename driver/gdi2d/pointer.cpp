#include "gdi2d/pointer.h"

#include "core/pdev.h"
#include "platform/ddi.h"

namespace {

constexpr PointerOperations kNoCursor = {
    .SetAlphaShape = [](PDEV&, SURFOBJ&, RECTL*, FLONG) { return false; },
    .SetColorShape = [](PDEV&, SURFOBJ*, SURFOBJ&, XLATEOBJ*, RECTL*, FLONG) { return false; },
    .SetMonoShape = [](PDEV&, SURFOBJ&, RECTL*, FLONG) { return false; },
    .MoveCursor = [](PDEV&, POINTL) {},
    .ExcludeCursor = [](PDEV&) {},
    .RestoreCursor = [](PDEV&) {},
    .AssertMode = [](PDEV&, bool) {},
};

}  // namespace

// TODO: set up the cursors that the board has, and offer them shapes and moves. Until then every shape is
// declined, and the graphics engine draws the pointer.
bool EnablePointer(PDEV& pdev) {
    pdev.pointer.ops = kNoCursor;
    return true;
}

void DisablePointer(PDEV& pdev) {
    pdev.pointer.ops = kNoCursor;
}

ULONG APIENTRY DrvSetPointerShape(SURFOBJ*, SURFOBJ*, SURFOBJ*, XLATEOBJ*, LONG, LONG, LONG, LONG, RECTL*,
                                  FLONG) {
    return SPS_DECLINE;
}

void APIENTRY DrvMovePointer(SURFOBJ*, LONG, LONG, RECTL*) {}
