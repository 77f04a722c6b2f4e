// The overlay: a video surface that the chip scales into a window of the first CRTC's picture.
#pragma once

#include <array>

#include "chip/overlay.h"
#include "directdraw/mode_timing.h"
#include "platform/adapter_info.h"
#include "platform/ddraw_callbacks.h"
#include "platform/ddraw_queries.h"

struct DdSurfaceRecord;

namespace bes_state {
constexpr ULONG kEnabled = 0x1;
constexpr ULONG kSuspended = 0x2;  // by a mode switch
constexpr ULONG kOtherByteOrder = 0x4;
}  // namespace bes_state

// How the source's pixels are laid out, as the scaler's programming sees it.
enum class BesFormat : ULONG {
    None = 0,
    Packed = 1,       // 4:2:2, luma first
    PackedOther = 2,  // 4:2:2, chroma first
    Planar = 3,       // three planes, 4:2:0
    Rgb15 = 4,
    Rgb16 = 5,
    Rgb32 = 6,
};

// Byte offsets into a source, one for each plane.
struct PlaneOffsets {
    ULONG a, b, c;
};

// What the last update asked for, as it asked, so that the same again can be left alone.
struct OverlayUpdate {
    RECTL rclSrc;
    RECTL rclDest;
    DWORD dwFlags;
    DWORD dwDdfx;
    FLATPTR fpSource;  // kNoOverlaySource when nothing is remembered
    ULONG ulZoom;
    DWORD dwFourCC;
    ULONG ulVideoPortState;
};

constexpr FLATPTR kNoOverlaySource = ~FLATPTR{0};
constexpr ULONG kNoOverlayBuffer = ~ULONG{0};

// Stands in pBesSource until a first update or flip names a source.
inline DdSurfaceRecord* NoBesSource() {
    constexpr ULONG_PTR kSentinel = 0xABB0;
    return reinterpret_cast<DdSurfaceRecord*>(kSentinel);
}

constexpr ULONG kTvLimitTriples = 10;

struct OverlayState {
    ULONG dwOverlaySurfaces;
    bool bOverlayUsable;
    bool bHighPixelClock;  // the scaler can only keep up by doubling every pixel
    bool bMirrorEnable;
    bool bBesBit18;
    ULONG dwBesState;  // bes_state
    bool bBesVisible;  // the clipped destination is not empty
    bool bBesShown;    // shown, and not hidden since
    ULONG dwMinStretch;

    // The mode's own pair: A for packed and 15- or 16-bit sources, B for 32-bit RGB and YV12.
    LimitTriple limitA;
    LimitTriple limitB;
    std::array<LimitTriple, kTvLimitTriples> aTvLimits;  // of the mode's record, for TV output to choose from

    // What the prescaler has to keep to, chosen with TV output in mind.
    LimitTriple activeLimitDeep;  // for 32-bit RGB and YV12
    LimitTriple activeLimitOther;

    ULONG dwBesCtl;  // image of the control register
    ULONG dwBesLatchLine;
    std::array<ULONG, kOverlayBuffers> aulBase;  // chip address of each buffer set's source
    std::array<PlaneOffsets, kOverlayBuffers> aOffsets;
    ULONG dwBesBuffer;      // the set being written
    ULONG dwBesLastBuffer;  // that of the last flip, or kNoOverlayBuffer
    DdSurfaceRecord* pBesSource;
    ULONG dwLastTop;  // of the last window programmed
    FLATPTR fpBesSource;
    FLATPTR fpBesFlipFrom;
    FLATPTR fpBesFlipTo;
    bool bFlipQueued;  // the miniport may be yet to load the last flip's set

    OverlayUpdate remembered;
    // What the scaler shows, moves included, in desktop coordinates: a move or a pan programs from these.
    RECTL rclKeptSrc;
    RECTL rclKeptDest;
    RECTL rclKeptWindow;  // the part of it that shows: all of it, unless the tracking client widened it
    DWORD dwKeptFlags;
    RECTL rclClippedDest;  // on the screen
    ULONG ulPitch;         // of the source, in pixels
    BesFormat format;

    LONG lBrightness;
    LONG lContrast;
    LONG lColorEnable;

    bool bTrackerNotificationPending;
};

constexpr const LimitTriple& ActiveLimitForRgb(const OverlayState& overlay, ULONG cBitsPerPixel) {
    return cBitsPerPixel == 16 ? overlay.activeLimitOther : overlay.activeLimitDeep;
}

// Whether the overlay depends on what the second CRTC leaves of the memory's bandwidth.
constexpr bool IsDemandingMode(const CrtcInfo& crtc) {
    constexpr ULONG kBorderlineWidth = 1024;
    return crtc.ulWidth > kBorderlineWidth || (crtc.ulWidth == kBorderlineWidth && crtc.ulBitsPerPixel > 16);
}

DWORD APIENTRY DdUpdateOverlay(DD_UPDATEOVERLAYDATA* pData);
DWORD APIENTRY DdSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA* pData);
DWORD APIENTRY DdControlColor(DD_COLORCONTROLDATA* pData);

// Programs the scaler for an update, for a move, or, with neither, again from what was kept (after a pan).
void UpdateOverlayRegisters(PDEV& pdev, const DD_UPDATEOVERLAYDATA* pUpdate,
                            const DD_SETOVERLAYPOSITIONDATA* pPosition);

HRESULT FlipOverlay(PDEV& pdev, const DD_FLIPDATA& data);
DWORD GetOverlayFlipStatus(PDEV& pdev, DD_GETFLIPSTATUSDATA& data);

// Has the miniport load the set in the next vertical blank, behind what the stream holds. False, with
// nothing written, when no request record is free.
bool QueueOverlayFlip(PDEV& pdev, ULONG iBuffer, ULONG ulControl, ULONG ulA, ULONG ulB, ULONG ulC);

// DDERR_WASSTILLDRAWING while a flip from or to the surface at that offset has yet to show.
HRESULT CheckOverlayFlip(PDEV& pdev, FLATPTR fpSurface);

// A queued flip loads its control word in the next blank, over whatever was written since: whatever
// changes the control word waits for it first.
void WaitForQueuedOverlayFlip(PDEV& pdev);

void SetOverlayDefaults(PDEV& pdev);
void SetOverlayColorKey(PDEV& pdev, ULONG ulColor);

// Loads the brightness, the contrast and the colour switch as they were last set.
void ApplyColorControl(PDEV& pdev);

// Around a mode switch.
void SuspendOverlay(PDEV& pdev, bool bEnable);

// The limits of a source for the prescaler (A) and for the overlay itself (B) in the record's mode, both zero
// when there can be no overlay.
void ComputeOverlayLimits(const PDEV& pdev, const ModeTimingRecord& timing, LimitTriple& a, LimitTriple& b);
// Widens a triple of the record into the overlay's own form. Always true.
bool CopyLimitTriple(const PDEV& pdev, LimitTriple& out, const TimingLimit& triple);

// Decides from the mode's record whether the overlay is usable, and within which limits; returns whether it
// is. `bReset`, for a mode that the tables do not reach, makes it usable up to the widest source instead.
bool UpdateOverlayLimits(PDEV& pdev, const ModeTimingRecord& timing, bool bReset);

// Has the next request for an overlay surface look the limits up again.
void RequestOverlayLimitRefresh(PDEV& pdev);
