/*
 * Turns DirectDraw's overlay requests into register writes for the chip's scaler. An update or a
 * move is first stored in the overlay state as desktop rectangles, and one path then maps them to
 * the screen, clips them, picks the source or the video port's buffers and programs the scaler, so
 * a pan can run it again without a new request. A copy of the last update lets an identical one
 * skip that path, and a move or a window that goes off screen spoils the copy. The client's wish
 * to show, the result of clipping and a suspension are held apart and together decide whether the
 * scaler runs.
 */
#include "directdraw/overlay.h"

#include "core/crtc.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/bes_window.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/four_cc.h"
#include "directdraw/prescaler.h"
#include "directdraw/private_command.h"
#include "directdraw/surface_record.h"
#include "directdraw/tv_out.h"

namespace {

constexpr DWORD kMirroredUpdate = 0x2;  // the one flags word that asks for mirrored addressing
constexpr ULONG kColorControlCaps = DDCOLOR_BRIGHTNESS | DDCOLOR_CONTRAST | DDCOLOR_COLORENABLE;
constexpr HRESULT kNotImplemented = static_cast<HRESULT>(0x80004001);
constexpr DWORD kGetColor = 1;
constexpr DWORD kSetColor = 2;

// With these defaults BrightnessByte gives 0 and ContrastByte gives 0x80 (10000 * 65536 / 5120000
// = 128), so the luma register starts with no brightness offset.
constexpr LONG kDefaultBrightness = 5000;
constexpr LONG kDefaultContrast = 10000;
constexpr LONG kDefaultColorEnable = 1;

// Nothing that an update can ask for, so the next one is always taken.
constexpr RECTL kForgottenRect{1, 1, 0, 0};

// The bits of the change mask; all of them means nothing changed.
namespace change {
constexpr ULONG kSource = 0x1;
constexpr ULONG kDest = 0x2;
constexpr ULONG kSurface = 0x4;
constexpr ULONG kFlags = 0x8;
constexpr ULONG kEffects = 0x10;
// This is the five bits above taken together. A new bit has to be added here as well, or the
// comparison in TakeUpdate would never match again and repeated updates would be programmed each
// time.
constexpr ULONG kNone = 0x1F;
}  // namespace change

// Only zero width or height counts here. An inverted rectangle passes this test and is dropped
// later, when ClipOverlayDest finds right not greater than left.
bool IsEmpty(const RECTL& rcl) {
    return rcl.right == rcl.left || rcl.bottom == rcl.top;
}

// A divisor of zero counts as no zoom, so callers can multiply by the result and compare it with
// the remembered zoom.
ULONG ZoomOf(const PDEV& pdev) {
    return pdev.mode.ulZoomDivisor ? pdev.mode.ulZoomDivisor : 1;
}

// A suspended overlay keeps kEnabled set so that it can be resumed, which is why testing that bit
// alone is not enough before turning the scaler on.
bool IsRunning(const OverlayState& overlay) {
    return (overlay.dwBesState & (bes_state::kEnabled | bes_state::kSuspended)) == bes_state::kEnabled;
}

ULONG ReadControl(const PDEV& pdev) {
    return ReadReg(pdev.pRegisters, Reg::OverlayControl);
}

void WriteControl(const PDEV& pdev, ULONG ulControl) {
    WriteReg(pdev.pRegisters, Reg::OverlayControl, ulControl);
}

// A surface without a pixel format of its own has the primary's.
BesFormat RgbFormatOf(const PDEV& pdev, const DD_SURFACE_GLOBAL& global, bool bOwnFormat) {
    // Any bit count other than 16 is taken as 32-bit. Within 16 bits the green mask alone
    // separates 5:5:5 from 5:6:5.
    if (bOwnFormat) {
        const DDPIXELFORMAT& format = global.ddpfSurface;
        if (format.dwRGBBitCount != 16) return BesFormat::Rgb32;
        return format.dwGBitMask == rgb_mask::kGreen555 ? BesFormat::Rgb15 : BesFormat::Rgb16;
    }
    // A 15-bit mode also has two bytes to the pixel, so the byte count sorts out the deep modes
    // first and the bit count then splits the rest.
    if (pdev.mode.cjPixel != 2) return BesFormat::Rgb32;
    return pdev.mode.cBitsPerPixel == 15 ? BesFormat::Rgb15 : BesFormat::Rgb16;
}

BesFormat FormatOf(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const bool bOwnFormat = HasOwnFormat(surface);
    const DWORD dwFourCC = bOwnFormat ? FourCCOf(surface) : four_cc::kNone;
    switch (dwFourCC) {
        case four_cc::kUyvy: return BesFormat::PackedOther;
        case four_cc::kYv12: return BesFormat::Planar;
        case four_cc::kYuy2:
        case four_cc::kIf09:
        case four_cc::kZlm6: return BesFormat::Packed;
        // A code that is not listed lands here together with surfaces that have none, and is
        // treated as RGB.
        default: return RgbFormatOf(pdev, *surface.lpGbl, bOwnFormat);
    }
}

// The pan origin is subtracted before the zoom and the frame offset is added after it, so the
// offset is in screen pixels and is not zoomed. With pan 100, zoom 2 and offset 10, desktop x 150
// becomes (150 - 100) * 2 + 10 = 110.
POINTL ToScreen(const PDEV& pdev, LONG x, LONG y) {
    const LONG lZoom = static_cast<LONG>(ZoomOf(pdev));
    const POINTL& pan = pdev.mode.ptlPanOrigin;
    const POINTL& view = pdev.mode.ptlFrameOffset;
    return {(x - pan.x) * lZoom + view.x, (y - pan.y) * lZoom + view.y};
}

RECTL ToScreen(const PDEV& pdev, const RECTL& rcl) {
    const POINTL lt = ToScreen(pdev, rcl.left, rcl.top);
    const POINTL rb = ToScreen(pdev, rcl.right, rcl.bottom);
    return {lt.x, lt.y, rb.x, rb.y};
}

// False when nothing of the window is left on the screen.
bool ClipOverlayDest(const PDEV& pdev, RECTL& rcl) {
    const POINTL& view = pdev.mode.ptlFrameOffset;
    const SIZEL& visible = pdev.mode.sizlVisible;
    // With a frame offset of 0 and 1024 visible columns, a window from 900 to 1100 is cut to 900
    // to 1024. One from 1100 to 1200 ends up with right 1024 below left 1100, which the last line
    // reports as nothing left.
    rcl.left = std::max(rcl.left, LONG{0});
    rcl.top = std::max(rcl.top, LONG{0});
    rcl.right = std::min(rcl.right, view.x + visible.cx);
    rcl.bottom = std::min(rcl.bottom, view.y + visible.cy);
    const MergedDesktopRecord& merged = pdev.directDraw.merged;
    if (merged.bActive && merged.bHorizontal) rcl.right = std::min(rcl.right, pdev.mode.sizlScreen.cx);
    if (merged.bActive && merged.bVertical) rcl.bottom = std::min(rcl.bottom, pdev.mode.sizlScreen.cy);
    return rcl.right > rcl.left && rcl.bottom > rcl.top;
}

// The control word comes from the kept image and not from the register, and bBesShown stays as it
// was, so ProgramFromKept can turn the overlay on again once the window is back on the screen.
void OverlayOff(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    overlay.dwBesCtl &= ~bes_ctl::kEnable;
    WriteControl(pdev, overlay.dwBesCtl);
    overlay.dwBesState &= ~bes_state::kEnabled;
}

// An overlay that went off keeps no destination, so that asking for the old one again shows it again.
void TurnOffAndForget(PDEV& pdev) {
    OverlayOff(pdev);
    pdev.directDraw.overlay.remembered.rclDest = kForgottenRect;
}

// Compares a request with the raw one remembered from the last update. It reads through the source
// surface, so it must not be reached by a hide, which DdUpdateOverlay answers earlier.
ULONG ChangeMask(const PDEV& pdev, const DD_UPDATEOVERLAYDATA& data) {
    const OverlayUpdate& last = pdev.directDraw.overlay.remembered;
    ULONG fl = 0;
    if (data.rSrc == last.rclSrc) fl |= change::kSource;
    if (data.rDest == last.rclDest) fl |= change::kDest;
    // The zoom shares a bit with the source address: the same surface at another zoom needs
    // programming again, because the screen rectangle is different.
    if (data.lpDDSrcSurface->lpGbl->fpVidMem == last.fpSource && ZoomOf(pdev) == last.ulZoom)
        fl |= change::kSurface;
    if (data.dwFlags == last.dwFlags) fl |= change::kFlags;
    // The effects word only counts when the request flags it, so a differing value without
    // DDOVER_DDFX is ignored.
    const bool bEffectsKept = !(data.dwFlags & DDOVER_DDFX) || data.overlayFX.dwDDFX == last.dwDdfx;
    if (pdev.directDraw.videoPort.bInterleaved == static_cast<bool>(last.ulVideoPortState) || bEffectsKept)
        fl |= change::kEffects;
    return fl;
}

// With bob on an interleaved surface one field is shown at a time, which has half the lines: 480
// become 240. SourceOf halves the source rectangle in the same way, and ProgramFromKept doubles
// the pitch to step over the other field's lines. The three must agree.
RECTL BoundsOf(const DdSurfaceRecord& record, DWORD dwFlags) {
    const bool bWoven = dwFlags & DDOVER_BOB && dwFlags & DDOVER_INTERLEAVED;
    const LONG cHeight = static_cast<LONG>(bWoven ? record.dwHeight / 2 : record.dwHeight);
    return {0, 0, static_cast<LONG>(record.dwWidth), cHeight};
}

RECTL SourceOf(const RECTL& rclSrc, DWORD dwFlags) {
    if (!(dwFlags & DDOVER_BOB && dwFlags & DDOVER_INTERLEAVED)) return rclSrc;
    return {rclSrc.left, rclSrc.top / 2, rclSrc.right, rclSrc.bottom / 2};
}

// A video port that captures narrower than its surface leaves the update's source to be widened back.
void ScaleByVideoPort(const PrescaleState& prescale, RECTL& rcl) {
    if (!(prescale.dwPrescaleState & prescale_state::kScaling)) return;
    // A factor of zero leaves its axis alone instead of collapsing the rectangle. With a
    // horizontal factor of 2, a source from 0 to 360 becomes 0 to 720.
    if (const LONG lFactor = static_cast<LONG>(prescale.ulHorizontalFactor)) {
        rcl.left *= lFactor;
        rcl.right *= lFactor;
    }
    if (const LONG lFactor = static_cast<LONG>(prescale.ulVerticalFactor)) {
        rcl.top *= lFactor;
        rcl.bottom *= lFactor;
    }
}

// Takes the update in, and answers false when the scaler is to be left as it is.
bool TakeUpdate(PDEV& pdev, const DD_UPDATEOVERLAYDATA& data) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const DD_SURFACE_LOCAL& surface = *data.lpDDSrcSurface;
    if (ChangeMask(pdev, data) == change::kNone) return false;
    overlay.remembered.dwFourCC = FourCCOf(surface);
    overlay.format = FormatOf(pdev, surface);

