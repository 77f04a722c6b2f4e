/*
 * Checks what a DrawingBracket does between construction and destruction: it hides a pointer drawn
 * by the engine when the drawing would touch it, takes the engine and mirror locks, and undoes
 * this at the end of its scope. The tests replace the pointer callbacks or set up the shared
 * state, open a bracket in an inner block, and look at the state inside and after it.
 */
#include "gdi2d/drawing_bracket.h"

#include "core/engine_owner.h"
#include "display_config/board.h"
#include "sim/engine/device_bitmap.h"
#include "tests/support/rig.h"

namespace {

// Outside the test because the callbacks capture nothing; reset for each case.
int exclusions = 0;

TEST(DrawingBracket, TakesThePointerOffOnlyWhereItIsInTheWay) {
    Rig rig;
    PDEV& pdev = rig.Enable();
    sim::DeviceBitmap bitmap{rig.Head(0), {100, 100}};
    const DrawingSurface screen = ResolveSurface(&rig.Head(0).Screen());
    const DrawingSurface offscreen = ResolveSurface(&bitmap.Object());

    pdev.flState |= state::kEnginePointer;
    pdev.pointer.rclDrawn = {10, 10, 42, 42};
    pdev.pointer.ops.ExcludeCursor = [](PDEV& owner) { owner.pointer.bHidden = ++exclusions; };
    pdev.pointer.ops.RestoreCursor = [](PDEV& owner) { owner.pointer.bHidden = false; };

    // The pointer covers 10 to 41 both ways, as right and bottom are exclusive. kOver shares just
    // pixel (41, 41) with it; kBeside starts at x = 42 and only touches.
    constexpr RECTL kOver = {41, 41, 50, 50}, kBeside = {42, 0, 50, 50};
    const struct {
        DrawingSurface target;
        RECTL targetRect;
        DrawingSurface source;
        RECTL sourceRect;
        int exclusions;
    } cases[] = {
        {screen, kOver, {}, {}, 1},
        {screen, kBeside, screen, kBeside, 0},
        {screen, kBeside, screen, kOver, 1},
        {screen, kOver, screen, kOver, 1},
        {offscreen, kOver, screen, kBeside, 0},
        {{}, kOver, screen, kOver, 1},
    };
    for (const auto& each : cases) {
        exclusions = 0;
        {
            DrawingBracket bracket{pdev, each.target, nullptr, each.targetRect, each.source, each.sourceRect};
            EXPECT_EQ(exclusions, each.exclusions) << &each - cases;
        }
        EXPECT_FALSE(pdev.pointer.bHidden);
    }
    pdev.flState &= ~state::kEnginePointer;
}

// The video port and the mirror are the other head's, so this head knows only that it has lost the engine.
TEST(DrawingBracket, GivesBackWhatItTookEvenWhenOnlyTheEngineWasLost) {
    Rig rig;
    PDEV& pdev = rig.Enable(0);
    MirrorRecord mirror{};
    mirror.bActive = TRUE;
    mirror.ppdev = &rig.Enable(1);
    pdev.pBoard->pMirror = &mirror;
    rig.Shared().bEngineLockInForce = TRUE;
    SetEngineOwner(pdev, EngineOwner::Direct3D);
    // Assigned, not or-ed, so that no other flag is left to prompt the bracket.
    pdev.flState = state::kEngineNot2D;

    for (const ULONG head : {0, 1}) {
        mirror.iHead = head;
        mirror.bRefreshPending = TRUE;
        pdev.flState |= state::kEngineNot2D;
        {
            DrawingBracket bracket{pdev};
            EXPECT_NE(+rig.Shared().ulEngineLock, 0u);
            EXPECT_EQ(rig.Shared().engineOwner, EngineOwner::Gdi);
            EXPECT_TRUE(mirror.bDrawing && mirror.bDrawn);
        }
        EXPECT_EQ(rig.Shared().ulEngineLock + rig.Shared().ulMirrorLock, 0u);
        EXPECT_FALSE(mirror.bDrawing);
        // The pending refresh is used up when iHead is 1, the head whose PDEV the mirror holds,
        // and stays for 0.
        EXPECT_EQ(mirror.bRefreshPending, head != 1);
    }
    // The mirror is destroyed before the rig, so the board must let go of it here.
    pdev.pBoard->pMirror = nullptr;
    rig.Shared().bEngineLockInForce = FALSE;
}

}  // namespace
