// The addresses from which the two CRTCs scan out.
#pragma once

#include <array>

#include "core/pdev.h"

// Values for the second CRTC's start registers.
struct SecondCrtcStart {
    FLONG flRegisters;  // bit i: value i is to be written
    std::array<ULONG, kSecondStartRegisters> aulValues;
};

// `ulStart` is in units of crtc::kStartUnitBytes.
void WriteFirstCrtcStart(PDEV& pdev, ULONG ulStart);
void WriteSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start);

// Leaves the writing to the miniport's interrupt service.
void ShareSecondCrtcStart(PDEV& pdev, const SecondCrtcStart& start);

// Whether the second CRTC scans out this head's surfaces too, as a clone or as half of a merged desktop.
bool SecondCrtcShowsHead(const PDEV& pdev);

bool IsMirrorActive(const PDEV& pdev);

// What the second CRTC is to show when the first shows the surface that starts at `cjStart`.
struct SecondView {
    SecondReason reason;
    SecondCrtcStart start;
};
SecondView SecondViewOf(const PDEV& pdev, ULONG cjStart, LONG lPitch);
