// The software pipeline's mirror of the Direct3D state. It is kept whether or not the pipeline is in use.
#pragma once

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "platform/d3d_commands.h"
#include "vertex_engine/state_key.h"

// SwTnLState::dwDirty.
namespace sw_dirty {
constexpr DWORD kVertexFormat = 0x1;
constexpr DWORD kShadeMode = 0x2;
constexpr DWORD kClipping = 0x4;
constexpr DWORD kViewport = 0x8;
constexpr DWORD kFog = 0x10;
constexpr DWORD kSpecular = 0x20;
constexpr DWORD kVertexBlend = 0x40;
constexpr DWORD kWrap = 0x80;
constexpr DWORD kAntiAlias = 0x100;
constexpr DWORD kPerspective = 0x200;
constexpr DWORD kTarget = 0x400;  // always with kViewport
constexpr DWORD kTextureTransform = 0x800;
constexpr DWORD kTexCoordIndex = 0x1000;
}  // namespace sw_dirty

// SwTnLState::dwLightingDirty.
namespace sw_lighting {
constexpr DWORD kEnable = 0x1;
constexpr DWORD kAmbient = 0x2;
constexpr DWORD kMaterial = 0x4;
constexpr DWORD kColorSources = 0x10;
constexpr DWORD kLocalViewer = 0x20;
constexpr DWORD kNormalize = 0x40;
}  // namespace sw_lighting

// Of dwTransformDirty, dwWorldDirty and the two masks of the lights. Transform type 0, which names no
// matrix, has the top bit.
constexpr DWORD TransformBit(DWORD dwType) {
    constexpr DWORD kBitMask = 31;
    return 1u << ((dwType - 1) & kBitMask);
}

constexpr DWORD WorldBit(ULONG iMatrix) {
    return 1u << iMatrix;
}

constexpr DWORD SlotBit(ULONG iSlot) {
    return 1u << iSlot;
}

enum class BlendKind : DWORD { Plain = 1, Indexed = 2 };

struct SwTnLState {
    bool bCreated;
    DWORD dwDirty;
    DWORD dwVertexFormat;
    PrimitiveMode dwPrimKind;

    D3DHAL_DP2VIEWPORTINFO viewport;
    float fMinZ;
    float fMaxZ;

    bool bPointSprite;
    bool bPointScale;
    float fPointSize;
    float fPointSizeMin;
    float fPointSizeMax;
    float fPointScaleA;
    float fPointScaleB;
    float fPointScaleC;

    BlendKind dwBlendKind;
    DWORD dwTransformDirty;
    D3DMATRIX amatTransform[D3DTRANSFORMSTATE_TEXTURE7 + 1];  // but for the world matrices
    DWORD dwWorldDirty;
    D3DMATRIX amatWorld[kBlendMatrices];

    DWORD dwLightingDirty;
    D3DCOLOR dwAmbient;
    D3DMATERIAL7 Material;
    DWORD dwLightDirty;  // this and the next have a bit for each active slot
    DWORD dwLightEnable;
    DWORD adwActiveLight[kMaxDrawnLights];
    D3DLIGHT7* pLights;
    DWORD dwLightCapacity;

    DWORD dwClipPlaneDirty;
    DWORD dwClipPlaneEnable;
    Vector4 afClipPlane[kUserClipPlanes];  // in world space

    const D3DMATRIX& View() const { return amatTransform[D3DTRANSFORMSTATE_VIEW]; }
};
