// The lights as the vertex engine needs them. The software pipeline keeps its own.
#pragma once

#include <algorithm>
#include <span>

#include "d3d/capacity.h"
#include "d3d/matrix.h"
#include "vertex_engine/state_key.h"

struct D3DContext;

constexpr ULONG kMaxActiveLights = 31;
constexpr ULONG kMaxPackedLightVectors = 8;

struct D3DLightRecord {
    bool bEnabled;
    D3DLIGHT7 Light;
    LightKey key;  // without a type until the light has data

    Vector4 afViewPos;
    Vector4 afViewDir;  // towards the light

    // An attenuation of a single term is already divided out of the colours.
    Vector4 afAmbient;
    Vector4 afDiffuse;
    Vector4 afSpecular;

    Vector4 afRange;  // 0, 0, 0, its square
    Vector4 afAtten;  // 0, then the three terms
    Vector4 afSpot;   // 0, falloff, and the scale and offset that turn a cosine into the spot's factor
};

struct LightState {
    D3DLightRecord* pLights;
    DWORD dwLightCapacity;
    DWORD dwActiveLights;
    DWORD adwActiveLight[kMaxActiveLights];

    std::span<const DWORD> Drawn() const {
        return {adwActiveLight, std::min(dwActiveLights, kMaxDrawnLights)};
    }
};

bool InitLights(D3DContext& ctx);

// Does nothing for a context that has none.
void FreeLights(D3DContext& ctx);

bool CreateLight(D3DContext& ctx, DWORD dwIndex);

// The light is there only with D3DHAL_SETLIGHT_DATA.
bool SetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight);

// By falling key, so that the same lights need the same program in whatever order they were enabled.
void SortActiveLights(D3DContext& ctx);

void PlaceLightInEyeSpace(const D3DContext& ctx, D3DLightRecord& light);

// Stores the light's constants in the order in which a program streams them, and returns their end.
Vector4* PackLight(const D3DLightRecord& light, Vector4* pOut, bool bSpecular);
