// The first display controller's indexed registers, behind ByteReg::CrtcIndex and ByteReg::CrtcExtIndex.
#pragma once

#include "platform/types.h"

enum class CrtcBank : BYTE { Standard, Extension };

struct CrtcReg {
    CrtcBank bank;
    BYTE jIndex;

    bool operator==(const CrtcReg&) const = default;
};

namespace crtc {
// The start address, in units of kStartUnitBytes. Writing kStartUpper puts all four parts in force.
constexpr ULONG kStartUnitBytes = 8;
constexpr CrtcReg kStartLow{CrtcBank::Standard, 0x0D};
constexpr CrtcReg kStartHigh{CrtcBank::Standard, 0x0C};
constexpr CrtcReg kStartUpper{CrtcBank::Extension, 0};
constexpr BYTE kStartBits16To19 = 0x0F;
constexpr BYTE kStartBit20 = 0x40;
constexpr CrtcReg kStartTop{CrtcBank::Extension, 8};
constexpr BYTE kStartBit21 = 0x01;

constexpr CrtcReg kInterruptControl{CrtcBank::Standard, 0x11};
constexpr BYTE kInterruptArmed = 0x10;
constexpr BYTE kInterruptDisabled = 0x20;

constexpr CrtcReg kSyncControl{CrtcBank::Extension, 1};
constexpr BYTE kHorizontalSyncOff = 0x10;
constexpr BYTE kVerticalSyncOff = 0x20;  // no retrace will ever be seen

constexpr CrtcReg kModeControl{CrtcBank::Extension, 3};
constexpr BYTE kGraphicsMode = 0x80;
}  // namespace crtc
