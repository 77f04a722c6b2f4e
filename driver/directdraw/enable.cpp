// Enabling and disabling DirectDraw on a head: its callbacks, and the command stream that both heads share.

#include "chip/overlay.h"
#include "core/command_stream.h"
#include "core/engine_owner.h"
#include "directdraw/blt.h"
#include "directdraw/dd_stream.h"
#include "directdraw/flip.h"
#include "directdraw/lock.h"
#include "directdraw/surfaces.h"
#include "directdraw/vertical_blank.h"
#include "platform/ddi.h"

namespace {

// Each of the 4 chunks has 32 KB, so the stream takes 128 KB, once for both heads.
constexpr ULONG kChunkBytes = 32 * 1024;
constexpr ULONG kChunks = 4;
constexpr ULONG kAllPlanes = 0xFFFFFFFF;

constexpr Reg kClearedRegisters[] = {
    Reg::TextureStage,  Reg::TextureWidth, Reg::TextureHeight, Reg::TextureStage, Reg::TextureOrigin,
    Reg::MipOrigin1,    Reg::MipOrigin2,   Reg::MipOrigin3,    Reg::MipOrigin4,   Reg::TextureControl,
    Reg::TextureFilter, Reg::SourceOrigin, Reg::TargetOrigin,  Reg::DepthOrigin,
};

void FillDeviceCallbacks(DD_CALLBACKS& callbacks) {
    // The runtime goes by these bits, not by the pointers, so a bit and its entry must be added or
    // removed together.
    callbacks.dwFlags = DDHAL_CB32_CREATESURFACE | DDHAL_CB32_WAITFORVERTICALBLANK |
                        DDHAL_CB32_CANCREATESURFACE | DDHAL_CB32_GETSCANLINE | DDHAL_CB32_MAPMEMORY;
    callbacks.CreateSurface = DdCreateSurface;
    callbacks.WaitForVerticalBlank = DdWaitForVerticalBlank;
    callbacks.CanCreateSurface = DdCanCreateSurface;
    callbacks.GetScanLine = DdGetScanLine;
    callbacks.MapMemory = DdMapMemory;
}

void FillSurfaceCallbacks(DD_SURFACECALLBACKS& callbacks) {
    callbacks.dwFlags = DDHAL_SURFCB32_DESTROYSURFACE | DDHAL_SURFCB32_FLIP | DDHAL_SURFCB32_LOCK |
                        DDHAL_SURFCB32_UNLOCK | DDHAL_SURFCB32_BLT | DDHAL_SURFCB32_SETCOLORKEY |
                        DDHAL_SURFCB32_GETBLTSTATUS | DDHAL_SURFCB32_GETFLIPSTATUS |
                        DDHAL_SURFCB32_UPDATEOVERLAY | DDHAL_SURFCB32_SETOVERLAYPOSITION;
    callbacks.DestroySurface = DdDestroySurface;
    callbacks.Flip = DdFlip;
    callbacks.Lock = DdLock;
    callbacks.Unlock = DdUnlock;
    callbacks.Blt = DdBlt;
    callbacks.SetColorKey = DdSetColorKey;
    callbacks.GetBltStatus = DdGetBltStatus;
    callbacks.GetFlipStatus = DdGetFlipStatus;
    callbacks.UpdateOverlay = DdUpdateOverlay;
    callbacks.SetOverlayPosition = DdSetOverlayPosition;
}

// The writes go past the channel, so whoever had the engine must be through, and must load its state again.
void ClearDirectDrawRegisters(PDEV& pdev) {
    DrainEngine(pdev);
    SwitchEngineOwner(pdev, EngineOwner::DirectDrawRegisters);

    for (const Reg reg : kClearedRegisters) WriteReg(pdev.pRegisters, reg, 0);
    // Every overlay plane has one register for each overlay buffer, and all of them are cleared.
    for (const Reg plane : kOverlayPlanes) {
        for (ULONG i = 0; i < kOverlayBuffers; i++) WriteReg(pdev.pRegisters, OverlayPlaneReg(plane, i), 0);
    }
    // The mask is the exception to the clearing: a zero here would keep drawing from changing any
    // bit.
    WriteReg(pdev.pRegisters, Reg::PlaneMask, kAllPlanes);
    // Keeps the shared note of the texture stage in step with the register, which the loop above
    // has set to 0.
    pdev.pAdapterShared->ulTextureStage = 0;
}

bool CreateDdCommandBuffer(PDEV& pdev) {
    AdapterShared& shared = *pdev.pAdapterShared;
    if (!shared.pChannel) return false;
    // The head that comes second finds the other's stream and uses it as it is.
    if (!shared.pDirectDrawStream) {
        shared.pDirectDrawStream =
            CreateCommandStream(*shared.pChannel, kChunkBytes, kChunks, 0, pdev.hDriver);
    }
    return shared.pDirectDrawStream != nullptr;
}

void DestroyStreamIfUnused(PDEV& pdev) {
    // A reference to the shared pointer itself, so that setting it to null below is seen by both
    // heads, and the next open creates a new stream instead of using a destroyed one. The stream
    // must exist when this is called.
    CommandStream*& pStream = pdev.pAdapterShared->pDirectDrawStream;
    if (pStream->cOpens != 0) return;
    DestroyCommandStream(pStream, pdev.hDriver);
    pStream = nullptr;
}

}  // namespace

bool OpenDdStream(PDEV& pdev) {
    if (!CreateDdCommandBuffer(pdev)) return false;
    CommandStream& stream = *pdev.pAdapterShared->pDirectDrawStream;
    if (stream.ops.Open(stream, true, pdev.hDriver)) return true;
    // A stream made just now for this call must not stay behind unopened, but one that the other
    // head or a rotated view still holds open has to survive.
    DestroyStreamIfUnused(pdev);
    return false;
}

void CloseDdStream(PDEV& pdev) {
    CommandStream* const pStream = pdev.pAdapterShared->pDirectDrawStream;
    // Without a stream there is no reference to give back, so the call does nothing.
    if (!pStream) return;
    pStream->ops.Close(*pStream, pdev.hDriver);
    DestroyStreamIfUnused(pdev);
}

BOOL APIENTRY DrvEnableDirectDraw(DHPDEV dhpdev, DD_CALLBACKS* pCallbacks,
                                  DD_SURFACECALLBACKS* pSurfaceCallbacks, DD_PALETTECALLBACKS*) {
    PDEV& pdev = *dhpdev;
    if (!(pdev.flState & state::kDirectDrawUsable)) return FALSE;
    RequestOverlayLimitRefresh(pdev);
    // This is the last step that can fail, so the callback tables are filled and the registers
    // touched only when DirectDraw is really enabled.
    if (!OpenDdStream(pdev)) return FALSE;

    FillDeviceCallbacks(*pCallbacks);
    FillSurfaceCallbacks(*pSurfaceCallbacks);
    // DdGetAvailDriverMemory reports this figure as the total for as long as DirectDraw stays
    // enabled.
    pdev.directDraw.cjVideoMemoryTotal = HeapGetFreeSpace(pdev.offscreen.videoHeap);
    ClearDirectDrawRegisters(pdev);
    return TRUE;
}

void APIENTRY DrvDisableDirectDraw(DHPDEV dhpdev) {
    PDEV& pdev = *dhpdev;
    // A head without this flag was turned away before it opened the stream, and closing here would
    // take away a reference that belongs to the other head.
    if (pdev.flState & state::kDirectDrawUsable) CloseDdStream(pdev);
}
