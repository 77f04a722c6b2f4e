/*
 * Shows, moves, cuts and hides a cursor whose two images lie side by side in one video-memory
 * surface. A new image is written while the DAC still reads the other, and PointDacAtShownImage
 * then switches between them. On the newer chips a move works out what sticks out of the picture
 * and rebuilds the image from the whole shape saved in system memory. That saved shape also
 * restores the cursor after a mode change, and AdoptVidMemCursor marks it stale whenever a new
 * shape arrives.
 */
#include "gdi2d/vidmem_cursor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "core/align.h"
#include "core/rect.h"
#include "display_config/board.h"
#include "display_config/display_manager.h"
#include "gdi2d/hardware_cursor.h"

namespace {

constexpr ULONG kGenerationsWithSwappedColors[] = {9, 10};

// The pixels to take away at each edge of the shape.
struct Cut {
    LONG cLeft;
    LONG cTop;
    LONG cRight;
    LONG cBottom;

    bool operator==(const Cut&) const = default;
};

void SwitchCursorOn(PDEV& pdev) {
    SetCursorControl(pdev,
                     pdev.pointer.kind == CursorKind::Mono ? cursor_control::kMono : cursor_control::kColor);
}

// In an interlaced mode this chip shows a parked cursor unless it is switched off too.
bool MustSwitchOffToHide(const PDEV& pdev) {
    return pdev.identity.ulChipType == ChipType::Type15 && pdev.mode.bInterlaced;
}

// Saves once per shape. It must run while the shown image is still whole; the format then stays
// known until the next shape, so a cut image is never saved over the whole one.
void SaveWholeShape(VidMemCursor& cursor) {
    if (cursor.savedFormat != CursorFormat::Unknown) return;
    std::memcpy(cursor.ajSaved, cursor.shown.pj, cursor.cjImage);
    cursor.savedFormat = cursor.shown.format;
}

MonoCursorRow& PlanesOf(MonoCursorRow& row) {
    return row;
}

MonoCursorRow& PlanesOf(ColorCursorRow& row) {
    return row.planes;
}

// Plane A clear and plane B set is the pattern of kTransparentCursorRow.
void MakeTransparent(MonoCursorRow& row, PlaneBits pixels) {
    row.planeA = std::bit_cast<CursorPlaneRow>(std::bit_cast<PlaneBits>(row.planeA) & ~pixels);
    row.planeB = std::bit_cast<CursorPlaneRow>(std::bit_cast<PlaneBits>(row.planeB) | pixels);
}

// Rows cut at the top are dropped and the rest move up, while columns cut at the sides keep their
// place and turn transparent. The mover makes up for the lost rows in the cursor's position.
template <typename Row>
void CopyCutRows(VidMemCursor& cursor, SIZEL sizlShape, const Cut& cut) {
    const Row* const aSaved = reinterpret_cast<const Row*>(cursor.ajSaved);
    Row* const aRows = reinterpret_cast<Row*>(cursor.shown.pj);
    // For a shape 32 pixels wide with 4 cut at the left, this hides columns 0 to 3 and those from
    // 32 on.
    const PlaneBits hidden = LeftmostPixels(cut.cLeft) | ~LeftmostPixels(sizlShape.cx - cut.cRight);
    const LONG cRows = sizlShape.cy - cut.cTop - cut.cBottom;

    const LONG yEnd = RewriteCursorImage(cursor.shown, cursor.savedFormat, cRows);
    for (LONG y = 0; y < cRows; ++y) {
        Row row = aSaved[cut.cTop + y];
        MakeTransparent(PlanesOf(row), hidden);
        aRows[y] = row;
    }
    for (LONG y = cRows; y < yEnd; ++y) PlanesOf(aRows[y]) = kTransparentCursorRow;
}

void ClipVidMemCursor(PDEV& pdev, const Cut& cut) {
    const SIZEL sizl = pdev.pointer.sizlShape;
    // Nothing would be left, so the cursor is switched off instead. The next move comes back here,
    // because the clipped flag stays set, and switches it on if some of the shape is visible
    // again.
    if (cut.cLeft > sizl.cx || cut.cRight > sizl.cx || cut.cTop + cut.cBottom > sizl.cy) {
        SetCursorControl(pdev, cursor_control::kOff);
        return;
    }

    VidMemCursor& cursor = pdev.pointer.vidMem;
    // Has to precede the swap: after it, the shown image is the other one, which does not hold the
    // current shape.
    SaveWholeShape(cursor);
    std::swap(cursor.shown, cursor.spare);
    if (cursor.savedFormat == CursorFormat::Mono) {
        CopyCutRows<MonoCursorRow>(cursor, sizl, cut);
    } else {
        CopyCutRows<ColorCursorRow>(cursor, sizl, cut);
    }
    // Only now is the new image complete, so the DAC never reads a half-built one.
    PointDacAtShownImage(pdev);
    SwitchCursorOn(pdev);
}

// The newer chips cannot start the cursor above the picture. Nor may it show in the border of a framed
// mode, or beyond the right edge of a cloned desktop.
Cut CutAtEdges(const PDEV& pdev, const RECTL& rclCursor) {
    const DisplayMode& mode = pdev.mode;
    const RECTL rclPicture = RectAt(mode.bHeadMaskHigh ? mode.ptlFrameOffset : POINTL{}, mode.sizlScreen);
    const auto excess = [](LONG l) { return std::max<LONG>(l, 0); };

    Cut cut{};
    cut.cTop = excess(rclPicture.top - rclCursor.top);
    if (mode.bHeadMaskHigh) {
        cut.cLeft = excess(rclPicture.left - rclCursor.left);
        // Opposite edges are not both cut: the left wins over the right, and the top over the
        // bottom.
        if (cut.cLeft == 0) cut.cRight = excess(rclCursor.right - rclPicture.right);
        if (cut.cTop == 0) cut.cBottom = excess(rclCursor.bottom - rclPicture.bottom);
    } else if (ManagerOf(pdev).IsUsageModeActive(*pdev.pConfig, UsageType::Clone)) {
        cut.cRight = excess(rclCursor.right - rclPicture.right);
    }
    return cut;
}

// Waits for a retrace, for its end, and for the next one to begin.
void WaitForSecondRetrace(const PDEV& pdev) {
    const auto isRetracing = [&] {
        return ReadReg(pdev.pRegisters, ByteReg::DisplayStatus) & display_status::kVerticalRetrace;
    };
    SpinUntil(isRetracing);
    SpinUntil([&] { return !isRetracing(); });
    SpinUntil([&] { return IsInRetrace(pdev); });
}

void MoveVidMemCursor(PDEV& pdev, POINTL ptl) {
    PointerState& pointer = pdev.pointer;
    POINTL ptlCorner = HardwareCursorCorner(pdev, ptl);
    if (IsNewerChip(pdev.identity.ulChipType)) {
        const Cut cut = CutAtEdges(pdev, RectAt(ptlCorner, pointer.sizlShape));
        // A cursor that was cut must be rebuilt even when it has moved clear of the edges, or it
        // would keep its missing part.
        const bool bWasClipped = std::exchange(pointer.vidMem.bClipped, cut != Cut{});
        if (bWasClipped || pointer.vidMem.bClipped) ClipVidMemCursor(pdev, cut);
        // At y = -5 the image starts with the shape's row 5, so the cursor is placed at y = 0 and
        // its pixels stay where they belong.
        ptlCorner.y += cut.cTop;
    }
    WriteCursorPosition(pdev, (ptlCorner.x + cursor::kPositionBias) & cursor::kPositionMask,
                        (ptlCorner.y + cursor::kPositionBias) & cursor::kPositionMask);

    // Hiding switched this chip's cursor off, so it is switched on again, but only once the new
    // position is written.
    if (pointer.bOffScreen && MustSwitchOffToHide(pdev)) {
        if (IsRetraceRunning(pdev)) WaitForSecondRetrace(pdev);
        SwitchCursorOn(pdev);
    }
    pointer.bOffScreen = false;
}

void HideVidMemCursor(PDEV& pdev) {
    MoveCursorOffScreen(pdev);
    if (MustSwitchOffToHide(pdev)) SetCursorControl(pdev, cursor_control::kOff);
}

// Disabling saves the shape while video memory can still be read. If no shape was ever written,
// the saved format stays Unknown and enabling redraws nothing.
void VidMemCursorAssertMode(PDEV& pdev, bool bEnable) {
    VidMemCursor& cursor = pdev.pointer.vidMem;
    HideVidMemCursor(pdev);
    if (!bEnable) {
        SaveWholeShape(cursor);
        return;
    }
    // The old contents no longer count, so the next write to each image covers its full height.
    cursor.shown.format = cursor.spare.format = CursorFormat::Unknown;
    if (cursor.savedFormat != CursorFormat::Unknown) ClipVidMemCursor(pdev, {});
    SwitchCursorOn(pdev);
}

// The division drops any remainder, so the byte offset must fall on a whole address unit.
CursorImage ImageAt(const OffscreenSurface& surface, ULONG cjOffset) {
    return {surface.pjBits + cjOffset, (surface.ulOrigin + cjOffset) / cursor::kAddressUnitBytes,
            CursorFormat::Unknown, 0};
}

}  // namespace

