/*
 * Keeps a growable table of lights and a short list of the enabled ones, and turns them into
 * constants for the vertex engine. SetLight makes room for an index, then edits the list or the
 * record. New data yields a key and constants, and the light is then placed in eye space by the
 * current matrices. Changes are noted as dirty bits in ctx.ve; SortActiveLights orders the list by
 * key, and PackLight writes out one light. Growing the table moves the records, so a pointer into
 * it must not be held across CreateLight.
 */
#include "d3d/lights.h"

#include "d3d/context.h"
#include "d3d/system_memory.h"
#include "platform/x87.h"

namespace {

constexpr ULONG kInitialLights = 256;
constexpr ULONG kMaxLights = 0x10000;
constexpr float kUnlimitedRange = 1.8446743e19f;  // the root of the largest float

// Stands in for a divisor of 0.
float ReciprocalOf(x87::Extended divisor) {
    constexpr float kReciprocalOfNothing = 1e6f;
    return divisor == 0 ? kReciprocalOfNothing : static_cast<float>(1 / divisor);
}

bool GrowLights(LightState& lights, ULONG cLights) {
    D3DLightRecord* const pGrown = D3DAllocArray<D3DLightRecord>(cLights);
    // The old table is still untouched here, so a failed allocation loses no light.
    if (!pGrown) return false;
    std::copy_n(lights.pLights, lights.dwLightCapacity, pGrown);
    D3DFreeMem(lights.pLights);
    lights.pLights = pGrown;
    lights.dwLightCapacity = cLights;
    return true;
}

bool EnableLight(D3DContext& ctx, DWORD dwIndex) {
    LightState& lights = ctx.lights;
    // A light that is already on must not enter the list twice; this also lets the call succeed
    // when the list is full.
    if (lights.pLights[dwIndex].bEnabled) return true;
    if (lights.dwActiveLights == kMaxActiveLights) return false;

    lights.adwActiveLight[lights.dwActiveLights++] = dwIndex;
    lights.pLights[dwIndex].bEnabled = true;
    ctx.ve.dwDeriveDirty |= derive::kLightOrder;
    return true;
}

void DisableLight(D3DContext& ctx, DWORD dwIndex) {
    LightState& lights = ctx.lights;
    if (!lights.pLights[dwIndex].bEnabled) return;

    DWORD* const pdwFirst = lights.adwActiveLight;
    // std::remove keeps the others in order, so a sorted list stays sorted and only the constants
    // need deriving, not the order.
    lights.dwActiveLights = std::remove(pdwFirst, pdwFirst + lights.dwActiveLights, dwIndex) - pdwFirst;
    lights.pLights[dwIndex].bEnabled = false;
    ctx.ve.dwDeriveDirty |= derive::kLights;
}

// Terms of 0, 0.5, 0 are Linear, but 1, 0.5, 0 are General, because two terms cannot be divided
// out beforehand. Without the second and third term the result is Constant, whatever the first is.
Attenuation AttenuationOf(const D3DLIGHT7& light) {
    const bool bLinear = light.dvAttenuation1 != 0;
    const bool bQuadratic = light.dvAttenuation2 != 0;
    if (!bLinear && !bQuadratic) return Attenuation::Constant;
    if (light.dvAttenuation0 != 0 || (bLinear && bQuadratic)) return Attenuation::General;
    return bLinear ? Attenuation::Linear : Attenuation::Quadratic;
}

LightKey KeyOf(const D3DLIGHT7& light) {
    LightKey key{};
    if (light.dltType == D3DLIGHT_DIRECTIONAL) key.type = LightType::Directional;
    // A directional light leaves with its type alone, so range, attenuation and falloff cannot
    // split equal programs into different keys.
    if (light.dltType != D3DLIGHT_POINT && light.dltType != D3DLIGHT_SPOT) return key;

    key.type = light.dltType == D3DLIGHT_SPOT ? LightType::Spot : LightType::Point;
    key.attenuation = AttenuationOf(light);
    key.bUnlimitedRange = light.dvRange >= kUnlimitedRange;
    if (key.type == LightType::Spot && light.dvFalloff != 0) {
        key.falloff = light.dvFalloff == 1 ? Falloff::One : Falloff::Other;
    }
    return key;
}

// A single term leaves the program only the distance to divide by.
float ColorScale(const D3DLIGHT7& light, Attenuation attenuation) {
    if (attenuation == Attenuation::General) return 1;
    // Outside General at most one term is not 0, so the sum is that term. A linear term of 0.5
    // doubles the colours.
    return ReciprocalOf(light.dvAttenuation0 + light.dvAttenuation1 + light.dvAttenuation2);
}

Vector4 Scaled(const D3DCOLORVALUE& color, float fScale) {
    return {color.r * fScale, color.g * fScale, color.b * fScale, color.a * fScale};
}

Vector4 SpotCone(const D3DLIGHT7& light) {
    const x87::Extended outer = x87::Cos(light.dvPhi / 2);
    const float fScale = ReciprocalOf(x87::Cos(light.dvTheta / 2) - outer);
    return {0, light.dvFalloff, fScale, static_cast<float>(-outer * fScale)};
}

void DeriveLightConstants(D3DLightRecord& record) {
    const D3DLIGHT7& light = record.Light;
    const float fScale = ColorScale(light, record.key.attenuation);
    record.afAmbient = Scaled(light.dcvAmbient, fScale);
    record.afDiffuse = Scaled(light.dcvDiffuse, fScale);
    record.afSpecular = Scaled(light.dcvSpecular, fScale);
    record.afRange = {0, 0, 0, light.dvRange * light.dvRange};
    record.afAtten = {0, light.dvAttenuation0, light.dvAttenuation1, light.dvAttenuation2};
    if (record.key.type == LightType::Spot) record.afSpot = SpotCone(light);
}

bool SetLightData(D3DContext& ctx, D3DLightRecord& record, const D3DLIGHT7& light) {
    const LightKey key = KeyOf(light);
    if (key.type == LightType::None) return false;
    if (HaveSameBits(record.Light, light)) return true;

    // The list is sorted by key, so a new key on an enabled light calls for a new order; with the
    // same key, new constants are enough. A disabled light marks nothing.
    if (record.bEnabled && key != record.key) ctx.ve.dwDeriveDirty |= derive::kLightOrder;
    if (record.bEnabled && key == record.key) ctx.ve.dwVeDirty |= upload::kLights;
    record.Light = light;
    // The key goes in first, since both calls below read it from the record.
    record.key = key;
    DeriveLightConstants(record);
    PlaceLightInEyeSpace(ctx, record);
    return true;
}

}  // namespace

