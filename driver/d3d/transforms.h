// The matrices, viewport, depth ranges, clip planes and material as the application set them.
#pragma once

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "platform/d3d_commands.h"

struct D3DContext;

constexpr ULONG kMatrixSlots = 1024;

// The slots of the derived matrices. Clip space has x and y from 0 to w: the bias takes them there.
namespace matrix_slot {
constexpr ULONG kModelToScreen = 26;
constexpr ULONG kViewNormal = 36;
constexpr ULONG kViewport = 38;
constexpr ULONG kBias = 39;
constexpr ULONG kInverseViewport = 40;
constexpr ULONG kEyeToClip = 42;
constexpr ULONG kEyeToScreen = 43;
constexpr ULONG kModelToClip = 44;
constexpr ULONG kPlaneToClip = 45;
constexpr ULONG kModelToEye = 512;  // this and the next, for each world matrix
constexpr ULONG kModelNormal = 768;
}  // namespace matrix_slot

struct TransformState {
    D3DHAL_DP2VIEWPORTINFO viewport;
    float fMinZ;
    float fMaxZ;
    float fWNear;
    float fWFar;
    D3DMATERIAL7 material;
    Vector4 afClipPlane[kUserClipPlanes];  // in world space

    // By transform type. Numbers that name no transform hold the products that are derived from them.
    D3DMATRIX aMatrixSlots[kMatrixSlots];
};

void InitTransforms(TransformState& transforms);

// False, and nothing is stored, for a type that names no transform.
bool SetTransformSlot(D3DContext& ctx, DWORD dwType, const D3DMATRIX& matrix);
void SetMaterial(D3DContext& ctx, const D3DMATERIAL7& material);

// These keep the software pipeline's copies too.
void SetViewportInfo(D3DContext& ctx, const D3DHAL_DP2VIEWPORTINFO& record);
void SetWInfo(D3DContext& ctx, const D3DHAL_DP2WINFO& range);
void SetZRange(D3DContext& ctx, const D3DHAL_DP2ZRANGE& range);
void SetClipPlane(D3DContext& ctx, const D3DHAL_DP2SETCLIPPLANE& plane);  // ignores a bad index

// The clip images, from the viewport and the target.
void MapViewportClip(D3DContext& ctx);