// Without video memory it returns early and leaves the shape handlers as they were.
void InitVidMemCursor(PDEV& pdev) {
    const bool bColor = IsNewerChip(pdev.identity.ulChipType);
    VidMemCursor& cursor = pdev.pointer.vidMem;
    cursor.cjImage = cursor::kSize * (bColor ? sizeof(ColorCursorRow) : sizeof(MonoCursorRow));
    // Room for both images, in pixels of the current mode: two images of 1000 bytes at 3 bytes a
    // pixel need 667.
    const LONG cPixels = DivideRoundingUp(2 * cursor.cjImage, pdev.mode.cjPixel);
    cursor.pSurface = AllocOffscreenSurface(pdev.offscreen.videoHeap, {cPixels, 1}, cursor::kAddressUnitBytes,
                                            placement::kPermanent);
    if (!cursor.pSurface) return;

    cursor.shown = ImageAt(*cursor.pSurface, 0);
    cursor.spare = ImageAt(*cursor.pSurface, cursor.cjImage);
    cursor.bClipped = false;
    cursor.bSwappedColors = std::ranges::count(kGenerationsWithSwappedColors, pdev.pInfo->ulChipGeneration);
    // Makes the first monochrome shape load its palette. That load leaves colour 0 alone unless
    // the colours are swapped, so colour 0 is set here.
    cursor.bColorPalette = true;
    SetCursorColor(pdev, 0, cursor.bSwappedColors ? kCursorWhite : kCursorBlack);

    pdev.pointer.ops.SetMonoShape = SetVidMemMonoShape;
    if (bColor) pdev.pointer.ops.SetColorShape = SetVidMemColorShape;
    SwitchCursorOn(pdev);
    HideVidMemCursor(pdev);
}

