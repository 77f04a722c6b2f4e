// The fixture of the draws of DirectX 8: a device of that level, and a band of quads across its target in
// untransformed vertices that the default identity transforms put on the screen, a colour for each column.
//
//     StreamRig rig{Pipeline::VertexEngine};
//     const sim::Picture expected = rig.DirectX7(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 8), {kBandFormat,
//     band});
#pragma once

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "tests/support/d3d_rig.h"

struct BandVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};
constexpr DWORD kBandFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A strip: top and bottom vertex by turns. It faces the viewer with D3DCULL_CW.
inline std::vector<BandVertex> Band(DWORD columns) {
    std::vector<BandVertex> band;
    for (DWORD column = 0; column < columns; ++column) {
        const float x = -0.8f + 1.6f * column / (columns - 1);
        const auto shade = static_cast<BYTE>(0x30 + 0xC0 * column / (columns - 1));
        band.push_back({x, 0.6f, 0.5f, 0xFF000000u | shade << 16 | 0x40u << 8});
        band.push_back({x, -0.6f, 0.5f, 0xFF000000u | 0x40u << 16 | shade});
    }
    return band;
}

// A disc: the centre, then the rim counter-clockwise on the target, closed.
inline std::vector<BandVertex> Disc(DWORD rim) {
    std::vector<BandVertex> disc = {{0, 0, 0.5f, 0xFFFFFFFF}};
    for (DWORD i = 0; i <= rim; ++i) {
        const float angle = 2 * std::numbers::pi_v<float> * (i % rim) / rim;
        const auto shade = static_cast<BYTE>(0xFF * i / rim);
        disc.push_back({0.8f * std::cos(angle), 0.8f * std::sin(angle), 0.5f, 0xFF000000u | shade << 8});
    }
    return disc;
}

// The strip's triangles as a list, each in the order in which the strip draws it, from vertex `first` on.
template <typename Index>
std::vector<Index> ListOfStrip(DWORD triangles, DWORD first = 0) {
    std::vector<Index> list;
    for (DWORD t = 0; t < triangles; ++t) {
        const DWORD odd = t % 2;
        for (const DWORD corner : {t, t + 1 + odd, t + 2 - odd})
            list.push_back(static_cast<Index>(first + corner));
    }
    return list;
}

// A DirectX 8 runtime draws from its streams only, so the references of the commands of DirectX 7 come from
// a device of that level beside it, on the same target.
class StreamRig : public D3DRig {
public:
    explicit StreamRig(Pipeline pipeline);

    // Both devices start unlit and cull clockwise triangles. This clears the target.
    sim::Commands Begin();

    sim::Picture Picture() { return Pixels().ToPicture(); }

    // What the commands draw after Begin(), on either device.
    sim::Picture DirectX7(const sim::Commands& draw, const sim::Vertices& vertices);
    sim::Picture DirectX8(const sim::Commands& draw, const sim::Vertices& vertices = {});

private:
    std::optional<sim::D3DDevice> directX7_;
};
