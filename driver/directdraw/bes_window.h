// The scaler's words for one window: what the source is, where it goes, and how each field starts. They
// are computed apart from the writing, so that the arithmetic can be checked on its own.
#pragma once

#include <array>

#include "directdraw/overlay.h"

struct BesWindowRequest {
    RECTL rclSrc;
    RECTL rclBounds;   // the whole source surface
    RECTL rclClipped;  // the window on the screen
    RECTL rclDest;     // the destination before clipping
    BesFormat format;
    ULONG iBuffer;
    bool bAllBuffers;
    std::array<ULONG, kOverlayBuffers> aulBase;
    ULONG ulPitch;  // in pixels
    bool bBob;
    bool bMirror;
    bool bField;
    bool bAutoFlip;
    bool bFilter;
    bool bEnable;
    bool bHighPixelClock;
    bool bSuspended;
    bool bBit18;
    bool bColorOff;
    ULONG ulDisplayEnd;     // the last visible line of the first CRTC
    ULONG ulVerticalBlank;  // its lines of porch and sync
};

struct BesFieldWords {
    ULONG ulWeight;
    ULONG ulLastLine;
    ULONG ulFirstLine;
    PlaneOffsets offsets;
};

struct BesWindowWords {
    ULONG ulControl;
    ULONG ulGlobal;  // without the latch line
    ULONG ulLatchLine;
    ULONG ulPitch;
    ULONG ulWindowX;
    ULONG ulWindowY;
    ULONG ulStepX;
    ULONG ulStepY;
    ULONG ulStartX;
    ULONG ulEndX;
    ULONG ulSourceWidth;
    BesFieldWords field0;
    BesFieldWords field1;
    std::array<PlaneOffsets, kOverlayBuffers> aOffsets;  // those written, for each set
    std::array<PlaneOffsets, kOverlayBuffers> aAddresses;
    std::array<bool, kOverlayBuffers> abWritten;
};

// False, with nothing to write, for an empty rectangle or an unknown format.
bool ComputeBesWindow(const BesWindowRequest& request, BesWindowWords& words);

// Writes the words of ComputeBesWindow, and moves the latch line as the window's top requires.
void ProgramBesWindow(PDEV& pdev, const BesWindowRequest& request);
