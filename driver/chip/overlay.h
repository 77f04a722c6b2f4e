// The overlay scaler's registers. It has four sets of plane addresses, and shows one of them.
#pragma once

#include "chip/crtc.h"
#include "chip/cursor.h"
#include "chip/registers.h"

constexpr ULONG kOverlayBuffers = 4;

// Of the first set.
inline constexpr Reg kOverlayPlanes[] = {Reg::OverlayPlaneA, Reg::OverlayPlaneB, Reg::OverlayPlaneC};

constexpr Reg OverlayPlaneReg(Reg plane, ULONG iBuffer) {
    return Reg{static_cast<ULONG>(plane) + iBuffer * sizeof(ULONG)};
}

// Reg::OverlayControl
namespace bes_ctl {
constexpr ULONG kEnable = 0x1;
constexpr ULONG kOddFirstLineField1 = 0x40;
constexpr ULONG kOddFirstLineField0 = 0x80;
constexpr ULONG kFilterX = 0x400;
constexpr ULONG kFilterY = 0x800;
constexpr ULONG kShrinkBelowHalfX = 0x1000;
constexpr ULONG kYuv = 0x10000;
constexpr ULONG kThreePlanes = 0x20000;
constexpr ULONG kAlwaysOn = 0x40000;  // set whenever DirectDraw's hardware state is enabled
constexpr ULONG kMirrored = 0x80000;
constexpr ULONG kColorOff = 0x100000;  // luma only
constexpr ULONG kLowByte = 0xFF;       // all that a hide clears
constexpr ULONG kSetShift = 25;
constexpr ULONG kSetMask = 0x3 << kSetShift;

constexpr ULONG Set(ULONG iBuffer) {
    return iBuffer << kSetShift & kSetMask;
}
}  // namespace bes_ctl

// Reg::OverlayGlobal
namespace bes_global {
constexpr ULONG kHighPixelClock = 0x1;  // every step across serves two pixels
constexpr ULONG kAlwaysOn = 0x2;
constexpr ULONG kFormatMask = 0x3E0;
constexpr ULONG kPacked = 0x80;
constexpr ULONG kOtherByteOrder = 0x40;  // of a packed source: chroma first
constexpr ULONG kThreePlanes = 0xA0;
constexpr ULONG kRgb15 = 0x100;
constexpr ULONG kRgb16 = 0x200;
constexpr ULONG kRgb32 = 0x300;
constexpr ULONG kLatchLineShift = 16;
}  // namespace bes_global

// Reg::OverlayWindowX and OverlayWindowY hold the first pixel or line high and the last low;
// Reg::OverlaySourceWidth the last pixel of a source line high.
constexpr ULONG kOverlayFirstShift = 16;

// Reg::OverlayLuma
namespace bes_luma {
constexpr ULONG kBrightnessShift = 16;  // two's complement; the contrast lies in the low byte
}  // namespace bes_luma

// Reg::OverlayStatus
constexpr ULONG kOverlayShownSetMask = 0x3;

// Reg::OverlayWeightField0 and Field1
constexpr ULONG kOverlayWeightNegative = 0x10000;

constexpr ULONG kOverlayMostLastLine = 1023;

// DacReg::OverlayKeyMode: without the key the overlay covers its whole window.
constexpr BYTE kOverlayKeyOff = 0;
constexpr BYTE kOverlayKeyOn = 1;
constexpr BYTE kOverlayKeyAllBits = 0xFF;

// Cleared whenever the key is set.
constexpr CrtcReg kOverlayKeyControl{CrtcBank::Extension, 7};
