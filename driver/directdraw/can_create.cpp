// Which formats, sizes and overlays the driver accepts.

#include <optional>

#include "core/pdev.h"
#include "directdraw/callback_scope.h"
#include "directdraw/hardware.h"
#include "directdraw/surfaces.h"
#include "directdraw/tv_out.h"
#include "display_config/mp_wrappers.h"

namespace {

constexpr ULONG kRefusedTextureWidth = 400;
constexpr ULONG kNarrowestYuvLevel = 8;
constexpr ULONG kMostCaptureBackBuffers = 1;

// Empty leaves the decision to the runtime.
using Verdict = std::optional<HRESULT>;

// Any of them.
bool Asks(const DDSURFACEDESC& desc, DWORD dwCaps) {
    return desc.ddsCaps.dwCaps & dwCaps;
}

// Compares the depth only, not the colour masks, so every RGB layout of 16 bits counts as the same
// format.
bool IsRgb(const DDPIXELFORMAT& format, ULONG cBits) {
    return format.dwFlags & DDPF_RGB && format.dwRGBBitCount == cBits;
}

ULONG ScreenBits(const PDEV& pdev) {
    return pdev.mode.cjPixel * 8;
}

// `activeLimit` is one of the overlay's own two, and is read once they have been chosen.
bool FitsOverlay(PDEV& pdev, const DDSURFACEDESC& desc, const LimitTriple& activeLimit) {
    // Without prescaling the caller's limit is ignored and limitB decides for every format.
    if (!pdev.d3d.pBlock->options.bPrescaling)
        return desc.dwWidth <= pdev.directDraw.overlay.limitB.cMaxWidth;
    // Must come before the comparison: activeLimit is a reference, so it shows what this call
    // leaves in the overlay state.
    TvLimitsForCanCreate(pdev, desc);
    return desc.dwWidth <= activeLimit.cMaxWidth;
}

bool IsOverlayFree(const PDEV& pdev, const DDSURFACEDESC& desc) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    // One overlay at a time, and in local video memory: a count above zero refuses the next one.
    return overlay.bOverlayUsable && overlay.dwOverlaySurfaces == 0 && !Asks(desc, DDSCAPS_NONLOCALVIDMEM);
}

HRESULT CanCreateRgbOverlay(PDEV& pdev, const DDSURFACEDESC& desc, ULONG cBits) {
    // A 16-bit overlay needs nothing more, a 32-bit one needs the fitted flag, and 8 or 24 bits
    // are refused however narrow the surface is.
    const bool bDepthShown = cBits == 16 || (cBits == 32 && pdev.pInfo->flFitted & fitted::kEnhancedOverlay);
    const bool bFits = FitsOverlay(pdev, desc, ActiveLimitForRgb(pdev.directDraw.overlay, cBits));
    return bDepthShown && bFits ? DD_OK : DDERR_NOOVERLAYHW;
}

bool IsTvAttached(const PDEV& pdev) {
    HeadOutputState output{};
    return MpGetHeadOutputState(pdev.hDriver, kSecondOutputIndex, output) && output.bTv;
}

HRESULT CheckYv12Overlay(PDEV& pdev, DDSURFACEDESC& desc) {
    if (Asks(desc, DDSCAPS_NONLOCALVIDMEM)) return DDERR_INVALIDCAPS;
    // With this option set, YV12 is accepted only while the second output drives a TV.
    if (pdev.options.ulKinoraSupport && !IsTvAttached(pdev)) return DDERR_NOOVERLAYHW;
    // The limits are brought up to date for any YV12 surface.
    const bool bFits = FitsOverlay(pdev, desc, pdev.directDraw.overlay.activeLimitDeep);
    if (!bFits || !Asks(desc, DDSCAPS_OVERLAY)) return DDERR_NOOVERLAYHW;
    desc.ddpfPixelFormat.dwYUVBitCount = kYv12BitCount;
    return DD_OK;
}

// The locked pages cannot be shown.
HRESULT CheckZlm4Caps(const DDSURFACEDESC& desc) {
    return Asks(desc, DDSCAPS_OVERLAY) ? DDERR_NOOVERLAYHW : DD_OK;
}

Verdict CheckPackedYuv(PDEV& pdev, DDSURFACEDESC& desc) {
    // A video port surface that is not also a 3D target may have one back buffer; with two it is
    // refused here.
    if (Asks(desc, DDSCAPS_VIDEOPORT) && !Asks(desc, DDSCAPS_3DDEVICE) &&
        desc.dwBackBufferCount > kMostCaptureBackBuffers) {
        return DDERR_OUTOFVIDEOMEMORY;
    }
    if (Asks(desc, DDSCAPS_OVERLAY)) {
        // One that is too wide gets no verdict, whereas CanCreateRgbOverlay refuses it outright.
        return FitsOverlay(pdev, desc, pdev.directDraw.overlay.activeLimitOther) ? DD_OK : Verdict{};
    }

    // The drawing engine converts to these depths only.
    if (ScreenBits(pdev) != 16 && ScreenBits(pdev) != 32) return {};
    // Only chips before the newer ones have the bit count filled in; on the others the description
    // stays as the runtime gave it.
    if (!IsNewerChip(pdev.identity.ulChipType)) desc.ddpfPixelFormat.dwYUVBitCount = kPackedYuvBitCount;
    return DD_OK;
}

