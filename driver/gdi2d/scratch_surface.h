// Shows the graphics engine pixels that are the driver's, as a bitmap that it can draw on. A head keeps
// two such bitmaps to lend, so that handing a call back allocates nothing; more are made when needed.
#pragma once

#include "gdi2d/drawing_surface.h"

enum class SurfaceAccess { Read, Write };

class [[nodiscard]] ScratchSurface {
public:
    // Over any pixels of the screen's format.
    ScratchSurface(PDEV& pdev, SIZEL sizl, LONG lStride, void* pvBits);

    // Over a device surface, once the chip is done with it. Any other surface stands for itself.
    ScratchSurface(const DrawingSurface& side, SurfaceAccess access);

    ~ScratchSurface();
    ScratchSurface(const ScratchSurface&) = delete;
    ScratchSurface& operator=(const ScratchSurface&) = delete;

    // False when a bitmap was needed and could not be had.
    explicit operator bool() const { return pso_ || !pLender_; }
    SURFOBJ* Get() const { return pso_; }

private:
    PDEV* pLender_;
    SURFOBJ* pso_;
};