    DdSurfaceRecord* const pSource = RecordOf(&surface);
    // Nothing can be programmed for a surface without a record. The remembered rectangles and
    // address are still the old ones here, so this request has not been marked as done.
    if (!pSource) return false;
    overlay.bBesVisible = !IsEmpty(data.rDest);
    if (!overlay.bBesVisible) {
        TurnOffAndForget(pdev);
        return false;
    }
    RECTL rclSrc = data.rSrc;
    RECTL rclDest = data.rDest;
    ScaleByVideoPort(pdev.directDraw.prescale, rclSrc);
    // The flags are passed as zero to get the whole frame's height. The kept source is in
    // full-frame lines too, and the halving for bob happens in RequestFor each time the scaler is
    // programmed.
    const RECTL rclBounds = BoundsOf(*pSource, 0);
    AdjustTrackedRect(pdev, rclDest, rclBounds, data.rDest, rclSrc);

    // Both rectangles are kept because the tracked destination may differ from the one asked for:
    // rclKeptDest sets the scaling, while rclKeptWindow is what gets clipped and shown.
    overlay.pBesSource = pSource;
    overlay.rclKeptSrc = rclSrc;
    overlay.rclKeptDest = rclDest;
    overlay.rclKeptWindow = data.rDest;
    overlay.dwKeptFlags = data.dwFlags;
    // The request is remembered as it came, not scaled or tracked, because ChangeMask compares it
    // with the next raw request. The right side is built in full before it is assigned, so the
    // dwFourCC stored above carries over.
    overlay.remembered = {data.rSrc,
                          data.rDest,
                          data.dwFlags,
                          data.overlayFX.dwDDFX,
                          surface.lpGbl->fpVidMem,
                          ZoomOf(pdev),
                          overlay.remembered.dwFourCC,
                          pdev.directDraw.videoPort.bInterleaved};
    // Bob gives each field its own sets, with 0 and 2 for even and 1 and 3 for odd, so a bob
    // update starts again at the first even set.
    if (data.dwFlags & DDOVER_BOB) overlay.dwBesBuffer = 0;
    if (pdev.options.ulOverlayTrack && overlay.bTrackerNotificationPending) NotifyOverlayTracker(pdev);
    if (IsTvVideoSupported(pdev.options)) TvOutUpdate(pdev, surface, rclSrc, rclDest);
    return true;
}