bool HasTooNarrowLevel(const DDSURFACEDESC& desc) {
    // Halves down to the last level: 64 wide with 4 levels ends at 8 and passes, with 5 it ends at
    // 4 and is too narrow. A count of 0 or 1 tests the full width.
    ULONG cWidth = desc.dwWidth;
    for (ULONG i = 1; i < desc.dwMipMapCount && cWidth != 0; i++) cWidth /= 2;
    return cWidth < kNarrowestYuvLevel;
}

bool IsForDirect3D(const DDSURFACEDESC& desc) {
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    // Asks is satisfied by any one of the bits it is given, so the two that must both be set are
    // asked for separately.
    const bool bIndexedTarget = Asks(desc, DDSCAPS_3DDEVICE) && Asks(desc, DDSCAPS_VIDEOMEMORY) &&
                                (IsRgb(format, 8) || format.dwFlags & DDPF_PALETTEINDEXED8);
    return bIndexedTarget || Asks(desc, DDSCAPS_TEXTURE | DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP);
}

bool IsConvertibleToScreen(const PDEV& pdev, const DDSURFACEDESC& desc) {
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    return Asks(desc, DDSCAPS_OFFSCREENPLAIN) &&
           ((IsRgb(format, 16) && ScreenBits(pdev) == 32) || (IsRgb(format, 32) && ScreenBits(pdev) == 16));
}

Verdict CheckForeignFormat(PDEV& pdev, DD_CANCREATESURFACEDATA& data) {
    DDSURFACEDESC& desc = *data.lpDDSurfaceDesc;
    const DWORD dwFourCC = FourCCOf(desc.ddpfPixelFormat);
    // Comes before IsForDirect3D, which would accept any mipmap whatever the width of its levels.
    if (IsPackedYuv(dwFourCC) && Asks(desc, DDSCAPS_MIPMAP) && HasTooNarrowLevel(desc)) {
        return DDERR_INVALIDPIXELFORMAT;
    }
    // A YUY2 or UYVY texture is accepted here and so skips CheckPackedYuv.
    if (IsForDirect3D(desc)) return DD_OK;

    switch (dwFourCC) {
        case four_cc::kYuy2:
        case four_cc::kUyvy: return CheckPackedYuv(pdev, desc);
        case four_cc::kYv12:
            // A refusal is left for the runtime to read, but not insisted on.
            data.ddRVal = CheckYv12Overlay(pdev, desc);
            return data.ddRVal == DD_OK ? DD_OK : Verdict{};
        case four_cc::kZlm1: return Asks(desc, DDSCAPS_OVERLAY) ? Verdict{} : DD_OK;
        case four_cc::kZlm4: return CheckZlm4Caps(desc);
        case four_cc::kZlm0:
        case four_cc::kZlm5: return DD_OK;
        default: return IsConvertibleToScreen(pdev, desc) ? DD_OK : Verdict{};
    }
}

HRESULT CheckSize(const DDSURFACEDESC& desc) {
    if (Asks(desc, DDSCAPS_TEXTURE) && desc.dwWidth == kRefusedTextureWidth) return DDERR_INVALIDPIXELFORMAT;
    if (Asks(desc, DDSCAPS_PRIMARYSURFACE)) return DD_OK;
    if (desc.dwFlags & DDSD_WIDTH && desc.dwWidth > kMaxTextureSize) return DDERR_TOOBIGWIDTH;
    if (desc.dwFlags & DDSD_HEIGHT && desc.dwHeight > kMaxTextureSize) return DDERR_TOOBIGHEIGHT;
    return DD_OK;
}

Verdict CheckRequest(PDEV& pdev, DD_CANCREATESURFACEDATA& data) {
    const DDSURFACEDESC& desc = *data.lpDDSurfaceDesc;
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    // A free overlay gets its answer here if it has the screen's format or an RGB one; a YUV
    // overlay goes on to CheckSize and CheckForeignFormat.
    if (Asks(desc, DDSCAPS_OVERLAY)) {
        RecheckOverlayLimits(pdev);
        if (!IsOverlayFree(pdev, desc)) return DDERR_NOOVERLAYHW;
        if (!data.bIsDifferentPixelFormat) return CanCreateRgbOverlay(pdev, desc, ScreenBits(pdev));
        if (format.dwFlags & DDPF_RGB) return CanCreateRgbOverlay(pdev, desc, format.dwRGBBitCount);
    }
    // Accepted ahead of CheckSize, so the size limits do not apply to it.
    if (pdev.options.b8bppIn32bpp && ScreenBits(pdev) == 32 && IsRgb(format, 8)) return DD_OK;
    if (const HRESULT hr = CheckSize(desc); hr != DD_OK) return hr;
    if (!data.bIsDifferentPixelFormat || IsRgb(format, ScreenBits(pdev))) return DD_OK;
    return CheckForeignFormat(pdev, data);
}

}  // namespace

DWORD APIENTRY DdCanCreateSurface(DD_CANCREATESURFACEDATA* pData) {
    const Verdict verdict = CheckRequest(*pData->lpDD->dhpdev, *pData);
    // An empty verdict leaves ddRVal as it is, which after a refused YV12 overlay still holds the
    // reason.
    return verdict ? Handled(*pData, *verdict) : DDHAL_DRIVER_NOTHANDLED;
}
