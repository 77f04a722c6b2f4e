/*
 * Reads rows of a pointer's masks into the form of a cursor plane, turns a pointer position into a
 * place on the monitor, and writes that to the position registers. AdoptHardwareCursor puts a
 * cursor's functions into the table in pdev.pointer.
 */
#include "gdi2d/hardware_cursor.h"

#include "core/align.h"
#include "core/crtc.h"
#include "core/rect.h"
#include "display_config/mp_wrappers.h"

namespace {

PlaneBits MaskRow(const SURFOBJ& soMask, LONG y) {
    const LONG cPixels = std::min(soMask.sizlBitmap.cx, cursor::kSize);
    const BYTE* const pjRow = static_cast<const BYTE*>(soMask.pvScan0) + y * soMask.lDelta;
    const ULONG cjRow = DivideRoundingUp(cPixels, 8);
    PlaneBits bits = 0;
    // A row 12 pixels wide supplies two bytes and zeros fill the rest; the mask below then clears
    // the four padding bits.
    for (ULONG i = 0; i < cursor::kPlaneRowBytes; ++i) bits = bits << 8 | (i < cjRow ? pjRow[i] : 0);
    return bits & LeftmostPixels(cPixels);
}

}  // namespace

PlaneBits AndMaskRow(const SURFOBJ& soMask, LONG y) {
    // AND bits of 1 with XOR bits of 0 leave the screen as it is, so the columns past the shape
    // are set here.
    return MaskRow(soMask, y) | ~LeftmostPixels(std::min(soMask.sizlBitmap.cx, cursor::kSize));
}

PlaneBits XorMaskRow(const SURFOBJ& soMask, LONG y) {
    return MaskRow(soMask, ShapeSizeOf(soMask).cy + y);
}

POINTL HardwareCursorCorner(const PDEV& pdev, POINTL ptl) {
    const DisplayMode& mode = pdev.mode;
    if (mode.bHeadMaskHigh) ptl = ptl + mode.ptlFrameOffset;
    ptl = ptl - mode.ptlPanOrigin;
    const POINTL ptlScaled{ptl.x * mode.ptlCursorScale.x, ptl.y * mode.ptlCursorScale.y};
    // The hot spot is subtracted after scaling, in monitor pixels. With x = 100, pan 20, scale 2,
    // hot spot 5 and no offset, the result is 155.
    return ptlScaled - pdev.pointer.ptlHotSpot + pdev.pointer.ptlOffset;
}

void WriteCursorPosition(PDEV& pdev, ULONG x, ULONG y) {
    WriteReg(pdev.pRegisters, ByteReg::CursorXLow, x);
    WriteReg(pdev.pRegisters, ByteReg::CursorXHigh, x >> 8);
    WriteReg(pdev.pRegisters, ByteReg::CursorYLow, y);
    WriteReg(pdev.pRegisters, ByteReg::CursorYHigh, y >> 8);
}

void MoveCursorOffScreen(PDEV& pdev) {
    WriteCursorPosition(pdev, 0, 0);
    pdev.pointer.bOffScreen = true;
}

bool IsRetraceRunning(const PDEV& pdev) {
    return !(ReadCrtcRegDirect(pdev.pRegisters, crtc::kSyncControl) & crtc::kVerticalSyncOff);
}

bool IsInRetrace(const PDEV& pdev) {
    return ReadReg(pdev.pRegisters, Reg::Status) & status::kVerticalRetrace;
}

bool IsTvOnSecondOutput(const PDEV& pdev) {
    HeadOutputState output{};
    MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, output);
    return output.bTv;
}

void AdoptHardwareCursor(PDEV& pdev, CursorKind kind, void (*pfnMove)(PDEV&, POINTL), void (*pfnHide)(PDEV&),
                         void (*pfnAssertMode)(PDEV&, bool)) {
    PointerState& pointer = pdev.pointer;
    // The old pointer is hidden through its own function, so this must come before the table is
    // overwritten.
    if (pdev.flState & state::kEnginePointer) pointer.ops.ExcludeCursor(pdev);
    pdev.flState &= ~state::kEnginePointer;

    pointer.kind = kind;
    pointer.ops.MoveCursor = pfnMove;
    pointer.ops.ExcludeCursor = pfnHide;
    // Does nothing, but lets callers go through the table without a test.
    pointer.ops.RestoreCursor = [](PDEV&) {};
    pointer.ops.AssertMode = pfnAssertMode;
}
