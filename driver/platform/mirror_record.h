// The record of a mirrored view: a scaled copy of a region that the second CRTC shows from a ring of buffers.
// The miniport proposes one when it sets a mode that needs it, and its interrupt reads the one in use.
#pragma once

#include "platform/types.h"

struct PDEV;

constexpr ULONG kMirrorRingSize = 3;
constexpr ULONG kMirrorBandLimit = 10;
constexpr ULONG kNoMirrorAddress = 0xFFFFFFFF;
constexpr ULONG kMirrorRefreshByCopy = 2;

struct MirrorEntry {
    BOOL bInUse;
    ULONG ulChipAddress;  // or kNoMirrorAddress
    ULONG ulReserved;
    ULONG ulWidth;
    ULONG ulHeight;
    ULONG ulPitch;  // in pixels
    ULONG ulBitsPerPixel;
    ULONG cjBuffer;  // what the display manager takes for it
    ULONG ulAlignment;
    ULONG ulFormat;  // as the engine blit numbers surface formats
    RECTL rclWhole;
    RECTL rclCopied;
};
ASSERT_SIZE(MirrorEntry, 72);

// An entry that is not in use counts as a buffer that could not be had.
constexpr bool HasMirrorBuffer(const MirrorEntry& entry) {
    return entry.bInUse && entry.ulChipAddress != kNoMirrorAddress;
}
ASSERT_OFFSET(MirrorEntry, cjBuffer, 28);
ASSERT_OFFSET(MirrorEntry, rclCopied, 56);

// What the second CRTC starts its two fields from to show a ring buffer.
struct MirrorStartPair {
    ULONG ulFirst;
    ULONG ulOther;
};

// The columns of one pass of the banded copy, as the engine blit takes them.
struct MirrorBand {
    LONG xFirst;
    LONG xLast;

    bool operator==(const MirrorBand&) const = default;
};

struct MirrorRecord {
    BOOL bActive;
    PDEV* ppdev;
    ULONG flOutput;
    ULONG iHead;
    ULONG ulRefreshMode;
    ULONG cFlips;
    BOOL bFollowExclusive;
    BOOL bDrawing;
    BOOL bDrawn;
    BOOL bRefreshPending;  // set by the miniport, cleared by the driver
    BOOL bAttached;
    ULONG ulLastFence;
    ULONG cIdleFrames;
    BOOL bSwapFields;
    ULONG cRing;
    ULONG iRing;
    BOOL bLargeSource;
    BOOL bSynchronizedCopy;
    ULONG ulReserved;
    MirrorEntry intermediate;
    MirrorEntry source;
    MirrorEntry flipSource;
    MirrorEntry aRing[kMirrorRingSize];
    MirrorEntry conversion;  // for a source of 8 bits a pixel
    ULONG aulReserved[4];
    BOOL bMeasurementPending;
    BOOL bThrottle;
    ULONG cThrottleLimit;
    ULONG cThrottled;
    BOOL bBanded;
    BOOL bBandsComputed;
    ULONG cBands;
    MirrorBand aBands[kMirrorBandLimit];
};
ASSERT_SIZE(MirrorRecord, 704);
ASSERT_OFFSET(MirrorRecord, intermediate, 76);
ASSERT_OFFSET(MirrorRecord, source, 148);
ASSERT_OFFSET(MirrorRecord, aRing, 292);
ASSERT_OFFSET(MirrorRecord, conversion, 508);
ASSERT_OFFSET(MirrorRecord, bMeasurementPending, 596);
ASSERT_OFFSET(MirrorRecord, aBands, 624);
