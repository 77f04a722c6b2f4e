// What the processor can do.
#pragma once

#include "platform/types.h"

// AdapterIdentity::flCpu.
namespace cpu {
constexpr FLONG kKnown = 0x1;
constexpr FLONG kCpuid = 0x2;
constexpr FLONG kIntel = 0x4;
constexpr FLONG kAmd = 0x8;
constexpr FLONG kModelRegisters = 0x10;
constexpr FLONG kMemoryTypeRanges = 0x20;
constexpr FLONG kMmx = 0x40;
constexpr FLONG kAmdWriteCombining = 0x80;
constexpr FLONG kAmd3DNow = 0x100;
constexpr FLONG kSse = 0x200;
constexpr FLONG kTimeStampCounter = 0x400;
}  // namespace cpu

FLONG DetectCpuFeatures();

// Direct3D asks these two of any maker's processor.
bool IsFamily6Processor();
bool Has3DNow();

// Both 3DNow! bits of the extended features, which the host shader code needs.
bool HasExtended3DNow();
