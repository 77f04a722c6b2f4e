// The rotated layouts, in which the monitors scan out a turned copy of the surface that is drawn into.
// Nothing switches them on, so every call here returns at once.
#pragma once

#include "platform/gdi.h"

struct PDEV;

// How the views lie in the desktop and, where that differs, in the turned surface.
enum class ViewLayout { Single, SideBySide, Stacked, SideBySideToStacked };

// TODO: the views' places, the dirty rectangles and the textured copy.
struct PrimaryViews {
    bool bOn;
    ViewLayout layout;
};

constexpr LONG TurnedHeight(ViewLayout layout, SIZEL sizlDesktop) {
    switch (layout) {
        case ViewLayout::SideBySide: return sizlDesktop.cx / 2;
        case ViewLayout::Stacked: return sizlDesktop.cx * 2;
        default: return sizlDesktop.cx;
    }
}

bool SetupPrimaryViews(PDEV& pdev);
void FreePrimaryViews(PDEV& pdev);

// At the start and at the end of a drawing call.
void RecordViewDirtyRect(const SURFOBJ* pso, PDEV& pdev, const CLIPOBJ* pco, const RECTL* prcl);
void FlushViewDirtyRect(PDEV& pdev);

// After the engine-drawn pointer has changed that part of the primary.
void FlushPointerViewDirtyRect(PDEV& pdev, const RECTL& rcl);