// The update that placed the window is forgotten, so that asking for it again moves the window back.
// The position is that of the destination that DirectDraw knows, which a tracking client may have widened.
bool TakePosition(PDEV& pdev, const DD_SETOVERLAYPOSITIONDATA& data) {
    OverlayState& overlay = pdev.directDraw.overlay;
    if (overlay.pBesSource == NoBesSource()) return false;
    // The distance is measured from the kept window and applied to both rectangles. With the
    // window at 100, the widened destination at 90 and a move to 130, dx is 30 and they go to 130
    // and 120, so their offset from each other is kept.
    const LONG dx = data.lXPos - overlay.rclKeptWindow.left, dy = data.lYPos - overlay.rclKeptWindow.top;
    overlay.rclKeptDest = OffsetRect(overlay.rclKeptDest, dx, dy);
    overlay.rclKeptWindow = OffsetRect(overlay.rclKeptWindow, dx, dy);
    overlay.remembered.rclDest = kForgottenRect;
    return true;
}

void DoubleLines(RECTL& rcl) {
    rcl.top *= 2;
    rcl.bottom *= 2;
}

// Builds the part of the request that does not depend on where the pixels come from. It reads
// dwBesState, so the caller has to settle the enable bit first; the pitch set here is provisional
// and may be replaced by the prescaler's.
BesWindowRequest RequestFor(PDEV& pdev, const RECTL& rclDest, const RECTL& rclClipped) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const DdSurfaceRecord& source = *overlay.pBesSource;
    const DWORD dwFlags = overlay.dwKeptFlags;
    const CrtcInfo& crtc = pdev.pInfo->aCrtc[0];
    BesWindowRequest request{};
    request.rclSrc = SourceOf(overlay.rclKeptSrc, dwFlags);
    request.rclBounds = BoundsOf(source, dwFlags);
    request.rclClipped = rclClipped;
    request.rclDest = rclDest;
    request.format = overlay.format;
    request.iBuffer = overlay.dwBesBuffer;
    request.ulPitch = static_cast<ULONG>(source.lPitchPixels);
    request.bMirror = overlay.bMirrorEnable && dwFlags == kMirroredUpdate;
    request.bFilter = true;
    request.bEnable = IsRunning(overlay);
    request.bHighPixelClock = overlay.bHighPixelClock;
    request.bSuspended = overlay.dwBesState & bes_state::kSuspended;
    request.bBit18 = overlay.bBesBit18;
    request.bColorOff = overlay.lColorEnable == 0;
    request.ulDisplayEnd = crtc.ulHeight;
    request.ulVerticalBlank = crtc.timing.vertical.Total();
    if (crtc.timing.flScan & scan::kDoubled) {
        DoubleLines(request.rclDest);
        DoubleLines(request.rclClipped);
    }
    return request;
}

