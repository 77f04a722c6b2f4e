// The bits of the video port's registers. The port captures the fields of a CCIR 656 source into up to
// four buffers, and the VBI lines into two more.
#pragma once

#include "chip/registers.h"

constexpr ULONG kVideoPortRegisters =
    (static_cast<ULONG>(Reg::VideoPortLines) - static_cast<ULONG>(Reg::VideoPortPitch0)) / sizeof(ULONG) + 1;

// Reg::VideoPortStatus.
namespace video_port_status {
constexpr ULONG kOddField = 0x100;  // the field that the source sends now
}  // namespace video_port_status

// Reg::VideoPortControl.
namespace video_port_control {
constexpr ULONG kResetLow = 0;
constexpr ULONG kResetHigh = 1;
constexpr ULONG kUyvy = 0x4;  // chroma first in each pair of pixels
constexpr ULONG kAutoFlip = 0x40;
constexpr ULONG kSingleClock = 0x1000031;
constexpr ULONG kDoubleClock = 0x1C20301;
}  // namespace video_port_control

// Reg::VideoPortPitch0 and the others.
namespace video_port_pitch {
constexpr ULONG kMask = 0xFFC;
constexpr ULONG kCaptured = 0x1;  // the field is captured
constexpr ULONG kVbi = 0x2;       // of the VBI words
constexpr ULONG kVbiConvert = 0x4;
}  // namespace video_port_pitch

constexpr ULONG kVideoPortMaxLines = 1023;  // Reg::VideoPortLines
