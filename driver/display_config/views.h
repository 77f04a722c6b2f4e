// The rotated layouts, in which the monitors scan out a turned copy of the surface that is drawn into. The
// desktop is cut into one or two views; after each drawing call the part of them that changed is copied
// into the turned surface by the texture-mapping engine, through DirectDraw's command stream.
#pragma once

#include "core/rect.h"
#include "platform/gdi.h"

struct OffscreenSurface;
struct PDEV;

// How the views lie in the desktop and, where that differs, in the turned surface.
enum class ViewLayout { Single, SideBySide, Stacked, SideBySideToStacked };

// PrimaryViews::flLayout: the layout, and the turns that its views take.
namespace view_layout {
constexpr FLONG kSingle = 0x1;
constexpr FLONG kSideBySide = 0x2;
constexpr FLONG kStacked = 0x4;
constexpr FLONG kSideBySideToStacked = 0x8;
constexpr FLONG kSomePivoted = 0x10;    // a view turns (x, y) to (y, W - 1 - x)
constexpr FLONG kSomeUnpivoted = 0x20;  // a view turns (x, y) to (H - 1 - y, x)
constexpr FLONG kTurns = kSomePivoted | kSomeUnpivoted;
}  // namespace view_layout

// PrimaryViews::flPending.
namespace view_pending {
constexpr FLONG kDrawing = 0x1;
constexpr FLONG kPointer = 0x2;
}  // namespace view_pending

constexpr ULONG kNoView = 0xFFFFFFFF;  // the origin of a view that the layout does not have
constexpr ULONG kViewCount = 2;

// Where a view's pixels lie in video memory.
struct ViewSurface {
    ULONG ulOrigin;  // kNoView for an absent view
    LONG cx;
    LONG cy;
    LONG cPitch;  // in pixels
    ULONG cBitsPerPixel;
    ULONG ulFormat;  // the view's texture format code
    RECTL rclBounds;
    RECTL rclClip;
};

struct View {
    RECTL rclSource;  // in the desktop
    RECTL rclTarget;  // in the turned surface
    ViewSurface source;
    ViewSurface target;
    bool bPivoted;        // its "ClockWisePivot" bit
    ULONG iTurnedGlyphs;  // which of a glyph's turned copies it draws from
};

struct PrimaryViews {
    // Set for a head before its surface is enabled. The first switch that is set chooses the layout;
    // with none of them the desktop is one view.
    bool bOn;
    bool bSideBySide;
    bool bStacked;
    bool bSideBySideToStacked;

    ViewLayout layout;  // from the switches, when the heap is laid out
    FLONG flLayout;
    View aViews[kViewCount];
    ULONG ulFilter;  // the texture filter selector of the copies

    // The turned copies that each glyph keeps, the one that turns (x, y) to (y, w - 1 - x) first.
    ULONG cTurnedGlyphs;
    bool abGlyphsPivoted[kViewCount];

    FLONG flPending;
    RECTL rclDrawing;  // changed by the drawing call in hand
    RECTL rclPointer;  // changed by the engine-drawn pointer
};

constexpr ViewLayout ChooseViewLayout(const PrimaryViews& views) {
    if (views.bSideBySide) return ViewLayout::SideBySide;
    if (views.bStacked) return ViewLayout::Stacked;
    if (views.bSideBySideToStacked) return ViewLayout::SideBySideToStacked;
    return ViewLayout::Single;
}

// The height of the turned surface, whose width is at most the pitch.
constexpr LONG TurnedHeight(ViewLayout layout, SIZEL sizlDesktop) {
    switch (layout) {
        case ViewLayout::SideBySide: return sizlDesktop.cx / 2;
        case ViewLayout::Stacked: return sizlDesktop.cx * 2;
        default: return sizlDesktop.cx;
    }
}

// The views that the layout has, in order.
template <typename Visit>
void ForEachView(const PrimaryViews& views, Visit visit) {
    for (const View& view : views.aViews) {
        if (view.source.ulOrigin == kNoView) return;
        visit(view);
    }
}

// The part of a desktop rectangle that lies in the view, relative to the view's top-left. False when
// there is none.
inline bool ViewPart(const View& view, const RECTL& rcl, RECTL& rclOut) {
    if (!IntersectRect(rcl, view.rclSource, rclOut)) return false;
    rclOut = OffsetRect(rclOut, -view.rclSource.left, -view.rclSource.top);
    return true;
}

// Where a point or a rectangle of the view, relative to its top-left, lies in the view's target. W and H
// are the view's width and height in the desktop.
constexpr POINTL TurnedPoint(const View& view, POINTL ptl) {
    if (view.bPivoted) return {ptl.y, view.source.cx - 1 - ptl.x};
    return {view.source.cy - 1 - ptl.y, ptl.x};
}

constexpr RECTL TurnedRect(const View& view, const RECTL& rcl) {
    if (view.bPivoted) return {rcl.top, view.source.cx - rcl.right, rcl.bottom, view.source.cx - rcl.left};
    return {view.source.cy - rcl.bottom, rcl.left, view.source.cy - rcl.top, rcl.right};
}

// Whether what is drawn into that surface is to be drawn into the views too.
bool DrawsIntoViews(const PDEV& pdev, const OffscreenSurface& surface);

// From DrvEnableSurface and DrvDisableSurface. The first does nothing and succeeds with the views off.
bool SetupPrimaryViews(PDEV& pdev);
void FreePrimaryViews(PDEV& pdev);

// At the start and at the end of a drawing call. A call that draws into the views itself clears
// view_pending::kDrawing in between.
void RecordViewDirtyRect(const SURFOBJ* pso, PDEV& pdev, const CLIPOBJ* pco, const RECTL* prcl);
void FlushViewDirtyRect(PDEV& pdev);

// After the engine-drawn pointer has changed the part of the primary that it records in rclPointer, with
// view_pending::kPointer.
void FlushPointerViewDirtyRect(PDEV& pdev);

// Copies a rectangle of the desktop into the turned surface.
void CopyViewRect(PDEV& pdev, const RECTL& rcl);

// One band of a view, turned: into `pulOut` when it is given, else into DirectDraw's stream. Returns the
// dwords written, 0 for an empty rectangle.
ULONG TexturedViewCopy(PDEV& pdev, const ViewSurface& source, RECTL rclSource, const ViewSurface& target,
                       RECTL rclTarget, bool bPivoted, ULONG* pulOut = nullptr);