bool InitLights(D3DContext& ctx) {
    constexpr DWORD kNoLight = 0xFFFFFFFF;
    std::ranges::fill(ctx.lights.adwActiveLight, kNoLight);
    return GrowLights(ctx.lights, kInitialLights);
}

void FreeLights(D3DContext& ctx) {
    D3DFreeMem(ctx.lights.pLights);
    ctx.lights = {};
}

bool CreateLight(D3DContext& ctx, DWORD dwIndex) {
    const ULONG cLights = ctx.lights.dwLightCapacity;
    if (dwIndex < cLights) return true;
    // At least doubles the table, or reaches just past the index: from 256 lights, index 256 gives
    // 513 and index 5000 gives 5001. The cap still covers the index, which is below kMaxLights.
    return dwIndex < kMaxLights &&
           GrowLights(ctx.lights, std::min<ULONG>(std::max<ULONG>(2 * cLights, dwIndex) + 1, kMaxLights));
}

bool SetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight) {
    // Done for enabling and disabling too, because both index the table without a check of their
    // own.
    if (!CreateLight(ctx, dwIndex)) return false;
    switch (dwDataType) {
        case D3DHAL_SETLIGHT_ENABLE: return EnableLight(ctx, dwIndex);
        case D3DHAL_SETLIGHT_DISABLE: DisableLight(ctx, dwIndex); return true;
        case D3DHAL_SETLIGHT_DATA: return SetLightData(ctx, ctx.lights.pLights[dwIndex], *pLight);
        default: return false;
    }
}

void SortActiveLights(D3DContext& ctx) {
    LightState& lights = ctx.lights;
    const auto rank = [&](DWORD dwIndex) { return std::bit_cast<BYTE>(lights.pLights[dwIndex].key); };
    DWORD* const pdwFirst = lights.adwActiveLight;
    // An insertion sort: the part before pdw is in order, and the rotation moves the light behind
    // those of equal or higher rank. Ranks 3, 5, 4 become 5, 3, 4 and then 5, 4, 3. The bit_cast
    // needs LightKey to stay one byte in size.
    for (DWORD* pdw = pdwFirst; pdw != pdwFirst + lights.dwActiveLights; ++pdw) {
        std::rotate(std::ranges::upper_bound(pdwFirst, pdw, rank(*pdw), std::greater{}, rank), pdw, pdw + 1);
    }
    ctx.ve.dwDeriveDirty |= derive::kLights;
}

void PlaceLightInEyeSpace(const D3DContext& ctx, D3DLightRecord& light) {
    const D3DMATRIX* const pSlots = ctx.transforms.aMatrixSlots;
    const LightType type = light.key.type;
    if (type == LightType::Directional || type == LightType::Spot) {
        Vector4 direction = SwTnLTransformVec3(light.Light.dvDirection, pSlots[matrix_slot::kViewNormal]);
        Normalize3(direction);
        // Turned round to point towards the light, and the fourth component that Normalize3 scaled
        // is replaced by 0.
        light.afViewDir = {-direction[0], -direction[1], -direction[2], 0};
    }
    if (type == LightType::Point || type == LightType::Spot) {
        light.afViewPos = TransformPoint(light.Light.dvPosition, pSlots[D3DTRANSFORMSTATE_VIEW]);
        light.afViewPos.back() = 1;
    }
}

// A spot with specular, a limited range and general attenuation stores the most, 8 vectors, which
// is kMaxPackedLightVectors. A directional light stores 3 or 4, a light without a type none.
Vector4* PackLight(const D3DLightRecord& light, Vector4* pOut, bool bSpecular) {
    const LightKey key = light.key;
    if (key.type == LightType::None) return pOut;

    *pOut++ = key.type == LightType::Directional ? light.afViewDir : light.afViewPos;
    *pOut++ = light.afAmbient;
    *pOut++ = light.afDiffuse;
    if (bSpecular) *pOut++ = light.afSpecular;
    if (key.type == LightType::Directional) return pOut;

    if (!key.bUnlimitedRange) *pOut++ = light.afRange;
    if (key.type == LightType::Spot) {
        *pOut++ = light.afSpot;
        *pOut++ = light.afViewDir;
    }
    if (key.attenuation == Attenuation::General) *pOut++ = light.afAtten;
    return pOut;
}
