/*
 * Creates a bitmap, associates it with the device without hooks and locks it, deleting it if
 * either later step fails.
 */
#include "core/engine_bitmap.h"

#include "core/pdev.h"
#include "platform/gdi_services.h"

SURFOBJ* CreateTempEngineSurface(PDEV& pdev, SIZEL sizl, LONG lStride, void* pvBits) {
    constexpr FLONG kNoHooks = 0;
    const HBITMAP hbm = EngCreateBitmap(sizl, lStride, pdev.mode.iBitmapFormat, BMF_TOPDOWN, pvBits);
    if (!hbm) return nullptr;

    SURFOBJ* pso = EngAssociateSurface(hbm, pdev.hdev, kNoHooks) ? EngLockSurface(hbm) : nullptr;
    if (!pso) EngDeleteSurface(hbm);
    return pso;
}

void DeleteTempEngineSurface(SURFOBJ* pso) {
    if (!pso) return;
    // Read first, because pso must not be used once it is unlocked.
    const HSURF hsurf = pso->hsurf;
    EngUnlockSurface(pso);
    EngDeleteSurface(hsurf);
}
