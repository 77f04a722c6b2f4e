/*
 * Gives DirectDraw surfaces their memory and takes it back. A create request goes whole to a chain
 * allocator, or surface by surface to the allocator that AllocatorFor picks; what they set up
 * hangs on dwReserved1, by which destruction later tells the driver's surfaces from others. A
 * request succeeds or fails as a whole. Destruction waits for the chip first, then makes Direct3D,
 * the bump-mapping state and the video port let go of the surface, and frees the memory last.
 */
#include "directdraw/surfaces.h"

#include <algorithm>

#include "core/pdev.h"
#include "d3d/bindings.h"
#include "d3d/surfaces.h"
#include "d3d/two_pass.h"
#include "directdraw/allocators.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/hardware.h"
#include "directdraw/private_command.h"
#include "directdraw/surface_memory.h"
#include "directdraw/video_port.h"

namespace {

// Bump mapping in two passes needs a buffer for the first pass, for which it keeps track of the flipping
// chain.
bool BumpsInTwoPasses(const PDEV& pdev) {
    return pdev.d3d.pBlock->options.bBumpMultiPass;
}

// Creation and destruction both ask this, so that cBumpSurfaces goes down for the same surfaces
// for which it went up.
bool NeedsMultiPassBuffer(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    return BumpsInTwoPasses(pdev) && HasCaps(surface, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP) &&
           IsBumpFormat(surface.lpGbl->ddpfSurface);
}

// False when they need the buffer and cannot have it.
bool CountBumpSurfaces(PDEV& pdev, SurfaceList surfaces, const DD_DIRECTDRAW_GLOBAL* pOwner) {
    if (!NeedsMultiPassBuffer(pdev, *surfaces[0])) return true;
    SelectMultiPassBuffer(pdev, nullptr, pOwner);
    if (pdev.d3d.multiPass.dwBufWidth == 0) return false;
    // Counted last, when nothing can fail any more, so that a failed request has nothing to take
    // off again. A chain of five levels adds five, which DiscountBumpSurface takes off one at a
    // time.
    pdev.directDraw.cBumpSurfaces += surfaces.size();
    return true;
}

void DiscountBumpSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    ULONG& cBumpSurfaces = pdev.directDraw.cBumpSurfaces;
    // The count is unsigned: taking one off zero would wrap it round.
    if (!NeedsMultiPassBuffer(pdev, surface) || cBumpSurfaces == 0) return;
    if (--cBumpSurfaces == 0) ForgetFlipChainSurface(pdev, surface);
}

// A first pass must never be drawn into a chain surface that has gone, while bump textures live on.
void DiscountFlipChainSurface(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    if (BumpsInTwoPasses(pdev) && IsFlipChainSurface(pdev, surface)) ForgetFlipChainSurface(pdev, surface);
}

void NoteColorBuffer(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    if (!BumpsInTwoPasses(pdev)) return;
    if (HasCaps(surface, DDSCAPS_PRIMARYSURFACE)) {
        const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
        // Without a format of its own the pixel size comes from the pitch, and the division drops
        // the padding: a pitch of 2816 bytes over 1280 pixels gives 2.
        const ULONG cjPixel = HasOwnFormat(surface) ? BytesPerPixel(global.ddpfSurface.dwRGBBitCount)
                                                    : global.lPitch / global.wWidth;
        RecordFlipChain(pdev, SizeOf(global), global.lPitch, cjPixel, pdev.directDraw.bExclusive);
    }
    AddFlipChainSurface(pdev, surface);
}

bool AllocFourCCSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    switch (FourCCOf(surface)) {
        case four_cc::kYuy2:
        case four_cc::kUyvy: return AllocYuvSurface(pdev, surface);
        case four_cc::kYv12: return AllocYv12Overlay(pdev, surface);
        case four_cc::kZlm0: return CreatePrivateCommandSurface(pdev, surface);
        case four_cc::kZlm1: return AllocZlm1Surface(pdev, surface);
        case four_cc::kZlm4: return AllocZlm4Surface(pdev, surface);
        default: return false;
    }
}

using Allocator = bool (*)(PDEV&, DD_SURFACE_LOCAL&);

// The order of the tests matters, as a surface can meet several of them. A primary that flips must
// go to AllocPrimarySurface, and a YUY2 overlay to the FourCC allocators, not to the RGB one.
Allocator AllocatorFor(const DD_SURFACE_LOCAL& surface) {
    const DWORD flFormat = surface.lpGbl->ddpfSurface.dwFlags;
    if (HasCaps(surface, DDSCAPS_PRIMARYSURFACE)) return AllocPrimarySurface;
    if (flFormat & DDPF_FOURCC) return AllocFourCCSurface;
    if (HasCaps(surface, DDSCAPS_OVERLAY)) return AllocRgbOverlaySurface;
    if (flFormat & DDPF_ZBUFFER) return AllocZBuffer;
    if (HasCaps(surface, DDSCAPS_FLIP)) return AllocFlipSurface;
    if (HasCaps(surface, DDSCAPS_TEXTURE)) return AllocTextureSurface;
    return AllocPlainSurface;
}

bool AllocEachSurface(PDEV& pdev, SurfaceList surfaces) {
    for (DD_SURFACE_LOCAL* const pSurface : surfaces) {
        const Allocator allocate = AllocatorFor(*pSurface);
        // The surfaces made so far are left as they are: DdCreateSurface frees them.
        if (!allocate(pdev, *pSurface)) return false;
        if (allocate == AllocPrimarySurface || allocate == AllocFlipSurface) NoteColorBuffer(pdev, *pSurface);
    }
    return true;
}

