#include "directdraw/blt.h"

#include "core/rect.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/fill_copy.h"
#include "directdraw/flip_status.h"
#include "directdraw/lookup_table.h"
#include "directdraw/page_copy.h"
#include "directdraw/pointer_exclusion.h"
#include "directdraw/private_command.h"
#include "directdraw/status_requests.h"
#include "directdraw/stretch.h"
#include "directdraw/surface_change.h"
#include "directdraw/upload.h"
#include "display_config/mirror_hooks.h"

namespace {

constexpr ULONG kFifoEntriesForBlt = 7;

// What the engine writes where a ZLM5 level's pixels have channels that the source lacks.
constexpr ULONG kZlm5Foreground = 0xFFFFFFFF;

enum class Outcome { Done, Declined, Failed };

Outcome DoneIf(bool bDrawn) {
    return bDrawn ? Outcome::Done : Outcome::Declined;
}

// For the private operations, which the runtime could not do in our place.
Outcome FailedUnless(bool bDrawn) {
    return bDrawn ? Outcome::Done : Outcome::Failed;
}

DWORD Answer(DD_BLTDATA& data, Outcome outcome) {
    if (outcome == Outcome::Declined) return DDHAL_DRIVER_NOTHANDLED;
    return Handled(data, outcome == Outcome::Done ? DD_OK : E_FAIL);
}

// A blit between two surfaces that the chip can reach.
struct Transfer {
    PDEV& pdev;
    const DD_BLTDATA& data;
    DdSurfaceRecord& src;
    DdSurfaceRecord& dst;
};

std::optional<ULONG> SourceKeyOf(const DD_BLTDATA& data) {
    if (!(data.dwFlags & DDBLT_KEYSRCOVERRIDE)) return {};
    return data.bltFX.ddckSrcColorkey.dwColorSpaceLowValue;
}

// With a level of a ZLM5 chain, a client passes a plane mask in the key's place.
ULONG PlaneMaskOf(const PDEV& pdev, const DD_BLTDATA& data, bool bLevel) {
    const std::optional<ULONG> key = SourceKeyOf(data);
    return bLevel && key ? *key : pdev.mode.ulPlaneMask;
}

// Such a level may have fewer rows than the runtime believes.
void ClampToLevel(const DdSurfaceRecord& record, RECTL& rcl) {
    if (record.pLevelHeight) rcl.bottom = std::min<LONG>(rcl.bottom, record.pLevelHeight->cRows);
}

bool LiesBelowLevel(const DdSurfaceRecord& record, const RECTL& rcl) {
    return record.pLevelHeight && rcl.bottom <= rcl.top;
}

bool IsSameSize(const RECTL& rclA, const RECTL& rclB) {
    return Width(rclA) == Width(rclB) && Height(rclA) == Height(rclB);
}

bool IsWholeSurface(const DdSurfaceRecord& record, const RECTL& rcl) {
    return RectContainsRect(
        rcl, RectAt({}, SIZEL{static_cast<LONG>(record.dwWidth), static_cast<LONG>(record.dwHeight)}));
}

bool IsIndexToAlpha(const DD_BLTDATA& data) {
    const DDPIXELFORMAT& srcFormat = data.lpDDSrcSurface->lpGbl->ddpfSurface;
    return data.lpDDDestSurface->lpGbl->ddpfSurface.dwFlags & DDPF_ALPHA && srcFormat.dwFlags & DDPF_RGB &&
           srcFormat.dwRGBBitCount == 8;
}

// A ZLM5 level has a code, but plain 32-bit pixels.
bool IsRgb(DWORD dwFourCC) {
    return dwFourCC == four_cc::kNone || dwFourCC == four_cc::kZlm5;
}

bool Copy(const Transfer& transfer) {
    const auto& [pdev, data, src, dst] = transfer;
    const bool bLevel = src.pLevelHeight || dst.pLevelHeight;
    return CopySurfaceRect(src, data.rSrc, dst, TopLeft(data.rDest),
                           bLevel ? std::nullopt : SourceKeyOf(data), PlaneMaskOf(pdev, data, bLevel));
}

bool CopyWithinFourCC(const Transfer& transfer) {
    const auto& [pdev, data, src, dst] = transfer;
    if (!IsSameSize(data.rSrc, data.rDest)) return false;
    if (dst.dwFourCC != four_cc::kYv12) return Copy(transfer);
    return IsWholeSurface(src, data.rSrc) && IsWholeSurface(dst, data.rDest) && CopyYv12Surface(src, dst);
}

bool ConvertToRgb(const Transfer& transfer) {
    const auto& [pdev, data, src, dst] = transfer;
    BlitParams params{blit::kFence};
    if (dst.dwFourCC == four_cc::kZlm5) {
        params.filter = BlitFilter::Nearest;
        params.ulForeground = kZlm5Foreground;
    }
    return StretchBltAvoidTearing(src, data.rSrc, dst, data.rDest, params);
}

bool Stretch(const Transfer& transfer) {
    const auto& [pdev, data, src, dst] = transfer;
    if (&src == &dst && RectsOverlap(data.rSrc, data.rDest)) return false;

    BlitParams params{.fl = blit::kFence, .key = SourceKeyOf(data)};
    if (dst.dwFourCC == four_cc::kZlm5) {
        params.filter = BlitFilter::Bilinear;
        params.ulForeground = kZlm5Foreground;
    }

    // Filtering would bleed the key into its neighbours, and makes no sense of palette indices.
    if (params.key || src.dwBpp == 8) params.filter = BlitFilter::Nearest;
    return StretchSurfaceRect(src, data.rSrc, dst, data.rDest, params);
}

Outcome DrawTransfer(const Transfer& transfer) {
    const auto& [pdev, data, src, dst] = transfer;
    if (IsIndexToAlpha(data)) {
        return CanBltIndexToAlpha(data) ? FailedUnless(BltIndexToAlpha(pdev, data)) : Outcome::Declined;
    }

    const DWORD dwSrcFourCC = FourCCOf(*data.lpDDSrcSurface);
    const DWORD dwDstFourCC = FourCCOf(*data.lpDDDestSurface);
    if (!IsRgb(dwDstFourCC)) return DoneIf(dwSrcFourCC == dwDstFourCC && CopyWithinFourCC(transfer));
    if (!IsRgb(dwSrcFourCC)) return DoneIf(ConvertToRgb(transfer));

    const bool bPlainCopy = IsSameSize(data.rSrc, data.rDest) && src.dwBpp == dst.dwBpp;
    return DoneIf(bPlainCopy ? Copy(transfer) : Stretch(transfer));
}

Outcome DrawFromSource(PDEV& pdev, DD_BLTDATA& data, DdSurfaceRecord& dst) {
    if (LiesBelowLevel(dst, data.rDest)) return Outcome::Done;
    if (HasCaps(*data.lpDDSrcSurface, DDSCAPS_SYSTEMMEMORY)) return DoneIf(DdBltFromSystem(pdev, data));

    DdSurfaceRecord* const pSrc = RecordOf(data.lpDDSrcSurface);
    if (!pSrc) return Outcome::Declined;
    ClampToLevel(*pSrc, data.rSrc);
    return LiesBelowLevel(*pSrc, data.rSrc) ? Outcome::Done : DrawTransfer({pdev, data, *pSrc, dst});
}

Outcome FillWithColor(PDEV& pdev, const DD_BLTDATA& data, DdSurfaceRecord& dst) {
    const bool bLevel = dst.pLevelHeight != nullptr;
    if (bLevel && data.dwFlags & DDBLT_DDROPS) {
        PostMiniportValue(pdev, data.bltFX.dwFillColor);
        return Outcome::Done;
    }
    return DoneIf(FillSurfaceRect(dst, data.rDest, data.bltFX.dwFillColor, PlaneMaskOf(pdev, data, bLevel)));
}

Outcome Draw(PDEV& pdev, DD_BLTDATA& data, DdSurfaceRecord& dst) {
    if (data.dwFlags & DDBLT_COLORFILL) return FillWithColor(pdev, data, dst);
    if (data.dwFlags & DDBLT_DEPTHFILL) {
        return DoneIf(FillSurfaceRect(dst, data.rDest, data.bltFX.dwFillDepth, pdev.mode.ulPlaneMask));
    }
    return data.dwFlags & DDBLT_ROP && data.lpDDSrcSurface ? DrawFromSource(pdev, data, dst)
                                                           : Outcome::Declined;
}

// The source's record, when the blit has one of these flags and the chip is to read the source.
DdSurfaceRecord* PresentedSurface(const DD_BLTDATA& data, DWORD dwFlags) {
    DdSurfaceRecord* const pSrc = RecordOf(data.lpDDSrcSurface);
    const bool bPresented =
        pSrc && data.dwFlags & dwFlags && !HasCaps(*data.lpDDSrcSurface, DDSCAPS_SYSTEMMEMORY);
    return bPresented ? pSrc : nullptr;
}

ULONG OldestPresentation(const DdSurfaceRecord& record) {
    return (record.iPresent + 1) % kPresentationsInFlight;
}

// Keeps a windowed client from running many frames ahead of what the user sees.
bool IsPresentationThrottled(const PDEV& pdev, const DD_BLTDATA& data) {
    const DdSurfaceRecord* const pSrc = PresentedSurface(data, DDBLT_PRESENTATION | DDBLT_LAST_PRESENTATION);
    if (!pSrc) return false;
    if (!HasBusMasterChannel(*pdev.pAdapterShared)) return IsEngineBusy(pdev.pRegisters);
    return !HasFencePassed(*pdev.pAdapterShared, pSrc->aulPresentStamps[OldestPresentation(*pSrc)]);
}

void RecordPresentation(const PDEV& pdev, const DD_BLTDATA& data) {
    DdSurfaceRecord* const pSrc = PresentedSurface(data, DDBLT_LAST_PRESENTATION);
    if (!pSrc) return;
    pSrc->iPresent = OldestPresentation(*pSrc);
    pSrc->aulPresentStamps[pSrc->iPresent] = pdev.pAdapterShared->ulFenceCounter;
}

DWORD Dispatch(PDEV& pdev, DD_BLTDATA& data, DdSurfaceRecord& dst) {
    const DD_SURFACE_LOCAL& dstSurface = *data.lpDDDestSurface;
    const DD_SURFACE_LOCAL* const pSrcSurface = data.lpDDSrcSurface;
    if (FourCCOf(dstSurface) == four_cc::kZlm0 || (pSrcSurface && FourCCOf(*pSrcSurface) == four_cc::kZlm0)) {
        return PrivateBltHook(pdev, data);
    }
    if (pSrcSurface && FourCCOf(dstSurface) == four_cc::kZlm4) {
        return Answer(data, CanBltToZlm4(data) ? FailedUnless(BltToZlm4(pdev, data)) : Outcome::Declined);
    }

    const Outcome outcome = Draw(pdev, data, dst);
    dst.bContentChanged = true;
    RefreshShownCopy(pdev, dstSurface);
    if (outcome == Outcome::Done) RecordPresentation(pdev, data);
    return Answer(data, outcome);
}

HRESULT CheckCanBlt(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    if (const HRESULT hr = CheckFlipStatus(pdev, surface.lpGbl->fpVidMem, FlipCheck::Ask)) return hr;
    const ULONG cFree = ReadReg(pdev.pRegisters, Reg::FifoStatus) & fifo::kFreeEntries;
    return cFree < kFifoEntriesForBlt ? DDERR_WASSTILLDRAWING : DD_OK;
}

}  // namespace

