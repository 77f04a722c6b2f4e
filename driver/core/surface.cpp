/*
 * Creates and releases what a head needs for drawing, when the graphics engine asks for it.
 * DrvEnableSurface runs a chain of steps that stops at the first failure and hands back the device
 * surface; DrvDisableSurface releases what the chain made, and also cleans up after a chain that
 * broke off. The drawing caches come before the primary surface, and the hooks must be final by
 * then, because creating the device surface passes them to the engine.
 */
#include "core/surface.h"

#include <utility>

#include "core/channel.h"
#include "core/engine_owner.h"
#include "core/engine_setup.h"
#include "core/fence.h"
#include "core/mode_set.h"
#include "core/mp_call.h"
#include "core/pool.h"
#include "core/rect.h"
#include "d3d/device.h"
#include "directdraw/hardware.h"
#include "display_config/views.h"
#include "gdi2d/alpha_blend.h"
#include "gdi2d/brush_cache.h"
#include "gdi2d/glyph_cache.h"
#include "platform/ddi.h"

namespace {

constexpr ULONG kFirstLiveWindow = 0;

bool EnableDrawing(PDEV& pdev) {
    if (!SetupPrimaryViews(pdev) || !EnablePointer(pdev)) return false;
    // Without the packet page only the alpha blending hook is given up, and enabling goes on. The
    // hook must be dropped before CreateDeviceSurface passes flHooks to the engine.
    if (!CreateAlphaPacketPage(pdev)) pdev.flHooks &= ~HOOK_ALPHABLEND;
    // Only the newer engine paths address the caches linearly.
    const bool bLinearCaches = pdev.flEnginePath & engine_path::kNewer;
    if (!(bLinearCaches ? CreateBrushCacheLinear(pdev) : CreateBrushCache(pdev))) return false;
    if (!(bLinearCaches ? CreateGlyphCacheLinear(pdev) : CreateGlyphCache(pdev))) return false;

    pdev.liveWindows = {};
    if (pdev.options.bLiveWindow) AllocLiveWindowBuffer(pdev, kFirstLiveWindow);
    return true;
}

// Releases in the reverse order of EnableDrawing.
void DisableDrawing(PDEV& pdev) {
    FreeLiveWindowBuffer(pdev, kFirstLiveWindow);
    FreeGlyphCache(pdev);
    FreeBrushCache(pdev);
    FreeAlphaPacketPage(pdev);
    DisablePointer(pdev);
    FreePrimaryViews(pdev);
}

bool CreateScreenClip(PDEV& pdev) {
    CLIPOBJ* const pClip = pdev.primary.pClip = EngCreateClip();
    if (!pClip) return false;
    pClip->iDComplexity = DC_RECT;
    pClip->iMode = TC_RECTANGLES;
    pClip->rclBounds = RectAt({0, 0}, pdev.mode.sizlScreen);
    return true;
}

bool CreateVideoMemoryBitmap(PDEV& pdev) {
    const DisplayMode& mode = pdev.mode;
    // The second argument is the length of a scan line in bytes: 1024 pixels of 4 bytes give 4096.
    // The bitmap lies directly over the memory at pPrimary.
    pdev.primary.hsurfBitmap = EngCreateBitmap(mode.sizlVideoMemory, mode.sizlVideoMemory.cx * mode.cjPixel,
                                               mode.iBitmapFormat, BMF_TOPDOWN, mode.pPrimary);
    // With no hooks the graphics engine does its own drawing into this bitmap.
    return pdev.primary.hsurfBitmap && EngAssociateSurface(pdev.primary.hsurfBitmap, pdev.hdev, 0);
}

bool CreateDeviceSurface(PDEV& pdev) {
    PrimarySurface& primary = pdev.primary;
    const DisplayMode& mode = pdev.mode;
    // The record becomes the dhsurf of the device surface, which is how DrvSynchronizeSurface gets
    // from a surface to its heap block.
    primary.pScreenRecord =
        AllocDeviceBitmapRecord(pdev, BitmapState::Screen, mode.sizlScreen, *pdev.offscreen.pScreen);
    if (!primary.pScreenRecord) return false;
    primary.hsurfScreen = EngCreateDeviceSurface(primary.pScreenRecord, mode.sizlScreen, mode.iBitmapFormat);
    if (!primary.hsurfScreen) return false;

    SetSurfaceEnabled(pdev, true);

    // The graphics engine cannot reach a device surface's pixels, so it has nothing to synchronise with.
    return EngAssociateSurface(primary.hsurfScreen, pdev.hdev, pdev.flHooks & ~HOOK_SYNCHRONIZE);
}

bool CreatePrimarySurface(PDEV& pdev) {
    if (!CreateScreenClip(pdev) || !CreateVideoMemoryBitmap(pdev) || !CreateDeviceSurface(pdev)) return false;
    pdev.primary.pScratch = PoolAlloc<BYTE>(kScratchBytes, 0);
    return pdev.primary.pScratch != nullptr;
}

void DestroyPrimarySurface(PDEV& pdev) {
    // Emptying pdev.primary first lets a second call find only null members.
    PrimarySurface primary = std::exchange(pdev.primary, {});
    PoolFree(primary.pScratch);
    // The surface goes before the record that its dhsurf points to.
    if (primary.hsurfScreen) EngDeleteSurface(primary.hsurfScreen);
    FreeDeviceBitmapRecord(pdev, primary.pScreenRecord);
    if (primary.hsurfBitmap) EngDeleteSurface(primary.hsurfBitmap);
    if (primary.pClip) EngDeleteClip(primary.pClip);
}

}  // namespace

