#include "d3d/transforms.h"

#include <algorithm>

#include "chip/hw_vertex.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"

namespace {

constexpr ULONG kWorldMatrices = 256;

// The first four world matrices go by two names.
DWORD WorldMatrixName(DWORD dwType) {
    if (dwType == D3DTRANSFORMSTATE_WORLD) return D3DTS_WORLDMATRIX(0);
    if (dwType < D3DTRANSFORMSTATE_WORLD1 || dwType > D3DTRANSFORMSTATE_WORLD3) return dwType;
    return D3DTS_WORLDMATRIX(1 + dwType - D3DTRANSFORMSTATE_WORLD1);
}

bool IsTextureTransform(DWORD dwType) {
    return dwType >= D3DTRANSFORMSTATE_TEXTURE0 && dwType <= D3DTRANSFORMSTATE_TEXTURE7;
}

bool IsTransform(DWORD dwSlot) {
    return dwSlot == D3DTRANSFORMSTATE_VIEW || dwSlot == D3DTRANSFORMSTATE_PROJECTION ||
           IsTextureTransform(dwSlot) || dwSlot - D3DTS_WORLDMATRIX(0) < kWorldMatrices;
}

void MarkTransformChanged(VertexEngineState& ve, DWORD dwSlot) {
    const ULONG iWorld = dwSlot - D3DTS_WORLDMATRIX(0);
    if (iWorld < kBlendMatrices) ve.dwWorldDirty |= 1u << iWorld;
    if (iWorld == 0) ve.dwDeriveDirty |= derive::kWorld;
    if (dwSlot == D3DTRANSFORMSTATE_VIEW) ve.dwDeriveDirty |= derive::kView;
    if (dwSlot == D3DTRANSFORMSTATE_PROJECTION) ve.dwDeriveDirty |= derive::kProjection;
    if (IsTextureTransform(dwSlot)) {
        ve.dwDeriveDirty |= derive::kTextures;
        ve.dwVeDirty |= upload::kTextures;
    }
}

// The clip ranges follow the viewport, scaled while anti-aliasing is on.
bool ClipRangesMatch(const ClipArea& area, const D3DHAL_DP2VIEWPORTINFO& viewport) {
    const auto matches = [](const ClipInterval& interval, DWORD dwStart, DWORD dwLength) {
        return interval.fMin == static_cast<float>(dwStart) &&
               interval.fMax == static_cast<float>(dwStart + dwLength);
    };
    return matches(area.x, viewport.dwX, viewport.dwWidth) &&
           matches(area.y, viewport.dwY, viewport.dwHeight);
}

// The software pipeline keeps a copy of its own, whose depth scale follows it.
void SetSoftwareZRange(SwTnLState& state, const D3DHAL_DP2ZRANGE& range) {
    if (range.dvMinZ == state.fMinZ && range.dvMaxZ == state.fMaxZ) return;
    state.fMinZ = range.dvMinZ;
    state.fMaxZ = range.dvMaxZ;
    state.dwDirty |= sw_dirty::kViewport;
}

PowerClass PowerClassOf(float fPower) {
    if (fPower == 0) return PowerClass::Zero;
    return fPower == 1 ? PowerClass::One : PowerClass::Other;
}

}  // namespace

void InitTransforms(TransformState& transforms) {
    for (D3DMATRIX& matrix : transforms.aMatrixSlots) MatrixIdentity(matrix);
    auto& bias = transforms.aMatrixSlots[matrix_slot::kBias].m;
    bias[0][0] = bias[1][1] = bias[3][0] = bias[3][1] = 0.5f;
    transforms.fMaxZ = 1;
    transforms.fWNear = 1;
    transforms.fWFar = 1;
}

bool SetTransformSlot(D3DContext& ctx, DWORD dwType, const D3DMATRIX& matrix) {
    const DWORD dwSlot = WorldMatrixName(dwType);
    if (!IsTransform(dwSlot)) return false;

    D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    if (!HaveSameBits(pSlots[dwSlot], matrix)) MarkTransformChanged(ctx.ve, dwSlot);
    pSlots[dwSlot] = pSlots[dwType] = matrix;
    return true;
}

