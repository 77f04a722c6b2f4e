// The rotated layouts, in which the monitors scan out a turned copy of the surface that is drawn into.
// Nothing switches them on, so every call here returns at once.
#pragma once

#include "platform/gdi.h"

struct PDEV;

// TODO: the layouts, the turned surface, the dirty rectangles and the textured copy.
struct PrimaryViews {
    bool bOn;
};

bool SetupPrimaryViews(PDEV& pdev);
void FreePrimaryViews(PDEV& pdev);

// At the start and at the end of a drawing call.
void RecordViewDirtyRect(const SURFOBJ* pso, PDEV& pdev, const CLIPOBJ* pco, const RECTL* prcl);
void FlushViewDirtyRect(PDEV& pdev);
