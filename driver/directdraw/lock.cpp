/*
 * Decides who gives a client the address of a surface, and when. DdLock turns the client away
 * while a flip is pending, then goes by the four-character code: private surfaces are answered by
 * the driver, and ordinary ones are left to the runtime once the pointer is off. DdUnlock puts the
 * pointer back, or processes the command of a ZLM0 surface. DdMapMemory maps the frame buffer into
 * a process and unmaps it.
 */
#include "directdraw/lock.h"

#include "core/mp_call.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/flip_status.h"
#include "directdraw/pointer_exclusion.h"
#include "directdraw/private_command.h"
#include "directdraw/surface_change.h"
#include "directdraw/tv_out.h"
#include "display_config/mirror_hooks.h"
#include "platform/video.h"

namespace {

// Overlays have a check of their own; for the others FlipCheck::Ask reports a pending flip instead
// of waiting for it.
HRESULT CheckSurfaceFlip(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const FLATPTR fpSurface = surface.lpGbl->fpVidMem;
    return HasCaps(surface, DDSCAPS_OVERLAY) ? CheckOverlayFlip(pdev, fpSurface)
                                             : CheckFlipStatus(pdev, fpSurface, FlipCheck::Ask);
}

// Of these surfaces fpVidMem is an address already, and their clients do their own waiting.
DWORD LockInPlace(DD_LOCKDATA& data) {
    const DD_SURFACE_GLOBAL& surface = *data.lpDDSurface->lpGbl;
    FLATPTR fpFirst = surface.fpVidMem;
    if (data.bHasRect) {
        // With a pitch of 2048 and 16 bits per pixel, top 10 and left 5 add 10 * 2048 + 5 * 2 =
        // 20490 bytes.
        fpFirst +=
            data.rArea.top * surface.lPitch + data.rArea.left * (surface.ddpfSurface.dwRGBBitCount / 8);
    }
    data.lpSurfData = reinterpret_cast<void*>(fpFirst);
    return Handled(data);
}

DWORD LockPixels(PDEV& pdev, DD_LOCKDATA& data, const DdSurfaceRecord& record) {
    // Tested before the pointer is touched, so a lock that is turned away leaves nothing to
    // restore.
    if (!IsSurfaceIdle(pdev, record)) return Handled(data, DDERR_WASSTILLDRAWING);
    WriteReg(pdev.pRegisters, ByteReg::AfterIdle, 0);

    // Taking the pointer off is 2-D drawing, which must be over before the client looks.
    DdExcludePointer(pdev, &record);
    DdAcquireEngine(pdev);

    // The runtime works the address out.
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD UnlockPixels(PDEV& pdev, DD_UNLOCKDATA& data) {
    const DD_SURFACE_LOCAL& surface = *data.lpDDSurface;
    RefreshShownCopy(pdev, surface);
    if (IsTvVideoSupported(pdev.options) && HasCaps(surface, DDSCAPS_OVERLAY)) TvOutOnUnlock(pdev, data);
    // Undoes the exclusion in LockPixels. ZLM1 and ZLM4 surfaces come through here too, though
    // LockInPlace took no pointer off.
    DdRestorePointer(pdev, RecordOf(&surface));
    MirrorOnUnlock(pdev, data);
    return DDHAL_DRIVER_NOTHANDLED;
}

bool ShareFrameBuffer(PDEV& pdev, DD_MAPMEMORYDATA& data) {
    VIDEO_SHARE_MEMORY_INFORMATION view{};
    // On failure fpProcess keeps what it held, and DdMapMemory answers E_FAIL.
    if (!MpCall<ioctl::ShareVideoMemory>(pdev.hDriver, {data.hProcess, 0, 0, nullptr}, view)) return false;
    data.fpProcess = reinterpret_cast<FLATPTR>(view.VirtualAddress);
    return true;
}

bool UnshareFrameBuffer(PDEV& pdev, const DD_MAPMEMORYDATA& data) {
    // Needs the address that ShareFrameBuffer stored for the same process.
    return MpCall<ioctl::UnshareVideoMemory>(pdev.hDriver,
                                             {data.hProcess, 0, 0, reinterpret_cast<void*>(data.fpProcess)});
}

}  // namespace

DWORD APIENTRY DdLock(DD_LOCKDATA* pData) {
    const DD_SURFACE_LOCAL& surface = *pData->lpDDSurface;
    const DdSurfaceRecord* const pRecord = RecordOf(&surface);
    if (!pRecord) return DDHAL_DRIVER_NOTHANDLED;

    PDEV& pdev = *pData->lpDD->dhpdev;
    const DdCallbackScope scope{pdev};
    DdAcquireEngine(pdev);

    // Comes before the switch, so a pending flip holds back the private surfaces as well.
    pData->ddRVal = CheckSurfaceFlip(pdev, surface);
    if (pData->ddRVal != DD_OK) return DDHAL_DRIVER_HANDLED;

    switch (FourCCOf(surface)) {
        case four_cc::kZlm0: return LockPrivateCommandSurface(*pData);
        case four_cc::kZlm1:
        case four_cc::kZlm4: return LockInPlace(*pData);
        default: return LockPixels(pdev, *pData, *pRecord);
    }
}

DWORD APIENTRY DdUnlock(DD_UNLOCKDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const DD_SURFACE_LOCAL& surface = *pData->lpDDSurface;
    {
        const DdCallbackScope scope{pdev};
        // The client may have written to the memory, so copies made earlier can no longer be
        // relied on.
        MarkTextureCopiesStale(surface);
        if (FourCCOf(surface) != four_cc::kZlm0) return UnlockPixels(pdev, *pData);
    }

    // Outside the scope, since a command may take the locks itself.
    return ProcessPrivateCommand(pdev, *pData);
}

DWORD APIENTRY DdMapMemory(DD_MAPMEMORYDATA* pData) {
    PDEV& pdev = *pData->lpDD->dhpdev;
    const bool bDone = pData->bMap ? ShareFrameBuffer(pdev, *pData) : UnshareFrameBuffer(pdev, *pData);
    return Handled(*pData, bDone ? DD_OK : E_FAIL);
}
