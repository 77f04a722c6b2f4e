// A head's display mode: the one asked for, the one chosen, and what the drawing code derives from it.
// The mode trial fills a copy of this record, and committing the trial is copying it back.
#pragma once

#include "platform/types.h"

struct RequestedMode {
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG cBitsPerPixel;
    ULONG ulRefresh;

    bool operator==(const RequestedMode&) const = default;
};

// What a colour brush needs at a depth.
struct BrushConstants {
    ULONG cjRealized;
    FLONG flColorBrush;
    ULONG ulPatternEndOffset;  // added to a pattern's start position to give its end position
};

// The lines of the screen at which video memory crosses from one 2 MB bank into the next. Chip types 10
// and 12 only.
struct BankTable {
    static constexpr ULONG kBoundaries = 8;

    ULONG ulPixelAlignMask;
    ULONG ayBoundary[kBoundaries];
    ULONG cBoundaries;  // that lie inside video memory
};

struct DisplayMode {
    RequestedMode requested;
    ULONG ulModeIndex;  // the miniport's number

    SIZEL sizlScreen;
    SIZEL sizlVideoMemory;  // all of it as one bitmap; the width is the screen's pitch in pixels
    ULONG cjVideoMemory;
    LONG lStride;
    ULONG cBitsPerPixel;  // 8, 15, 16, 24 or 32
    ULONG cjPixel;
    ULONG iBitmapFormat;
    ULONG ulPixelFormat;  // for Reg::PixelFormat
    ULONG ulPlaneMask;
    ULONG ulColorMask;  // the bits of a dword of pixels that carry colour
    ULONG ulAlphaMask;  // and those that do not
    FLONG flRed;
    FLONG flGreen;
    FLONG flBlue;
    ULONG cPaletteShift;  // 8 less the bits of the DAC
    BrushConstants brush;

    // The rest is known once the mode has been set.
    BYTE* pPrimary;
    ULONG cjPrimaryOffset;
    ULONG cPrimaryOffsetPixels;
    ULONG cjFrameBase;  // where the scanned-out frame starts; in a framed mode, before the primary
    SIZEL sizlVisible;
    ULONG cFrameLines;
    ULONG ulPixelClock;  // kHz
    bool bInterlaced;

    // The widest clip rectangle that the engine can be given.
    ULONG ulClipRightLimit;
    ULONG ulClipBottomLimit;

    bool bLinearDestinations;
    bool bLinearSources;
    bool bWideAlignment;
    bool bPacked24;
    BankTable banks;

    // A framed mode shows the picture at an offset inside a larger frame.
    bool bHeadMaskHigh;
    POINTL ptlFrameOffset;

    // A desktop position less the origin, times the scale, is a position of the hardware cursor.
    POINTL ptlPanOrigin;
    POINTL ptlCursorScale;

    // While the head pans, the CRTC magnifies the window at the pan origin by this; 0 before the first pan.
    ULONG ulZoomDivisor;

    // The mode selection: whether a hardware cursor may be used, and what that was after the mode set.
    bool bSelectionRequested;
    bool bSelectionCurrent;
};
