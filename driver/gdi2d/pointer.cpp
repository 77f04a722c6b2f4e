#include "gdi2d/pointer.h"

#include "core/channel.h"
#include "core/mp_call.h"
#include "core/rect.h"
#include "display_config/board.h"
#include "display_config/display_manager.h"
#include "display_config/registry.h"
#include "gdi2d/drawing_bracket.h"
#include "platform/ddi.h"

namespace {

// The x with which the graphics engine takes the pointer off this head.
constexpr LONG kPointerRemoved = -1;

constexpr PointerOperations kNoCursor = {
    .SetAlphaShape = [](PDEV&, SURFOBJ&, const RECTL&) { return false; },
    .SetColorShape = [](PDEV&, const SURFOBJ&, SURFOBJ&, const XLATEOBJ*) { return false; },
    .SetMonoShape = [](PDEV&, const SURFOBJ&) { return false; },
    .MoveCursor = [](PDEV&, POINTL) {},
    .ExcludeCursor = [](PDEV&) {},
    .RestoreCursor = [](PDEV&) {},
    .AssertMode = [](PDEV&, bool) {},
};

// A mirrored view shows the pointer too, so to the mirror a change of the pointer is drawing.
class [[nodiscard]] MirrorMarking {
public:
    explicit MirrorMarking(PDEV& pdev) : ppdev_{pdev.flState & state::kMirrorAttached ? &pdev : nullptr} {
        if (ppdev_) BeginMirrorDrawing(*ppdev_);
    }
    ~MirrorMarking() {
        if (ppdev_) EndMirrorDrawing(*ppdev_);
    }
    MirrorMarking(const MirrorMarking&) = delete;
    MirrorMarking& operator=(const MirrorMarking&) = delete;

private:
    PDEV* ppdev_;
};

void InitHardwareCursor(PDEV& pdev, ULONG ulType) {
    switch (ulType & cursor_type::kMask) {
        case cursor_type::kDac: InitDacCursor(pdev, DacKind::First); break;
        case cursor_type::kSecondDac: InitDacCursor(pdev, DacKind::Second); break;
        case cursor_type::kVideoMemory: InitVidMemCursor(pdev); break;
    }
}

bool OfferShape(PDEV& pdev, SURFOBJ* psoMask, SURFOBJ* psoColor, XLATEOBJ* pxlo, RECTL* prcl, FLONG fl) {
    const PointerOperations& ops = pdev.pointer.ops;
    if (psoColor && fl & SPS_ALPHA) return ops.SetAlphaShape(pdev, *psoColor, *prcl);
    if (!psoMask) return false;
    return psoColor ? ops.SetColorShape(pdev, *psoMask, *psoColor, pxlo) : ops.SetMonoShape(pdev, *psoMask);
}

// The graphics engine draws the pointer from now on, so ours must go.
void DeclineShape(PDEV& pdev) {
    PointerState& pointer = pdev.pointer;
    if (pointer.kind == CursorKind::Declined) return;
    pointer.ops.ExcludeCursor(pdev);
    pdev.flState &= ~state::kEnginePointer;
    pointer.kind = CursorKind::Declined;
    pointer.ops.MoveCursor = kNoCursor.MoveCursor;
    pointer.ops.ExcludeCursor = kNoCursor.ExcludeCursor;
}

void RemovePointer(PDEV& pdev) {
    const MirrorMarking marking{pdev};
    pdev.pointer.ops.ExcludeCursor(pdev);
    pdev.pointer.bRemoved = true;
}

// A y that is short by the screen's height only tells where a pointer is that the graphics engine draws,
// so that panning can follow it.
void MovePointer(PDEV& pdev, POINTL ptl) {
    PointerState& pointer = pdev.pointer;
    pointer.ptlLastMove = ptl;
    const bool bOnlyTold = ptl.y < 0;
    if (bOnlyTold) {
        ptl.y += pointer.psoSaved->sizlBitmap.cy;
    } else {
        pointer.bRemoved = false;
    }
    pointer.ptlPrevious = pointer.ptlPosition;
    pointer.ptlPosition = ptl;

    const POINTL ptlOnHead = ptl - pdev.ptlDeviceOrigin;
    ManagerOf(pdev).UsageModeOnPointerMove(*pdev.pConfig, ptlOnHead);
    if (bOnlyTold) return;

    const MirrorMarking marking{pdev};
    pointer.ops.MoveCursor(pdev, ptlOnHead);
}

}  // namespace

bool EnablePointer(PDEV& pdev) {
    PointerState& pointer = pdev.pointer;
    pointer.ops = kNoCursor;
    pointer.bRemoved = false;

    CursorInfo info{};
    if (!MpCall<ioctl::QueryCursorInfo>(pdev.hDriver, info)) return false;
    pointer.ptlOffset = info.ptlOffset;

    // A cursor that cannot be set up declines its shapes.
    InitHardwareCursor(pdev, info.ulType);
    InitAlphaCursor(pdev);

    pointer.bLargeCursor = RegReadDword(pdev, u"LargeCursor");
    pointer.bForceColorCursor = RegReadDword(pdev, u"ForceHardwareColorCursor");
    pointer.bAlphaShapes = RegReadDword(pdev, u"AccelAlphaCursor");
    pointer.kind = CursorKind::None;
    return true;
}

void DisablePointer(PDEV& pdev) {
    FreeAlphaCursor(pdev);
    FreeVidMemCursor(pdev);
    pdev.flState &= ~state::kEnginePointer;
    pdev.pointer.ops = kNoCursor;
}

void PlaceNewCursor(PDEV& pdev) {
    const POINTL ptl = pdev.pointer.ptlPosition;
    if (ptl.x == kPointerRemoved) {
        RemovePointer(pdev);
    } else {
        MovePointer(pdev, ptl);
    }
}

const SURFOBJ* ShapeInSystemMemory(SURFOBJ& so) {
    const DrawingSurface shape = ResolveSurface(&so);
    if (shape.IsDevice() && !EvictCachedBitmap(shape.Device(), *shape.Surface().pBlock)) return nullptr;
    return ResolveSurface(&so).pso;
}

bool IsCursorUsable(const PDEV& pdev) {
    return ChipType{pdev.identity.ulChipRaw} != ChipType::Type18 || pdev.pInfo->flCursorCaps & kCursorUsable;
}

ULONG APIENTRY DrvSetPointerShape(SURFOBJ* pso, SURFOBJ* psoMask, SURFOBJ* psoColor, XLATEOBJ* pxlo,
                                  LONG xHot, LONG yHot, LONG x, LONG y, RECTL* prcl, FLONG fl) {
    PDEV& pdev = *pso->dhpdev;
    PointerState& pointer = pdev.pointer;
    pointer.psoSaved = pso;
    if (x >= 0 && y >= 0) pointer.bRemoved = false;

    const MirrorMarking marking{pdev};
    pointer.ptlPosition = {x, y};
    pointer.ptlHotSpot = {xHot, yHot};
    if (OfferShape(pdev, psoMask, psoColor, pxlo, prcl, fl)) return SPS_ACCEPT_NOEXCLUDE;
    DeclineShape(pdev);
    return SPS_DECLINE;
}

void APIENTRY DrvMovePointer(SURFOBJ* pso, LONG x, LONG y, RECTL*) {
    PDEV& pdev = *pso->dhpdev;
    pdev.pointer.psoSaved = pso;
    if (x == kPointerRemoved) {
        RemovePointer(pdev);
        return;
    }
    if (DmaChannel* const pChannel = pdev.pAdapterShared->pChannel) CountThrottledMove(*pChannel);
    MovePointer(pdev, {x, y});
}