// Lock, Blt and the release treat these by their code, and would misread a surface that is laid out as a
// mipmap.
bool CanBeMipmap(DWORD dwFourCC) {
    constexpr DWORD kSpecialLayouts[] = {four_cc::kYv12, four_cc::kZlm0, four_cc::kZlm1, four_cc::kZlm4};
    return std::ranges::count(kSpecialLayouts, dwFourCC) == 0;
}

bool AllocRequest(PDEV& pdev, SurfaceList surfaces, const DDSURFACEDESC& desc,
                  const DD_DIRECTDRAW_GLOBAL* pOwner) {
    const DWORD dwFourCC = FourCCOf(*surfaces[0]);
    if (dwFourCC == four_cc::kZlm5) return AllocZlm5Chain(pdev, surfaces, desc);
    const bool bAllocated = HasCaps(*surfaces[0], DDSCAPS_MIPMAP)
                                ? CanBeMipmap(dwFourCC) && AllocMipmapChain(pdev, surfaces)
                                : AllocEachSurface(pdev, surfaces);
    return bAllocated && CountBumpSurfaces(pdev, surfaces, pOwner);
}

// False when the surface has no memory of the driver's.
bool FreeSurfaceMemory(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    // After a failed request this also meets the surfaces that never got a record.
    if (!RecordOf(&surface)) return false;
    if (HasCaps(surface, DDSCAPS_PRIMARYSURFACE)) {
        FreePrimarySurface(pdev, surface);
        return true;
    }
    switch (FourCCOf(surface)) {
        case four_cc::kZlm0: ForgetTrackerOnDestroy(pdev, surface); break;
        // FreeZlm1Surface takes the place of the common release below, and its answer decides
        // whether the call counts as handled.
        case four_cc::kZlm1: return FreeZlm1Surface(pdev, surface);
        case four_cc::kZlm4: UnlockZlm4Pages(pdev, surface); break;
    }
    ReleaseSurfaceRecord(pdev, surface);
    if (HasCaps(surface, DDSCAPS_OVERLAY)) ForgetOverlaySurface(pdev);
    return true;
}

}  // namespace

DWORD APIENTRY DdCreateSurface(DD_CREATESURFACEDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    const SurfaceList surfaces{pData->lplpSList, pData->dwSCnt};
    DDSURFACEDESC& desc = *pData->lpDDSurfaceDesc;

    // Cleared before any allocator runs: the clean-up below tells by dwReserved1 which surfaces
    // got a record, and must not find an old value there.
    for (DD_SURFACE_LOCAL* const pSurface : surfaces)
        pSurface->lpGbl->fpVidMem = pSurface->lpGbl->dwReserved1 = 0;
    if (desc.ddsCaps.dwCaps & DDSCAPS_OVERLAY) RecheckOverlayLimits(pdev);

    if (!AllocRequest(pdev, surfaces, desc, pData->lpDD)) {
        for (DD_SURFACE_LOCAL* const pSurface : surfaces) {
            FreeSurfaceMemory(pdev, *pSurface);
            // With dwReserved1 at zero, a later DdDestroySurface leaves the surface alone.
            pSurface->lpGbl->fpVidMem = pSurface->lpGbl->dwReserved1 = 0;
        }
        return Handled(*pData, DDERR_OUTOFVIDEOMEMORY);
    }
    // The runtime learns the pitch from the description, and DDSD_PITCH says that the field is
    // valid.
    desc.lPitch = surfaces[0]->lpGbl->lPitch;
    desc.dwFlags |= DDSD_PITCH;
    pData->ddRVal = DD_OK;

    // A command surface still needs its memory from the runtime.
    return FourCCOf(*surfaces[0]) == four_cc::kZlm0 ? DDHAL_DRIVER_NOTHANDLED : DDHAL_DRIVER_HANDLED;
}

DWORD APIENTRY DdDestroySurface(DD_DESTROYSURFACEDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    DD_SURFACE_LOCAL& surface = *pData->lpDDSurface;
    const DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return DDHAL_DRIVER_NOTHANDLED;

    const DdCallbackScope scope{pdev};
    DdAcquireEngine(pdev);
    // The fences in the record of a ZLM0, ZLM1 or ZLM4 surface mean nothing, so there is nothing
    // to wait for.
    if (pRecord->bInitialized) WaitForSurfaceIdle(pdev, *pRecord);
    // Direct3D must let go while pRecord can still be read; FreeSurfaceMemory ends its life.
    if (pRecord->pD3DSurface) ForgetSurfaceRecord(*pRecord->pD3DSurface);
    DiscountBumpSurface(pdev, surface);
    DiscountFlipChainSurface(pdev, surface);
    // The port must stop before the memory goes, or it could go on writing captured video into
    // what may by then be another surface.
    if (IsVideoPortBuffer(pdev, surface)) StopVideoPortForSurface(pdev);
    return FreeSurfaceMemory(pdev, surface) ? Handled(*pData) : DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdSetColorKey(DD_SETCOLORKEYDATA* pData) {
    const ULONG ulKey = pData->ckNew.dwColorSpaceLowValue;
    if (pData->dwFlags & DDCKEY_DESTOVERLAY) {
        SetOverlayColorKey(*pData->lpDD->dhpdev, ulKey);
        return Handled(*pData);
    }
    if (!HasCaps(*pData->lpDDSurface, DDSCAPS_TEXTURE)) return DDHAL_DRIVER_NOTHANDLED;

    const DdSurfaceRecord* const pRecord = RecordOf(pData->lpDDSurface);
    if (pRecord && pRecord->pD3DSurface) {
        SetTextureColorKey(*pRecord->pD3DSurface, ulKey, pData->dwFlags & DDCKEY_SRCBLT, true);
    }
    // A texture without a Direct3D record has no key to update here, and the call still counts as
    // handled.
    return Handled(*pData);
}
