// What a DirectDraw callback holds while it works: the engine lock while a video port runs, and the marks
// that keep the miniport's interrupt service from showing a half-drawn mirror.
#pragma once

#include "core/pdev.h"
#include "core/shared_lock.h"

// Direct3D's callbacks need this part alone.
class [[nodiscard]] MirrorDrawingScope {
public:
    explicit MirrorDrawingScope(PDEV& pdev);
    ~MirrorDrawingScope();
    MirrorDrawingScope(const MirrorDrawingScope&) = delete;
    MirrorDrawingScope& operator=(const MirrorDrawingScope&) = delete;

private:
    PDEV& pdev_;
};

class [[nodiscard]] DdCallbackScope {
public:
    explicit DdCallbackScope(PDEV& pdev)
        : engineLock_{pdev.engineLock.pfnLock, pdev.pAdapterShared->ulEngineLock,
                      pdev.pAdapterShared->bEngineLockInForce != FALSE},
          mirror_{pdev} {}

private:
    SharedLockGuard engineLock_;
    MirrorDrawingScope mirror_;
};

// `return Handled(*pData, DDERR_WASSTILLDRAWING)`
DWORD Handled(auto& data, HRESULT hr = DD_OK) {
    data.ddRVal = hr;
    return DDHAL_DRIVER_HANDLED;
}