void SetMaterial(D3DContext& ctx, const D3DMATERIAL7& material) {
    ctx.transforms.material = material;
    MaterialBlock& block = ctx.ve.constants.material;
    block.afAmbient = VectorOf(material.ambient);
    block.afDiffuse = VectorOf(material.diffuse);
    block.afEmissive = VectorOf(material.emissive);
    block.afSpecular = VectorOf(material.specular);
    block.afPower = {0, 0, 0, material.power};
    ctx.ve.keyA.power = PowerClassOf(material.power);
    ctx.ve.dwVeDirty |= upload::kMaterial;
}

void SetViewportInfo(D3DContext& ctx, const D3DHAL_DP2VIEWPORTINFO& record) {
    // The record may lie anywhere in the command buffer; the comparison, an inline function that the tests
    // also compile, gets an aligned copy.
    const D3DHAL_DP2VIEWPORTINFO viewport = record;
    if (!ClipRangesMatch(ctx.ve.constants.viewportArea, viewport)) ctx.ve.dwDeriveDirty |= derive::kViewport;
    if (viewport == ctx.transforms.viewport) return;

    // The ranges may match a new viewport by chance, as when the old one is scaled by two.
    ctx.transforms.viewport = ctx.sw.state.viewport = viewport;
    ctx.ve.dwDeriveDirty |= derive::kViewport;
    ctx.sw.state.dwDirty |= sw_dirty::kViewport | sw_dirty::kTarget;
    MapViewportClip(ctx);
    EmitContextState(ctx);
}

void SetWInfo(D3DContext& ctx, const D3DHAL_DP2WINFO& range) {
    TransformState& transforms = ctx.transforms;
    if (range.dvWNear == transforms.fWNear && range.dvWFar == transforms.fWFar) return;
    transforms.fWNear = range.dvWNear;
    transforms.fWFar = range.dvWFar;
    ctx.ve.constants.depth.w.fMax = 1 / range.dvWNear;
    ctx.ve.dwDeriveDirty |= derive::kViewport;
    ctx.sw.state.dwDirty |= sw_dirty::kFog;  // the limits choose between fog by z and by w
}

void SetZRange(D3DContext& ctx, const D3DHAL_DP2ZRANGE& range) {
    SetSoftwareZRange(ctx.sw.state, range);
    TransformState& transforms = ctx.transforms;
    if (range.dvMinZ == transforms.fMinZ && range.dvMaxZ == transforms.fMaxZ) return;
    transforms.fMinZ = range.dvMinZ;
    transforms.fMaxZ = range.dvMaxZ;
    ctx.ve.constants.depth.z = {range.dvMinZ * kDepthScale, range.dvMaxZ * kDepthScale};
    ctx.ve.dwDeriveDirty |= derive::kViewport;
}

void SetClipPlane(D3DContext& ctx, const D3DHAL_DP2SETCLIPPLANE& plane) {
    const ULONG iPlane = plane.dwIndex;
    if (iPlane >= kUserClipPlanes) return;
    ctx.transforms.afClipPlane[iPlane] = ctx.sw.state.afClipPlane[iPlane] = std::to_array(plane.plane);
    ctx.ve.dwDeriveDirty |= derive::kClipPlanes;
    ctx.sw.state.dwClipPlaneDirty |= 1u << iPlane;
}

void MapViewportClip(D3DContext& ctx) {
    const D3DHAL_DP2VIEWPORTINFO& viewport = ctx.transforms.viewport;
    const RenderTarget& target = ctx.target;
    const auto column = [&](DWORD x) { return std::min(x, target.dwRTWidth - 1); };
    const auto rowStart = [&](DWORD y) { return std::min(y, target.dwRTRows - 1) * target.dwRTPitchTexels; };

    RegisterImages& hw = ctx.hw;
    hw.dwClipXImage = PackHalves(column(viewport.dwX + viewport.dwWidth - 1), column(viewport.dwX));
    hw.dwClipTopImage = rowStart(viewport.dwY);
    hw.dwClipBottomImage = rowStart(viewport.dwY + viewport.dwHeight - 1);
    hw.dwHwDirty |= HWDIRTY_TARGET;
}