void FreeVidMemCursor(PDEV& pdev) {
    FreeOffscreenSurface(std::exchange(pdev.pointer.vidMem.pSurface, nullptr));
}

void SetCursorControl(PDEV& pdev, BYTE jControl) {
    WriteReg(pdev.pRegisters, DacReg::CursorControl, jControl);
}

void SetCursorColor(PDEV& pdev, ULONG iColor, ULONG ulColor) {
    WriteReg(pdev.pRegisters, CursorColorRegister(iColor, CursorChannel::Red), ulColor >> 16);
    WriteReg(pdev.pRegisters, CursorColorRegister(iColor, CursorChannel::Green), ulColor >> 8);
    WriteReg(pdev.pRegisters, CursorColorRegister(iColor, CursorChannel::Blue), ulColor);
}

void PointDacAtShownImage(PDEV& pdev) {
    const ULONG ulAddress = pdev.pointer.vidMem.shown.ulAddress;
    WriteReg(pdev.pRegisters, DacReg::CursorAddressLow, ulAddress);
    WriteReg(pdev.pRegisters, DacReg::CursorAddressHigh, ulAddress >> 8);
}

// While a cut image shows, the new shape waits for the move, which cuts it too.
void AdoptVidMemCursor(PDEV& pdev) {
    VidMemCursor& cursor = pdev.pointer.vidMem;
    const CursorKind kind = cursor.shown.format == CursorFormat::Mono ? CursorKind::Mono : CursorKind::Color;
    AdoptHardwareCursor(pdev, kind, MoveVidMemCursor, HideVidMemCursor, VidMemCursorAssertMode);
    if (!cursor.bClipped) SwitchCursorOn(pdev);
    // Cleared before the cursor is placed, since a cut made then must start from the new shape and
    // not from the old one.
    cursor.savedFormat = CursorFormat::Unknown;
    PlaceNewCursor(pdev);
}

LONG RewriteCursorImage(CursorImage& image, CursorFormat format, LONG cRows) {
    // The image is already transparent below its old rows if the format is the same. Going from 32
    // rows to 20 returns 32, and the caller clears rows 20 to 31. In another format the old bytes
    // mean something else, so all rows count as used.
    const LONG cOldRows = image.format == format ? image.cRows : cursor::kSize;
    image.format = format;
    image.cRows = cRows;
    return cOldRows;
}
