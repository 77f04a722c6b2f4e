#include "display_config/mirror_hooks.h"

#include "core/pdev.h"
#include "directdraw/scan_start.h"
#include "directdraw/surface_record.h"
#include "display_config/mirror.h"
#include "display_config/mirror_copy.h"

namespace {

// A DirectDraw client that stops updating the view's surface leaves the view to show the desktop.
constexpr ULONG kIdleFramesBeforeDesktop = 6;

enum class CopyPass { Plain = 0, IntoConversion = 2, FromConversion = 4, Banded = 0x10 };

MirrorRecord* ActiveRecord(const PDEV& pdev) {
    MirrorRecord* const pRecord = pdev.pMirrorState;
    return pRecord && pRecord->bActive ? pRecord : nullptr;
}

DWORD CapsOf(const DD_SURFACE_LOCAL* pSurface) {
    return pSurface ? pSurface->ddsCaps.dwCaps : 0;
}

// What the first CRTC shows of a page flipped in or drawn by a full-screen client.
bool IsShownPage(const DD_SURFACE_LOCAL* pSurface, DWORD dwMoreCaps) {
    const DWORD dwCaps = CapsOf(pSurface);
    return (dwCaps & (DDSCAPS_FLIP | dwMoreCaps)) == (DDSCAPS_FLIP | dwMoreCaps) &&
           !(dwCaps & (DDSCAPS_VIDEOPORT | DDSCAPS_OVERLAY));
}

bool IsFramedPrimary(const PDEV& pdev) {
    return pdev.mode.bHeadMaskHigh && !pdev.directDraw.frame.bCopyFlip;
}

// In a framed mode a flipping surface starts with the border, ahead of its pixels.
ULONG PixelsOf(const PDEV& pdev, const DdSurfaceRecord& surface) {
    const DisplayMode& mode = pdev.mode;
    return surface.ulChipAddr - (IsFramedPrimary(pdev) ? mode.cjPrimaryOffset - mode.cjFrameBase : 0);
}

bool MirrorCopyPass(PDEV& pdev, const DdSurfaceRecord& surface, CopyPass pass) {
    MirrorRecord& record = *pdev.pMirrorState;
    MirrorEntry& ring = record.aRing[record.iRing];
    const bool bConverts = pass == CopyPass::IntoConversion || pass == CopyPass::FromConversion;
    if ((bConverts && !HasMirrorBuffer(record.conversion)) || pass == CopyPass::Banded) {
        return false;
    }

    const MirrorOperation copy = UpdateCopy(record.bSynchronizedCopy);
    if (pass == CopyPass::FromConversion) return MirrorBlitRect(record, record.conversion, ring, copy);

    MirrorEntry page = record.flipSource;
    page.ulChipAddress = PixelsOf(pdev, surface);
    if (pass == CopyPass::IntoConversion) {
        return MirrorBlitRect(record, page, record.conversion, kMirrorConversion);
    }
    const MirrorEntry* pSource = &page;
    if (record.bLargeSource) {
        MirrorBlitDma(record, page, record.intermediate);
        pSource = &record.intermediate;
    }
    return MirrorBlitRect(record, *pSource, ring, copy);
}

bool MirrorBandedPass(PDEV& pdev) {
    MirrorRecord& record = *pdev.pMirrorState;
    if (!record.bBanded || !record.bBandsComputed) return false;
    MirrorBlitBands(record, record.aRing[record.iRing], kMirrorUpdateBandPass);
    return true;
}

void MirrorUpdate(PDEV& pdev, DdSurfaceRecord& surface, bool bShow) {
    MirrorRecord& record = *pdev.pMirrorState;
    if (record.cRing == 0 || record.cRing > kMirrorRingSize) return;
    record.iRing = (record.iRing + 1) % record.cRing;
    if (record.flipSource.ulBitsPerPixel == 8) {
        MirrorCopyPass(pdev, surface, CopyPass::IntoConversion);
        MirrorCopyPass(pdev, surface, CopyPass::FromConversion);
    } else {
        MirrorCopyPass(pdev, surface, CopyPass::Plain);
    }
    MirrorBandedPass(pdev);
    if (bShow) MirrorPresentBuffer(pdev);
    surface.ulFenceStamp = pdev.pAdapterShared->ulFenceCounter;
}

// The page is stood in for by the view's own source, the desktop, for one update.
void MirrorUpdateFromSource(PDEV& pdev, DdSurfaceRecord& surface, bool bShow) {
    MirrorRecord& record = *pdev.pMirrorState;
    const ULONG ulOwnAddress = surface.ulChipAddr;
    const MirrorEntry flipSource = record.flipSource;
    surface.ulChipAddr = record.source.ulChipAddress;
    record.flipSource = record.source;
    if (IsFramedPrimary(pdev)) surface.ulChipAddr += pdev.mode.cjPrimaryOffset - pdev.mode.cjFrameBase;

    MirrorUpdate(pdev, surface, bShow);
    surface.ulChipAddr = ulOwnAddress;
    record.flipSource = flipSource;
    record.cIdleFrames = 0;
}

bool UpdateFrom(PDEV& pdev, DdSurfaceRecord* pSurface, bool bShow) {
    if (pSurface) MirrorUpdate(pdev, *pSurface, bShow);
    pdev.pMirrorState->cIdleFrames = 0;
    return true;
}

// What every hook does when its surface is not the view's: only a view left alone too long is renewed.
bool RenewIfIdle(PDEV& pdev, const DD_SURFACE_LOCAL* pSurface, bool bShow) {
    DdSurfaceRecord* const pRecord = RecordOf(pSurface);
    if (pdev.pMirrorState->cIdleFrames >= kIdleFramesBeforeDesktop && pRecord) {
        MirrorUpdateFromSource(pdev, *pRecord, bShow);
    }
    return false;
}

bool IsWholeScreen(const PDEV& pdev, const RECTL& rcl) {
    const SIZEL sizl = pdev.mode.sizlScreen;
    return rcl.left == 0 && rcl.top == 0 && rcl.right == sizl.cx && rcl.bottom == sizl.cy;
}

}  // namespace