void SetSurfaceEnabled(PDEV& pdev, bool bEnabled) {
    pdev.bSurfaceEnabled = bEnabled;
    MpCall<ioctl::SetSurfaceEnabled>(pdev.hDriver, bEnabled ? TRUE : FALSE);
}

HSURF APIENTRY DrvEnableSurface(DHPDEV dhpdev) {
    PDEV& pdev = *dhpdev;

    // A channel that is there already may point into an image of the driver that has been unloaded.
    ReinstallChannelOperations(pdev);

    if (EnableHardwareMode(pdev) && StartEngine(pdev) && EnableDrawing(pdev) && LoadColorRegisters(pdev) &&
        DdEnableHardware(pdev) && CreatePrimarySurface(pdev) && CreateD3DBufferPool(pdev)) {
        return pdev.primary.hsurfScreen;
    }

    // The graphics engine does not disable a surface that it never got.
    if (pdev.bSurfaceEnabled) SetSurfaceEnabled(pdev, false);
    DrvDisableSurface(dhpdev);
    return nullptr;
}

// Every step is safe on what was never made, or is already gone.
void APIENTRY DrvDisableSurface(DHPDEV dhpdev) {
    PDEV& pdev = *dhpdev;
    // Only the flag is cleared here. The miniport is not told, so DrvEnableSurface calls
    // SetSurfaceEnabled itself when its chain fails after the surface was enabled.
    pdev.bSurfaceEnabled = false;
    // The chip may still be working on memory that is released below, so it has to come to rest
    // first.
    if (DmaChannel* const pChannel = pdev.pAdapterShared->pChannel) WaitIdle(*pChannel);

    DestroyD3DBufferPool(pdev);
    DestroyPrimarySurface(pdev);
    FreeDerivedSurfacePool(pdev);
    DisableDrawing(pdev);
    ReleaseStagingRings(pdev);
    DestroyOffscreenHeaps(pdev);
    UnmapVideoMemory(pdev);
    SetEngineOwner(pdev, EngineOwner::None);
}

void APIENTRY DrvNotify(SURFOBJ* pso, ULONG iType, void* pvData) {
    // pvData points to a POINTL for this notification only, so the type is tested before the cast.
    if (iType == DN_DEVICE_ORIGIN) pso->dhpdev->ptlDeviceOrigin = *static_cast<const POINTL*>(pvData);
}

void APIENTRY DrvSynchronizeSurface(SURFOBJ* pso, const RECTL*, FLONG) {
    const DeviceBitmapRecord* const pBitmap = pso->dhsurf;
    if (!pBitmap || IsEvicted(*pBitmap)) return;

    const HeapBlock& block = *pBitmap->pSurface->pBlock;
    // A stamp of 0 leaves nothing to wait for.
    if (block.ulStamp != 0) WaitForBlockIdle(*pBitmap->ppdev, block);
}
