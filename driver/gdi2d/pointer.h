// The pointer's front end. Each kind of cursor installs its own routines when it accepts a shape;
// everybody else reaches the cursor through them.
#pragma once

#include "gdi2d/alpha_cursor.h"
#include "gdi2d/dac_cursor.h"
#include "gdi2d/vidmem_cursor.h"
#include "platform/gdi.h"

// The defaults decline every shape and do nothing.
struct PointerOperations {
    bool (*SetAlphaShape)(PDEV&, SURFOBJ& soColor, const RECTL& rclShown);
    bool (*SetColorShape)(PDEV&, const SURFOBJ& soMask, SURFOBJ& soColor, const XLATEOBJ* pxlo);
    bool (*SetMonoShape)(PDEV&, const SURFOBJ& soMask);
    void (*MoveCursor)(PDEV&, POINTL ptl);  // of the hot spot, on this head
    void (*ExcludeCursor)(PDEV&);
    void (*RestoreCursor)(PDEV&);
    void (*AssertMode)(PDEV&, bool bEnable);
};

enum class CursorKind { None, Mono, Color, Alpha, Declined };

struct PointerState {
    SURFOBJ* psoSaved;  // of the last pointer call or private request

    // Of the hot spot, on the desktop.
    POINTL ptlLastMove;  // as the graphics engine gave it
    POINTL ptlPosition;  // outlives a mode change
    POINTL ptlPrevious;

    POINTL ptlHotSpot;
    SIZEL sizlShape;  // outlives a mode change
    CursorKind kind;
    bool bRemoved;  // by the graphics engine, until its next move

    bool bLargeCursor;
    bool bForceColorCursor;
    bool bAlphaShapes;

    // The hardware cursors.
    POINTL ptlOffset;  // added to every position
    bool bOffScreen;
    DacCursor dac;
    VidMemCursor vidMem;

    // The pointer that the drawing engine draws into the primary, while state::kEnginePointer is set.
    RECTL rclDrawn;
    bool bHidden;
    AlphaCursor alpha;

    PointerOperations ops;
};

bool EnablePointer(PDEV& pdev);

// Safe when the pointer was never enabled.
void DisablePointer(PDEV& pdev);

// For a routine that has accepted a shape: a move to where the pointer already is.
void PlaceNewCursor(PDEV& pdev);

// A shape's bitmap where the processor can read it: a device bitmap is evicted. Null when that fails.
const SURFOBJ* ShapeInSystemMemory(SURFOBJ& so);

// Whether the chip's cursors work at all.
bool IsCursorUsable(const PDEV& pdev);
