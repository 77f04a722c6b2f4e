// The render states: their mirror, the one routine by which they enter a context, and the mappers that
// work register images out of the mirror.
#pragma once

#include <span>

#include "d3d/bits.h"
#include "d3d/capacity.h"
#include "platform/d3d.h"

struct D3DContext;

constexpr ULONG kMirroredRenderStates = D3DRS_TWEENFACTOR + 1;

struct RenderStates {
    // Exactly as they were sent: any of them may hold any value.
    DWORD afRenderState[kMirroredRenderStates];
    DWORD adwOverrideMask[D3DSTATE_OVERRIDE_BIAS / 32];

    DWORD afWrap[kTexCoordSets];  // D3DWRAP_ bits
    DWORD afCullSign[2];          // for the host's test of a triangle's signed area

    DWORD operator[](DWORD dwState) const { return afRenderState[dwState]; }
    DWORD WrapOf(ULONG iSet) const {
        return iSet < kTexCoordSets ? afWrap[iSet] & (D3DWRAP_U | D3DWRAP_V) : 0;
    }
    float AsFloat(DWORD dwState) const { return FloatFromBits(afRenderState[dwState]); }
};

void SetRenderStates(D3DContext& ctx, std::span<const D3DHAL_DP2RENDERSTATE> states);

inline void SetRenderState(D3DContext& ctx, DWORD dwState, DWORD dwValue) {
    const D3DHAL_DP2RENDERSTATE state{dwState, dwValue};
    SetRenderStates(ctx, {&state, 1});
}

void ApplyDefaultRenderStates(D3DContext& ctx);

// Hands a state from before there were texture stages on to stage 0. Any other state is ignored.
void SetLegacyTextureState(D3DContext& ctx, DWORD dwState, DWORD dwValue);

void MapAlphaFunc(D3DContext& ctx);
void MapAlphaRef(D3DContext& ctx);
void MapSrcBlend(D3DContext& ctx);
void MapDestBlend(D3DContext& ctx);
void MapBlendFactors(D3DContext& ctx);  // both, or none while blending is off
void MapStencilFunc(D3DContext& ctx);
void MapStencilFail(D3DContext& ctx);
void MapStencilZFail(D3DContext& ctx);
void MapStencilPass(D3DContext& ctx);
void MapStencilRef(D3DContext& ctx);
void MapFog(D3DContext& ctx);
void MapStageColorKey(D3DContext& ctx, ULONG iStage);
void MapDrawControl(D3DContext& ctx);
void MapZBufferFormat(D3DContext& ctx);
void MapPlaneMask(D3DContext& ctx);
void MapSpecularMode(D3DContext& ctx);
void MapTexFilter(D3DContext& ctx, ULONG iStage);
void MapStageAlphaTest(D3DContext& ctx, ULONG iStage);
void MapDitherUnits(D3DContext& ctx);
void MapTexWrap(D3DContext& ctx);
void MapTexProjection(D3DContext& ctx);