bool IsFedByVideoPort(const PDEV& pdev) {
    return pdev.directDraw.videoPort.bFeedsOverlay && pdev.directDraw.overlay.dwKeptFlags & DDOVER_AUTOFLIP;
}

// The source, or the prescale buffer that holds it narrowed, read from one base for every set.
void ProgramFromSource(PDEV& pdev, BesWindowRequest& request) {
    OverlayState& overlay = pdev.directDraw.overlay;
    DdSurfaceRecord& source = *overlay.pBesSource;
    ULONG ulBase = source.ulChipAddrTagged;
    // The rectangles go in as a copy, and the narrowed source and bounds are copied back only when
    // the decision is to prescale. The destination already has its lines doubled in a
    // double-scanned mode.
    PrescaleWindow window{request.rclSrc, request.rclBounds, request.rclDest,
                          static_cast<ULONG>(overlay.format)};
    PrescaledSource prescaled{};
    if (PrescaleDecision(pdev, source, window, prescaled)) {
        ulBase = prescaled.ulBase;
        request.ulPitch = static_cast<ULONG>(prescaled.lPitchPixels);
        request.rclSrc = window.rclSource;
        request.rclBounds = window.rclBounds;
    }
    // CheckOverlayFlip compares the set that the chip reports with this one, so it must name the
    // set about to be programmed or later flips would wait for the wrong one.
    overlay.dwBesLastBuffer = overlay.dwBesBuffer;
    // Only the current set is settled here; each flip rewrites a set's addresses before it is shown.
    overlay.aulBase.fill(ulBase);
    request.aulBase = overlay.aulBase;
    if (overlay.dwKeptFlags & DDOVER_BOB) request.bAllBuffers = request.bBob = request.bField = true;
}

