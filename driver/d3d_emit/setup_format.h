// Turns pre-transformed vertices into the setup engine's, for the routes that pass the vertex engine by.
#pragma once

#include <algorithm>

#include "chip/hw_vertex.h"
#include "d3d/fvf.h"
#include "d3d/vertex_state.h"
#include "d3d_emit/screen_vertex.h"

// Where in a vertex a texture unit's coordinates are. Those that it lacks are 0.
struct CoordinateSource {
    ULONG iFirst;
    ULONG cComponents;
};

// What one pass needs to know for that, gathered before its first vertex.
struct SetupFormat {
    FvfLayout layout;
    CoordinateSource aUnit[kTextureUnits];
    D3DCOLOR absentSpecular;
    float fPointSize;  // of a vertex that has none of its own
    float fMinPointSize;
    float fMaxPointSize;
};

// With no specular colour and no point size for vertices that lack them.
SetupFormat DescribeSetupFormat(const D3DContext& ctx, DrawPass pass);

// At least 1, even without a texture.
ULONG CountStagesInUse(const D3DContext& ctx);

// Only the vertex engine scales positions for anti-aliasing, and coordinates for a padded texture.
bool NeedsScaling(const D3DContext& ctx);

inline HwTextureSlot ReadTextureSlot(const ULONG* pulVertex, CoordinateSource source) {
    const auto component = [&](ULONG i) {
        return i < source.cComponents ? FloatFromBits(pulVertex[source.iFirst + i]) : 0.0f;
    };
    return {.s = component(0), .t = component(1), .r = 0, .q = 1};
}

inline float ReadPointSize(const SetupFormat& format, const ULONG* pulVertex) {
    if (!format.layout.bPointSize) return format.fPointSize;
    const float fSize = FloatFromBits(pulVertex[format.layout.iPointSize]);
    return std::max(std::min(fSize, format.fMaxPointSize), format.fMinPointSize);
}

inline HwVertex ToSetupVertex(const SetupFormat& format, const ULONG* pulVertex) {
    constexpr D3DCOLOR kAbsentDiffuse = 0xFFFFFFFF;
    const FvfLayout& layout = format.layout;
    HwVertex vertex{
        .x = FloatFromBits(pulVertex[kScreenX]),
        .y = FloatFromBits(pulVertex[kScreenY]),
        .z = FloatFromBits(pulVertex[kScreenZ]) * kDepthScale,
        .rhw = FloatFromBits(pulVertex[kScreenRhw]),
        .dwDiffuse = layout.bDiffuse ? pulVertex[layout.iDiffuse] : kAbsentDiffuse,
        .dwSpecular = layout.bSpecular ? pulVertex[layout.iSpecular] : format.absentSpecular,
        .aUnit = {ReadTextureSlot(pulVertex, format.aUnit[0]), ReadTextureSlot(pulVertex, format.aUnit[1])},
    };
    vertex.aUnit[0].r = ReadPointSize(format, pulVertex);
    return vertex;
}
