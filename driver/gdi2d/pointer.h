// The pointer's front end. Each kind of cursor installs its own routines when it accepts a shape;
// everybody else reaches the cursor through them.
#pragma once

#include "platform/gdi.h"

// The defaults decline every shape and do nothing.
struct PointerOperations {
    bool (*SetAlphaShape)(PDEV&, SURFOBJ& soColor, RECTL* prcl, FLONG fl);
    bool (*SetColorShape)(PDEV&, SURFOBJ* psoMask, SURFOBJ& soColor, XLATEOBJ* pxlo, RECTL* prcl, FLONG fl);
    bool (*SetMonoShape)(PDEV&, SURFOBJ& soMask, RECTL* prcl, FLONG fl);
    void (*MoveCursor)(PDEV&, POINTL ptl);
    void (*ExcludeCursor)(PDEV&);
    void (*RestoreCursor)(PDEV&);
    void (*AssertMode)(PDEV&, bool bEnable);
};

struct PointerState {
    SURFOBJ* psoSaved;  // of the last pointer call or private request

    // These two outlive a mode change.
    POINTL ptlPosition;  // of the hot spot
    SIZEL sizlShape;

    // The pointer that the drawing engine draws into the primary, while state::kEnginePointer is set.
    RECTL rclDrawn;
    bool bHidden;

    PointerOperations ops;
};

bool EnablePointer(PDEV& pdev);

// Safe when the pointer was never enabled.
void DisablePointer(PDEV& pdev);