// The port's interrupt service flips the sets, each of which keeps the base of one of the port's buffers.
// An update from the source in between has put the source's base in every set, so they are taken again.
void ProgramForVideoPort(PDEV& pdev, BesWindowRequest& request) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const VideoPortState& port = pdev.directDraw.videoPort;
    if (port.bOverlayBases) overlay.aulBase = port.buffers;
    overlay.dwBesLastBuffer = overlay.dwBesBuffer;
    request.aulBase = overlay.aulBase;
    request.bAllBuffers = request.bAutoFlip = true;
    request.bBob = overlay.dwKeptFlags & DDOVER_BOB;
}

// Steps 4 to 8: from the kept state, in desktop coordinates, to the scaler.
void ProgramFromKept(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const RECTL rclDest = ToScreen(pdev, overlay.rclKeptDest);
    RECTL rclClipped = ToScreen(pdev, overlay.rclKeptWindow);
    // This is worked out again on each pass, since a pan or a move can take the window off the
    // screen without any new update.
    overlay.bBesVisible = ClipOverlayDest(pdev, rclClipped);
    if (!overlay.bBesVisible) return TurnOffAndForget(pdev);

    // The enable bit follows the client's wish and not its own old value, so a window that a pan
    // had pushed off comes back by itself. On a first update bBesShown is still false, so the
    // scaler is programmed while off and DdUpdateOverlay turns it on afterwards.
    overlay.dwBesState =
        (overlay.dwBesState & ~bes_state::kEnabled) | (overlay.bBesShown ? bes_state::kEnabled : 0);
    if (overlay.format == BesFormat::PackedOther) {
        overlay.dwBesState |= bes_state::kOtherByteOrder;
    } else {
        overlay.dwBesState &= ~bes_state::kOtherByteOrder;
    }

    BesWindowRequest request = RequestFor(pdev, rclDest, rclClipped);
    const DWORD dwFlags = overlay.dwKeptFlags;
    if (IsFedByVideoPort(pdev)) {
        ProgramForVideoPort(pdev, request);
    } else {
        ProgramFromSource(pdev, request);
    }
    // This comes after both branches because the prescaler may have put its own pitch in the
    // request. A pitch of 720 pixels becomes 1440, which skips the lines of the other field.
    if (dwFlags & DDOVER_BOB && dwFlags & DDOVER_INTERLEAVED) request.ulPitch *= 2;
    overlay.ulPitch = request.ulPitch;
    overlay.rclClippedDest = rclClipped;
    ProgramBesWindow(pdev, request);
    // A flip without bob always takes its plane offsets from entry 0, whichever set it goes to, so
    // the current set's offsets are copied there. With bob each set uses its own entry.
    if (!(dwFlags & DDOVER_BOB))
        overlay.aOffsets[0] = overlay.aOffsets[overlay.dwBesBuffer % kOverlayBuffers];
    // The image is read back after programming because the next flip builds its control word from
    // it, changing only the set and enable bits.
    overlay.dwBesCtl = ReadControl(pdev);
}

// What every overlay callback holds: the engine lock while a video port runs, and the mirror's flip words.
template <typename Data>
DWORD UnderOverlayLocks(Data& data, auto work) {
    PDEV& pdev = *data.lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    DdAcquireEngine(pdev);
    WaitForQueuedOverlayFlip(pdev);
    return work(pdev);
}

// The colour controls come in 16.16 steps of the scale below, and the register takes what fits in its field.
constexpr LONGLONG kColorControlOne = 0x10000;

// Gives a signed byte around the middle, with 0.0256 steps to the unit: 7500 gives 2500 * 65536 /
// 2560000 = 64, and 2500 gives -64, which is 0xC0.
BYTE BrightnessByte(LONG lBrightness) {
    constexpr LONG kMiddle = 5000;
    constexpr LONG kScale = 2560000;
    constexpr BYTE kMagnitude = 0x7F;  // of either sign
    constexpr BYTE kBrightest = kMagnitude;
    constexpr BYTE kDarkest = 0x80;
    const auto Steps = [](LONG lFromMiddle) {
        return static_cast<LONG>(((lFromMiddle * kColorControlOne) / kScale) & kMagnitude);
    };
    // Both ends need a case of their own: a distance of 5000 makes exactly 128 steps, which the
    // seven-bit mask would turn into 0, the value of the middle. A distance of 4999 still gives
    // 127.
    if (lBrightness == 2 * kMiddle) return kBrightest;
    if (lBrightness == 0) return kDarkest;
    if (lBrightness <= kMiddle) return static_cast<BYTE>(-Steps(kMiddle - lBrightness));
    return static_cast<BYTE>(Steps(lBrightness - kMiddle));
}

