// The hardware cursor: the DAC's indexed registers, behind ByteReg::DacIndex, and the layouts of the
// cursor images in the DAC's own memory and in video memory.
#pragma once

#include "chip/registers.h"

enum class DacReg : BYTE {
    CursorImageStart = 0x00,  // selecting it rewinds ByteReg::CursorImageData to the start of the quarter
    CursorAddressLow = 0x04,
    CursorAddressHigh = 0x05,
    CursorControl = 0x06,
    OverlayKeyMode = 0x51,  // the overlay's colour key
    OverlayKeyMaskRed = 0x52,
    OverlayKeyMaskGreen = 0x53,
    OverlayKeyMaskBlue = 0x54,
    OverlayKeyRed = 0x55,
    OverlayKeyGreen = 0x56,
    OverlayKeyBlue = 0x57,
};

// DacReg::CursorControl.
namespace cursor_control {
constexpr BYTE kOff = 0x0;
constexpr BYTE kMono = 0x2;
constexpr BYTE kColor = 0x4;  // images in video memory only

// With the image in the DAC's own memory.
constexpr BYTE kModeMask = 0x3;
constexpr BYTE kQuarterShift = 2;
constexpr BYTE kQuarterMask = 0x3 << kQuarterShift;
constexpr BYTE kKeptBits = 0x70;
}  // namespace cursor_control

namespace cursor {
constexpr LONG kSize = 64;          // pixels each way
constexpr LONG kPositionBias = 64;  // so position 0 is wholly off the screen
constexpr ULONG kPlaneRowBytes = kSize / 8;
constexpr ULONG kColors = 16;

// The DAC's own memory: the XOR plane and then the AND plane, high bit leftmost, written a quarter at a time.
constexpr ULONG kDacPlaneBytes = kSize * kPlaneRowBytes;
constexpr ULONG kDacQuarterBytes = kDacPlaneBytes / 2;

// Images in video memory.
constexpr ULONG kAddressUnitBytes = 1024;
constexpr ULONG kPositionMask = 0xFFF;
}  // namespace cursor

// One row of a plane in video memory. Each half has its leftmost pixel in bit 31.
struct CursorPlaneRow {
    ULONG ulRight;
    ULONG ulLeft;
};

// Where plane B is clear, plane A picks colour 0 or 1; where it is set, plane A inverts the screen.
struct MonoCursorRow {
    CursorPlaneRow planeA;
    CursorPlaneRow planeB;
};
ASSERT_SIZE(MonoCursorRow, 16);

// Where plane B is set the screen shows; elsewhere the pixel's colour, XORed onto the screen under plane A.
struct ColorCursorRow {
    BYTE ajIndices[cursor::kSize / 2];  // the first pixel in the low half of a byte
    MonoCursorRow planes;
};
ASSERT_SIZE(ColorCursorRow, 48);

enum class CursorChannel : BYTE { Red, Green, Blue };

// The first three colours lie four registers apart; the others are packed in a range of their own.
constexpr DacReg CursorColorRegister(ULONG iColor, CursorChannel channel) {
    constexpr ULONG kSpacedColors = 3;
    constexpr ULONG kFirstSpaced = 0x08;
    constexpr ULONG kFirstPacked = 0x60;
    const ULONG iRed =
        iColor < kSpacedColors ? kFirstSpaced + 4 * iColor : kFirstPacked + 3 * (iColor - kSpacedColors);
    return static_cast<DacReg>(iRed + static_cast<ULONG>(channel));
}

inline void SelectDacReg(RegisterWindow* pRegisters, DacReg reg) {
    WriteReg(pRegisters, ByteReg::DacIndex, static_cast<BYTE>(reg));
}

inline BYTE ReadReg(RegisterWindow* pRegisters, DacReg reg) {
    SelectDacReg(pRegisters, reg);
    return ReadReg(pRegisters, ByteReg::DacData);
}

inline void WriteReg(RegisterWindow* pRegisters, DacReg reg, BYTE j) {
    SelectDacReg(pRegisters, reg);
    WriteReg(pRegisters, ByteReg::DacData, j);
}
