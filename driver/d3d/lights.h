// The lights as the vertex engine needs them. The software pipeline keeps its own.
#pragma once

#include "d3d/matrix.h"
#include "vertex_engine/state_key.h"

struct D3DContext;

constexpr ULONG kActiveLightListSize = 32;

// TODO: the colours and the eye-space values that are derived from the light.
struct D3DLightRecord {
    bool bEnabled;
    bool bHasData;
    D3DLIGHT7 Light;
    LightKey key;
};

struct LightState {
    D3DLightRecord* pLights;
    DWORD dwLightCapacity;
    DWORD dwActiveLights;
    DWORD adwActiveLight[kActiveLightListSize];
};

// Does nothing for a context that has none.
void FreeLights(D3DContext& ctx);

bool CreateLight(D3DContext& ctx, DWORD dwIndex);

// The light is there only with D3DHAL_SETLIGHT_DATA.
bool SetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight);
