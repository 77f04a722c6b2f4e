// The ways in which a head can flip, each with the check that tells when its flip is over.
#pragma once

#include "core/pdev.h"
#include "directdraw/flip_status.h"
#include "platform/ddraw_callbacks.h"

struct FlipMethod {
    HRESULT (*Flip)(PDEV&, const DD_FLIPDATA&);
    HRESULT (*Check)(PDEV&, FLATPTR fpSurface, FlipCheck);
};

// By the head's CRTC, the channel's mode, the miniport's interrupt and the kind of primary.
FlipMethod FlipMethodOf(const PDEV& pdev);

HRESULT CheckFlipQueued(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);
HRESULT CheckFlipInterrupt(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);
HRESULT CheckFlipTimed(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);
HRESULT CheckFlipSecondQueued(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);
HRESULT CheckFlipSecondTimed(PDEV& pdev, FLATPTR fpSurface, FlipCheck check);
