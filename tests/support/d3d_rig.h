// The fixture of the Direct3D tests: head 0 with DirectDraw, a small target with a z buffer, and a device
// that has had its default states and begun a scene.
//
//     D3DRig rig{{.pipeline = Pipeline::Software}};
//     rig.Send(sim::Commands{}.Clear({}, {rig.Bounds()}).Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{area,
//     color}); EXPECT_EQ(rig.Pixels().Get(4, 4), color);
#pragma once

#include <array>
#include <map>
#include <string>

#include "sim/runtime/d3d_device.h"
#include "tests/support/rig.h"

struct D3DContext;

// D3DFVF_TLVERTEX.
struct ScreenVertex {
    float x;
    float y;
    float z = 0;
    float rhw = 1;
    D3DCOLOR diffuse = 0xFFFFFFFF;
    D3DCOLOR specular = 0xFF000000;  // no fog
    float u = 0;
    float v = 0;
};

// A clockwise strip of two triangles that covers just the area's pixels, with the whole of a texture.
struct ScreenQuad {
    explicit ScreenQuad(const RECTL& area, D3DCOLOR color = 0xFFFFFFFF, float z = 0);

    operator sim::Vertices() const { return {D3DFVF_TLVERTEX, corners}; }

    std::array<ScreenVertex, 4> corners;
};

// A texture in video memory; of more than one level, a mipmap chain.
sim::SurfaceRequest TextureRequest(const DDPIXELFORMAT& format, SIZEL size, int levels = 1);

enum class Pipeline { Software, VertexEngine };

struct D3DRigConfig {
    Pipeline pipeline = Pipeline::Software;
    DWORD level = kDirectX7Level;
    SIZEL size = {32, 32};
    int bitsPerPixel = 32;                     // of the screen, and so of the target
    std::optional<DDPIXELFORMAT> format = {};  // of the target, if not the screen's
    std::optional<DDPIXELFORMAT> depth = sim::format::kZ16;
    std::map<std::u16string, ULONG> options = {};  // registry values
    RigConfig rig = {};
};

class D3DRig : public Rig {
public:
    // Ends the test when there is no device.
    explicit D3DRig(const D3DRigConfig& config = {});

    // So that a held chip does not keep the device from going.
    ~D3DRig();

    sim::DirectDraw& DirectDraw() { return *directDraw_; }
    sim::Direct3D& Direct3D() { return *direct3d_; }
    sim::D3DDevice& Device() { return *device_; }
    sim::DdSurface& Target() { return **target_; }
    sim::DdSurface* Depth() { return depth_ ? &**depth_ : nullptr; }
    RECTL Bounds() { return Target().Bounds(); }

    // The driver's own record of the device.
    D3DContext& Context();

    // Takes effect at the next beginning or end of a scene.
    void UsePipeline(Pipeline pipeline);

    // A fresh device on the same surfaces, in a scene of its own.
    void RenewDevice();
    void DestroyDevice() { device_.reset(); }

    // Fails the test unless the driver takes the whole buffer.
    void Send(const sim::Commands& commands, const sim::Vertices& vertices = {});

    // The target, once the chip is done with it.
    sim::Bitmap Pixels() { return Target().Read(); }

private:
    DWORD level_;
    std::optional<sim::DirectDraw> directDraw_;
    std::optional<sim::Direct3D> direct3d_;
    std::optional<sim::SurfaceChain> target_;
    std::optional<sim::SurfaceChain> depth_;
    std::optional<sim::D3DDevice> device_;
};