DWORD APIENTRY DdBlt(DD_BLTDATA* pData) {
    DD_BLTDATA& data = *pData;
    PDEV& pdev = *data.lpDD->dhpdev;
    data.ddRVal = CheckFlipStatus(pdev, data.lpDDDestSurface->lpGbl->fpVidMem, FlipCheck::Wait);
    if (data.ddRVal != DD_OK) return DDHAL_DRIVER_HANDLED;

    DdSurfaceRecord* const pDst = RecordOf(data.lpDDDestSurface);
    const DdSurfaceRecord* const pSrc = RecordOf(data.lpDDSrcSurface);
    if (!pDst) return DDHAL_DRIVER_NOTHANDLED;
    if (IsPresentationThrottled(pdev, data)) return Handled(data, DDERR_WASSTILLDRAWING);

    const DdCallbackScope scope{pdev};
    DdExcludePointer(pdev, pDst, pSrc, &data.rDest, &data.rSrc);
    MarkTextureCopiesStale(*data.lpDDDestSurface);
    ClampToLevel(*pDst, data.rDest);
    const DWORD dwResult = Dispatch(pdev, data, *pDst);
    DdRestorePointer(pdev, pDst, pSrc);
    MirrorOnBlt(pdev, data);
    return dwResult;
}

DWORD APIENTRY DdGetBltStatus(DD_GETBLTSTATUSDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    const bool bAsksCanBlt = pData->dwFlags == DDGBS_CANBLT;
    return Handled(*pData, bAsksCanBlt ? CheckCanBlt(pdev, *pData->lpDDSurface) : CheckEngineStatus(pdev));
}