BYTE ContrastByte(LONG lContrast) {
    constexpr LONG kMost = 19999;
    constexpr LONG kScale = 5120000;
    constexpr ULONG kField = 0xFF;
    // The cap keeps the result inside eight bits: 19999 gives 255, while 20000 would give 256 and
    // be masked to 0, turning the highest contrast into the lowest.
    return static_cast<BYTE>(((std::min(lContrast, kMost) * kColorControlOne) / kScale) & kField);
}

// Where the key's channels lie in a pixel of each depth above 8 bits.
struct ChannelField {
    ULONG ulShift;
    ULONG ulMask;
};

struct PixelChannels {
    ChannelField red, green, blue;
};

constexpr PixelChannels kChannels555{{10, 0x1F}, {5, 0x1F}, {0, 0x1F}};
constexpr PixelChannels kChannels565{{11, 0x1F}, {5, 0x3F}, {0, 0x1F}};
constexpr PixelChannels kChannels888{{16, 0xFF}, {8, 0xFF}, {0, 0xFF}};

// Depths other than 15 and 16 use the 8:8:8 layout. 8-bit modes must not come here, as their key
// is a palette index and has no channels.
const PixelChannels& ChannelsOf(ULONG cBitsPerPixel) {
    if (cBitsPerPixel == 15) return kChannels555;
    return cBitsPerPixel == 16 ? kChannels565 : kChannels888;
}

// The shift comes before the mask, so the masks are those of a channel moved down to bit 0. In
// 5:6:5 the key 0xF81F gives red 31, green 0 and blue 31.
BYTE ChannelOf(ULONG ulColor, ChannelField field) {
    return static_cast<BYTE>(ulColor >> field.ulShift & field.ulMask);
}

// Several palette entries can hold the same colour, and this gives the lowest index among them. If
// entries 3 and 40 are equal, key 40 becomes 3; with no earlier match the key's own low byte is
// returned.
BYTE LowestEqualIndex(const PDEV& pdev, ULONG ulColor) {
    constexpr ULONG kLastSearched = 254;
    const BYTE jIndex = static_cast<BYTE>(ulColor);
    const VIDEO_CLUTDATA* const aColors = pdev.palette.aColors;
    const VIDEO_CLUTDATA& wanted = aColors[jIndex];
    for (ULONG i = 0; i <= kLastSearched && i < jIndex; i++) {
        const VIDEO_CLUTDATA& entry = aColors[i];
        if (entry.Red == wanted.Red && entry.Green == wanted.Green && entry.Blue == wanted.Blue) {
            return static_cast<BYTE>(i);
        }
    }
    return jIndex;
}

}  // namespace

void UpdateOverlayRegisters(PDEV& pdev, const DD_UPDATEOVERLAYDATA* pUpdate,
                            const DD_SETOVERLAYPOSITIONDATA* pPosition) {
    // The callbacks have already done both steps when they get here. Repeating the wait costs
    // nothing then, because the first one cleared bFlipQueued.
    DdAcquireEngine(pdev);
    WaitForQueuedOverlayFlip(pdev);
    OverlayState& overlay = pdev.directDraw.overlay;
    if (pUpdate) {
        if (!TakeUpdate(pdev, *pUpdate)) return;
    } else if (pPosition) {
        if (!TakePosition(pdev, *pPosition)) return;
    } else {
        // Without an update or a move there must be something on show and a real source to program
        // from, as the sentinel in pBesSource must not be dereferenced.
        if (!overlay.bBesShown || overlay.pBesSource == NoBesSource()) return;
        // The zoom may have changed along with the pan. Recording it stops the next identical
        // update from being taken as a change.
        overlay.remembered.ulZoom = ZoomOf(pdev);
    }
    ProgramFromKept(pdev);
}

