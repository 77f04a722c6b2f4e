// The overlay scaler's registers. It has four sets of plane addresses, and shows one of them.
#pragma once

#include "chip/registers.h"

constexpr ULONG kOverlayBuffers = 4;

// Of the first set.
inline constexpr Reg kOverlayPlanes[] = {Reg::OverlayPlaneA, Reg::OverlayPlaneB, Reg::OverlayPlaneC};

constexpr Reg OverlayPlaneReg(Reg plane, ULONG iBuffer) {
    return Reg{static_cast<ULONG>(plane) + iBuffer * sizeof(ULONG)};
}
