// The stand-in for the Direct3D runtime on one head. Like DirectDraw's, on which it builds, it knows the
// driver only by the tables that the driver hands out.
//
//     sim::Direct3D direct3d{directDraw};
//     auto target = direct3d.CreateTarget({64, 64});
//     sim::D3DDevice device{direct3d, *target};
//     device.Send(sim::Commands{}.BeginScene().Draw(D3DPT_TRIANGLELIST, 1).EndScene(), {kFormat, triangle});
#pragma once

#include <functional>

#include "platform/d3d.h"
#include "sim/runtime/direct_draw.h"

namespace sim {

// A table that the driver did not offer is zeros.
struct D3DTables {
    D3DHAL_CALLBACKS context;
    D3DHAL_CALLBACKS3 drawing;
    DD_D3DBUFCALLBACKS buffers;
};

class Direct3D {
public:
    explicit Direct3D(DirectDraw& directDraw, bool offerParser = true);

    bool CanDraw() const { return tables_.drawing.DrawPrimitives2 != nullptr; }
    DirectDraw& Owner() const { return directDraw_; }
    const D3DTables& Tables() const { return tables_; }

    // Off the screen; by default in the screen's format.
    SurfaceChain CreateTarget(SIZEL size, const std::optional<DDPIXELFORMAT>& format = {});
    SurfaceChain CreateDepth(SIZEL size, const DDPIXELFORMAT& format = format::kZ16);

    // `placement` may be DDSCAPS_SYSTEMMEMORY, DDSCAPS_LOCALVIDMEM or DDSCAPS_NONLOCALVIDMEM.
    SurfaceChain CreateTexture(SIZEL size, const DDPIXELFORMAT& format = format::kArgb8888, int levels = 1,
                               DWORD placement = 0);

private:
    DirectDraw& directDraw_;
    D3DTables tables_{};
};

// Locks the surface and gives every pixel its value.
void Paint(DdSurface& surface, const std::function<Pixel(int x, int y)>& pixelAt);

}  // namespace sim