DWORD APIENTRY DdUpdateOverlay(DD_UPDATEOVERLAYDATA* pData) {
    return UnderOverlayLocks(*pData, [&](PDEV& pdev) {
        OverlayState& overlay = pdev.directDraw.overlay;
        const DWORD dwFlags = pData->dwFlags;
        // A hide is answered before the surface count and the source are looked at, so it needs
        // neither. The dwBesCtl image is left alone: a later show of an unchanged update skips
        // programming and writes that image back.
        if (dwFlags & DDOVER_HIDE) {
            overlay.bBesShown = false;
            overlay.dwBesState &= ~bes_state::kEnabled;
            WriteControl(pdev, ReadControl(pdev) & ~bes_ctl::kLowByte);
            return Handled(*pData);
        }
        if (overlay.dwOverlaySurfaces == 0) return DWORD{DDHAL_DRIVER_NOTHANDLED};

        UpdateOverlayRegisters(pdev, pData, nullptr);
        if (dwFlags & DDOVER_SHOW) {
            overlay.bBesShown = true;
            // A window that is clipped away stays disabled although bBesShown is set, so a later
            // pan or move can bring it up. While suspended, only the state is changed here and the
            // register is left to SuspendOverlay.
            overlay.dwBesState =
                (overlay.dwBesState & ~bes_state::kEnabled) | (overlay.bBesVisible ? bes_state::kEnabled : 0);
            if (IsRunning(overlay)) {
                overlay.dwBesCtl |= bes_ctl::kEnable;
                WriteControl(pdev, overlay.dwBesCtl);
            }
        }
        // The key is switched off first, so an update that asks for no key drops the one set
        // before. If both key flags are given, the destination surface's key wins over the
        // override.
        WriteReg(pdev.pRegisters, DacReg::OverlayKeyMode, kOverlayKeyOff);
        if (dwFlags & DDOVER_KEYDEST) {
            SetOverlayColorKey(pdev, pData->lpDDDestSurface->ddckCKDestOverlay.dwColorSpaceLowValue);
        } else if (dwFlags & DDOVER_KEYDESTOVERRIDE) {
            SetOverlayColorKey(pdev, pData->overlayFX.dckDestColorkey.dwColorSpaceLowValue);
        }
        return Handled(*pData);
    });
}

DWORD APIENTRY DdSetOverlayPosition(DD_SETOVERLAYPOSITIONDATA* pData) {
    return UnderOverlayLocks(*pData, [&](PDEV& pdev) {
        if (pdev.directDraw.overlay.dwOverlaySurfaces == 0) return DWORD{DDHAL_DRIVER_NOTHANDLED};
        UpdateOverlayRegisters(pdev, nullptr, pData);
        return Handled(*pData);
    });
}

// Only the values that the request flags are taken: the others keep what they were.
DWORD APIENTRY DdControlColor(DD_COLORCONTROLDATA* pData) {
    return UnderOverlayLocks(*pData, [&](PDEV& pdev) {
        OverlayState& overlay = pdev.directDraw.overlay;
        DDCOLORCONTROL& color = *pData->lpColorData;
        // This result stands unless one of the branches below replaces it, as when a set names a
        // surface that is not packed YUV. The call still counts as handled, so the error is what
        // the client sees.
        pData->ddRVal = kNotImplemented;
        if (pData->dwFlags == kGetColor) {
            color.dwFlags = kColorControlCaps;
            color.lBrightness = overlay.lBrightness;
            color.lContrast = overlay.lContrast;
            color.lColorEnable = overlay.lColorEnable;
            pData->ddRVal = DD_OK;
        } else if (pData->dwFlags == kSetColor && IsPackedYuv(FourCCOf(*pData->lpDDSurface))) {
            if (color.dwFlags & DDCOLOR_BRIGHTNESS) overlay.lBrightness = color.lBrightness;
            if (color.dwFlags & DDCOLOR_CONTRAST) overlay.lContrast = color.lContrast;
            if (color.dwFlags & DDCOLOR_COLORENABLE) overlay.lColorEnable = color.lColorEnable;
            ApplyColorControl(pdev);
            pData->ddRVal = DD_OK;
        }
        return DWORD{DDHAL_DRIVER_HANDLED};
    });
}

// The word written is the one kept, so that a flip does not turn the colour back on.
void ApplyColorControl(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    // Contrast fills the low byte and brightness is shifted above it. The byte is widened to ULONG
    // before the shift so that its sign bit cannot spill into the upper bits.
    const ULONG ulLuma = ContrastByte(overlay.lContrast) | ULONG{BrightnessByte(overlay.lBrightness)}
                                                               << bes_luma::kBrightnessShift;
    WriteReg(pdev.pRegisters, Reg::OverlayLuma, ulLuma);
    ULONG ulControl = ReadControl(pdev) & ~bes_ctl::kColorOff;
    if (overlay.lColorEnable == 0) ulControl |= bes_ctl::kColorOff;
    overlay.dwBesCtl = ulControl;
    WriteControl(pdev, ulControl);
}

