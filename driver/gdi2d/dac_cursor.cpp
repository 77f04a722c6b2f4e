/*
 * Drives a two-plane monochrome cursor whose image lives in the DAC. InitDacCursor installs
 * SetDacMonoShape, which loads the image with the cursor off, switches it on and only then adopts
 * the routines that move, hide and restore it. LoadImage and DacCursorAssertMode share
 * cRowsLoaded, which says how many rows of the DAC's memory may differ from transparent.
 */
#include "gdi2d/dac_cursor.h"

#include <algorithm>
#include <utility>

#include "gdi2d/hardware_cursor.h"
#include "platform/ddi.h"

namespace {

constexpr LONG kQuarterRows = cursor::kSize / 2;
constexpr ULONG kLineChangeReads = 4095;

// A plane of the image: its first quarter in the DAC's memory, and its rows inside and below the shape.
struct Plane {
    BYTE iQuarter;
    PlaneBits (*ShapeRow)(const SURFOBJ& soMask, LONG y);
    PlaneBits transparent;
};

// XOR 0 with AND 1 leaves the screen's pixel as it is, which makes a row transparent. The XOR
// plane fills quarters 0 and 1, the AND plane 2 and 3.
constexpr Plane kPlanes[] = {{0, XorMaskRow, 0}, {2, AndMaskRow, ~PlaneBits{0}}};

void ChangeControl(PDEV& pdev, BYTE jKept, BYTE jSet) {
    const BYTE jControl = ReadReg(pdev.pRegisters, DacReg::CursorControl);
    // No register is named here: the write relies on the read above having left the control
    // register selected.
    WriteReg(pdev.pRegisters, ByteReg::DacData, (jControl & jKept) | jSet);
}

void SwitchCursorOn(PDEV& pdev) {
    using namespace cursor_control;
    ChangeControl(pdev, kKeptBits | kQuarterMask, kMono);
}

// The cursor is off while its image changes.
void StartQuarter(PDEV& pdev, BYTE iQuarter) {
    using namespace cursor_control;
    ChangeControl(pdev, kKeptBits, iQuarter << kQuarterShift);
    SelectDacReg(pdev.pRegisters, DacReg::CursorImageStart);
}

void WriteImageRow(PDEV& pdev, PlaneBits bits) {
    for (ULONG i = 0; i < cursor::kPlaneRowBytes; ++i, bits <<= 8) {
        WriteReg(pdev.pRegisters, ByteReg::CursorImageData, bits >> (cursor::kSize - 8));
        if (pdev.pointer.dac.bFastWrites) continue;

        // Two reads take as long as the DAC needs for a byte.
        ReadReg(pdev.pRegisters, Reg::FifoStatus);
        ReadReg(pdev.pRegisters, Reg::FifoStatus);
    }
}

// The port is slow, so rows that are transparent already are left alone.
void LoadImage(PDEV& pdev, const SURFOBJ& soMask) {
    const LONG cRows = ShapeSizeOf(soMask).cy;
    const LONG cOldRows = std::exchange(pdev.pointer.dac.cRowsLoaded, cRows);
    const bool bShrinks = cOldRows > cRows;

    for (const Plane& plane : kPlanes) {
        const auto writeQuarter = [&](BYTE iHalf, LONG yEnd) {
            StartQuarter(pdev, plane.iQuarter + iHalf);
            for (LONG y = iHalf * kQuarterRows; y < yEnd; ++y) {
                WriteImageRow(pdev, y < cRows ? plane.ShapeRow(soMask, y) : plane.transparent);
            }
        };
        // If a quarter has 32 rows, going from 40 rows to 20 writes the first quarter whole, 20
        // shape rows and 12 transparent ones, and then clears rows 32 to 39. Going from 20 to 40
        // writes shape rows only.
        writeQuarter(0, bShrinks ? kQuarterRows : std::min(cRows, kQuarterRows));
        if (bShrinks || cRows > kQuarterRows) writeQuarter(1, std::max(cRows, cOldRows));
    }
}

void SynchronizeWithRetrace(const PDEV& pdev) {
    if (pdev.options.bSynchronizeDac) SpinUntil([&] { return IsInRetrace(pdev); });
}

void WaitForNextLine(const PDEV& pdev) {
    const ULONG ulLine = ReadReg(pdev.pRegisters, Reg::ScanLine);
    ULONG cReads = 0;
    // The count of reads ends the wait if the line counter stands still.
    SpinUntil(
        [&] { return ReadReg(pdev.pRegisters, Reg::ScanLine) != ulLine || ++cReads == kLineChangeReads; });
}

void HideDacCursor(PDEV& pdev) {
    MoveCursorOffScreen(pdev);
}

void MoveDacCursor(PDEV& pdev, POINTL ptl) {
    const POINTL ptlCorner = HardwareCursorCorner(pdev, ptl);
    WriteCursorPosition(pdev, ptlCorner.x + cursor::kPositionBias, ptlCorner.y + cursor::kPositionBias);
    pdev.pointer.bOffScreen = false;
}

// The image is not loaded again: the graphics engine sets a shape when the mode is back.
void DacCursorAssertMode(PDEV& pdev, bool bEnable) {
    HideDacCursor(pdev);
    if (!bEnable) return;
    // Counts every row as stale, so that the next LoadImage writes the whole image whatever the
    // DAC's memory holds.
    pdev.pointer.dac.cRowsLoaded = cursor::kSize;
    SwitchCursorOn(pdev);
}

bool SetDacMonoShape(PDEV& pdev, const SURFOBJ& soMask) {
    PointerState& pointer = pdev.pointer;
    pointer.sizlShape = ShapeSizeOf(soMask);
    const bool bTv = IsTvOnSecondOutput(pdev);
    if (!FitsHardwareCursor(pointer.sizlShape) || !pdev.mode.bSelectionRequested || bTv) return false;

    const bool bTimed = IsRetraceRunning(pdev);
    if (bTimed) SynchronizeWithRetrace(pdev);
    LoadImage(pdev, soMask);
    if (bTimed) {
        SynchronizeWithRetrace(pdev);
        WaitForNextLine(pdev);
    }
    SwitchCursorOn(pdev);

    AdoptHardwareCursor(pdev, CursorKind::Mono, MoveDacCursor, HideDacCursor, DacCursorAssertMode);
    // Loading the image and switching it on write no position, so the saved one is sent again,
    // after the DAC's own move routine has been adopted.
    DrvMovePointer(pointer.psoSaved, pointer.ptlPosition.x, pointer.ptlPosition.y, nullptr);
    return true;
}

}  // namespace

void InitDacCursor(PDEV& pdev, DacKind kind) {
    pdev.pointer.dac.bFastWrites = kind == DacKind::Second && pdev.identity.ulChipType != ChipType::Type10;
    pdev.pointer.ops.SetMonoShape = SetDacMonoShape;
    DacCursorAssertMode(pdev, true);
}