// The view shows the desktop, so a page is described as the desktop is, at the page's own pitch.
void MirrorSetFlipSource(PDEV& pdev, const DD_SURFACE_LOCAL& surface, ULONG cPitch) {
    MirrorRecord* const pRecord = pdev.pMirrorState;
    if (!pRecord || !pRecord->bAttached) return;
    const SIZEL sizl = IsFramedPrimary(pdev) ? SIZEL{static_cast<LONG>(surface.lpGbl->wWidth),
                                                     static_cast<LONG>(surface.lpGbl->wHeight)}
                                             : pdev.mode.sizlScreen;
    MirrorEntry& page = pRecord->flipSource;
    page.ulWidth = sizl.cx;
    page.ulHeight = sizl.cy;
    page.ulPitch = cPitch;
    page.rclWhole = page.rclCopied = {0, 0, sizl.cx, sizl.cy};
}

void MirrorSetExclusive(PDEV& pdev, bool bExclusive) {
    if (pdev.pMirrorState) pdev.pMirrorState->bFollowExclusive = bExclusive;
}

bool MirrorOnFlip(PDEV& pdev, const DD_FLIPDATA& data) {
    MirrorRecord* const pRecord = ActiveRecord(pdev);
    if (!pRecord) return false;
    ++pRecord->cFlips;
    // The flip itself points the second CRTC at the new copy only where that CRTC shows the head; a view
    // made by copying is shown here, or it would keep the last page until the next drawing call.
    if (IsShownPage(data.lpSurfTarg, 0)) {
        return UpdateFrom(pdev, RecordOf(data.lpSurfTarg), !SecondCrtcShowsHead(pdev));
    }
    return RenewIfIdle(pdev, data.lpSurfTarg, false);
}

bool MirrorOnBlt(PDEV& pdev, const DD_BLTDATA& data) {
    const MirrorRecord* const pRecord = ActiveRecord(pdev);
    if (!pRecord) return false;
    const bool bWholeScreenCopy =
        pRecord->bFollowExclusive && CapsOf(data.lpDDDestSurface) & DDSCAPS_PRIMARYSURFACE &&
        IsWholeScreen(pdev, data.rDest) && data.lpDDSrcSurface && IsWholeScreen(pdev, data.rSrc);
    if (bWholeScreenCopy) return UpdateFrom(pdev, RecordOf(data.lpDDDestSurface), true);
    return RenewIfIdle(pdev, data.lpDDDestSurface, true);
}

bool MirrorOnUnlock(PDEV& pdev, const DD_UNLOCKDATA& data) {
    if (!ActiveRecord(pdev)) return false;
    if (IsShownPage(data.lpDDSurface, DDSCAPS_PRIMARYSURFACE)) {
        return UpdateFrom(pdev, RecordOf(data.lpDDSurface), true);
    }
    return RenewIfIdle(pdev, data.lpDDSurface, true);
}