void SetOverlayDefaults(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    // The wait has to come before the enable bit is cleared, or the queued flip would load its own
    // control word afterwards and start the scaler again.
    WaitForQueuedOverlayFlip(pdev);
    // Nothing is shown any more, so the scaler must stop reading a source that may be gone, and no flip
    // may show it again.
    overlay.dwBesState &= ~bes_state::kEnabled;
    WriteControl(pdev, ReadControl(pdev) & ~bes_ctl::kEnable);
    overlay.remembered = {};
    // Zero could be the offset of a real surface, so a cleared record needs this value to make
    // sure that it matches none.
    overlay.remembered.fpSource = kNoOverlaySource;
    overlay.rclKeptSrc = overlay.rclKeptDest = overlay.rclKeptWindow = {};
    // With this value CheckOverlayFlip reports no flip as pending, whatever set the chip says it
    // is showing.
    overlay.dwBesLastBuffer = kNoOverlayBuffer;
    overlay.dwBesLatchLine = pdev.mode.sizlVisible.cy + 1;
    overlay.bBesShown = false;
    overlay.aulBase = {};
    overlay.dwBesCtl = 0;
    overlay.pBesSource = NoBesSource();
    overlay.dwLastTop = 0;
    overlay.lBrightness = kDefaultBrightness;
    overlay.lContrast = kDefaultContrast;
    overlay.lColorEnable = kDefaultColorEnable;
    // This reads the control register back into dwBesCtl, so it must follow both the clearing of
    // the enable bit and the default colour values above.
    ApplyColorControl(pdev);
    pdev.directDraw.prescale.dwPrescaleState = prescale_state::kOff;
}

void SetOverlayColorKey(PDEV& pdev, ULONG ulColor) {
    DdAcquireEngine(pdev);
    WriteCrtcReg(pdev, kOverlayKeyControl, 0);
    RegisterWindow* const pRegisters = pdev.pRegisters;
    WriteReg(pRegisters, DacReg::OverlayKeyMode, kOverlayKeyOn);
    BYTE jRed, jGreen, jBlue;
    if (pdev.mode.cBitsPerPixel == 8) {
        // In 8-bit modes the pixel is an index, so all three channels are given the same one.
        jRed = jGreen = jBlue = LowestEqualIndex(pdev, ulColor);
    } else {
        const PixelChannels& channels = ChannelsOf(pdev.mode.cBitsPerPixel);
        jRed = ChannelOf(ulColor, channels.red);
        jGreen = ChannelOf(ulColor, channels.green);
        jBlue = ChannelOf(ulColor, channels.blue);
    }
    WriteReg(pRegisters, DacReg::OverlayKeyRed, jRed);
    WriteReg(pRegisters, DacReg::OverlayKeyGreen, jGreen);
    WriteReg(pRegisters, DacReg::OverlayKeyBlue, jBlue);
    WriteReg(pRegisters, DacReg::OverlayKeyMaskRed, kOverlayKeyAllBits);
    WriteReg(pRegisters, DacReg::OverlayKeyMaskGreen, kOverlayKeyAllBits);
    WriteReg(pRegisters, DacReg::OverlayKeyMaskBlue, kOverlayKeyAllBits);
}

// False suspends and true resumes. Suspending leaves kEnabled set and adds kSuspended, so flips
// and updates made in between still record their state but keep the scaler off.
void SuspendOverlay(PDEV& pdev, bool bEnable) {
    OverlayState& overlay = pdev.directDraw.overlay;
    // The register holds other bits too, so it is read and only the byte order bit is replaced.
    const auto ReplaceGlobal = [&](bool bSet) {
        const ULONG ul = ReadReg(pdev.pRegisters, Reg::OverlayGlobal) & ~bes_global::kOtherByteOrder;
        WriteReg(pdev.pRegisters, Reg::OverlayGlobal, ul | (bSet ? bes_global::kOtherByteOrder : 0));
    };
    const bool bOtherOrder = overlay.dwBesState & bes_state::kOtherByteOrder;
    if (!bEnable) {
        WaitForQueuedOverlayFlip(pdev);
        if (overlay.dwBesState & bes_state::kEnabled) {
            WriteControl(pdev, ReadControl(pdev) & ~bes_ctl::kEnable);
            overlay.dwBesState |= bes_state::kSuspended;
        }
        if (bOtherOrder) ReplaceGlobal(false);
        return;
    }
    if (!(overlay.dwBesState & bes_state::kSuspended)) return;
    // A hide during the suspension clears kEnabled, so the scaler is turned on again only if the
    // overlay is still wanted.
    if (overlay.dwBesState & bes_state::kEnabled) WriteControl(pdev, ReadControl(pdev) | bes_ctl::kEnable);
    if (bOtherOrder) ReplaceGlobal(true);
    overlay.dwBesState &= ~bes_state::kSuspended;
}
