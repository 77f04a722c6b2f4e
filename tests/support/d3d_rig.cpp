/*
 * Builds what a Direct3D test draws through, from registry values up to a device in an open scene,
 * and sends command buffers to it. Each step of construction needs the one before: options,
 * enabled head, runtime objects, surfaces, device. RenewDevice repeats only the last step, on the
 * surfaces already there.
 */
#include "tests/support/d3d_rig.h"

#include <stdexcept>

#include "d3d/context.h"

// Direct3D samples a pixel at its whole coordinates, so its edges lie half a pixel before them.
sim::SurfaceRequest TextureRequest(const DDPIXELFORMAT& format, SIZEL size, int levels) {
    constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    return {.caps = levels > 1 ? kMipmap : DDSCAPS_TEXTURE, .size = size, .format = format, .count = levels};
}

ScreenQuad::ScreenQuad(const RECTL& area, D3DCOLOR color, float z) {
    for (int corner = 0; corner < std::ssize(corners); ++corner) {
        // The low bit of the index picks the side and the next one the row: top left, top right,
        // bottom left, bottom right. For an area from 0 to 8, x is -0.5 or 7.5, which takes in
        // pixels 0 to 7.
        const bool right = corner % 2;
        const bool bottom = corner / 2;
        corners[corner] = {.x = (right ? area.right : area.left) - 0.5f,
                           .y = (bottom ? area.bottom : area.top) - 0.5f,
                           .z = z,
                           .diffuse = color,
                           .u = right ? 1.0f : 0.0f,
                           .v = bottom ? 1.0f : 0.0f};
    }
}

D3DRig::D3DRig(const D3DRigConfig& config) : Rig{config.rig}, level_{config.level} {
    // Enabling the head reads the registry, so the values must be in place before it.
    for (const auto& [name, value] : config.options) Option(name.c_str()) = value;
    UsePipeline(config.pipeline);
    Enable(0, SmallMode(config.bitsPerPixel));
    directDraw_.emplace(Head(0));
    direct3d_.emplace(*directDraw_);

    target_.emplace(*directDraw_, sim::SurfaceRequest{DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, config.size,
                                                      config.format});
    if (config.depth)
        depth_.emplace(*directDraw_, sim::SurfaceRequest{DDSCAPS_ZBUFFER, config.size, config.depth});
    RenewDevice();
}

D3DRig::~D3DRig() {
    // The body runs before the members are destroyed, so both settings already hold when the
    // device, the surfaces and the runtime go, in that order.
    failures.FailStep(0);
    chip.SetSchedule(sim::Schedule::Eager);
}

D3DContext& D3DRig::Context() {
    return *FindContext(device_->Handle());
}

void D3DRig::UsePipeline(Pipeline pipeline) {
    const BYTE forced = pipeline == Pipeline::Software;
    miniport.Registry().blocks[{RegScope::Driver, u"DevAzAriv", u"ForceSwTnL"}] = {forced, 0, 0, 0};
}

void D3DRig::RenewDevice() {
    // emplace destroys the old device before it makes the new one, so references from Device() or
    // Context() do not outlive this call.
    device_.emplace(*direct3d_, Target(), Depth(), sim::DeviceOptions{.level = level_});
    if (!*device_) throw std::runtime_error{"the driver made no Direct3D context"};
    Send(sim::Commands{}.BeginScene());
}

void D3DRig::Send(const sim::Commands& commands, const sim::Vertices& vertices) {
    EXPECT_EQ(device_->Send(commands, vertices), sim::kDrawn);
}
