/*
 * Keeps the software pipeline's copy of the Direct3D state and marks changes in dirty masks, from
 * which validation learns what to derive again. Light records lie in an array that grows with the
 * indices created, while a small table of slots names the lights that are enabled; the light masks
 * have a bit for each slot, not for each light. Before SwTnLCreateState and after
 * SwTnLDestroyState the capacity is 0, so setting a light does nothing.
 */
#include "host_vertex/sw_state.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "d3d/context.h"
#include "d3d/system_memory.h"
#include "host_vertex/vectors.h"

namespace {

constexpr DWORD kAllDirty = 0xFFFFFFFF;
constexpr PrimitiveMode kNoPrimitiveYet = static_cast<PrimitiveMode>(~0u);
constexpr DWORD kFreeSlot = 0xFFFFFFFF;
constexpr DWORD kFirstLightCapacity = 64;
constexpr DWORD kHighestLightIndex = 1000;

// What rounding makes of the 1 that copies z into w.
constexpr DWORD kJustBelowOneBits = 0x3F7FFFFF;

// kMaxDrawnLights when no slot holds it.
ULONG FindSlot(const SwTnLState& state, DWORD dwContent) {
    // A failed search stops at the end of the array, so the difference is then the number of
    // slots.
    return std::ranges::find(state.adwActiveLight, dwContent) - state.adwActiveLight;
}

// Ignores kMaxDrawnLights, so callers may pass on the result of FindSlot unchecked.
void FillSlot(SwTnLState& state, ULONG iSlot, DWORD dwContent) {
    if (iSlot == kMaxDrawnLights) return;
    state.adwActiveLight[iSlot] = dwContent;
    SetFlags(state.dwLightEnable, SlotBit(iSlot), dwContent != kFreeSlot);
    state.dwLightDirty |= SlotBit(iSlot);
}

// kBlendMatrices or more for a type that is no world matrix.
ULONG WorldMatrixIndex(DWORD dwType) {
    if (dwType == D3DTRANSFORMSTATE_WORLD) return 0;
    if (dwType >= D3DTRANSFORMSTATE_WORLD1 && dwType <= D3DTRANSFORMSTATE_WORLD3) {
        return 1 + dwType - D3DTRANSFORMSTATE_WORLD1;
    }
    // The subtraction is unsigned, so lower types wrap to huge numbers: the projection, 3, less
    // 256 gives 0xFFFFFF03, which no caller takes for a world matrix.
    return dwType - D3DTS_WORLDMATRIX(0);
}

}  // namespace

bool SwTnLCreateState(D3DContext& ctx) {
    SwTnLState& state = ctx.sw.state;
    state.dwPrimKind = kNoPrimitiveYet;
    state.dwBlendKind = BlendKind::Plain;
    // A slot of zero would name light 0.
    std::ranges::fill(state.adwActiveLight, kFreeSlot);
    state.pLights = D3DAllocArray<D3DLIGHT7>(kFirstLightCapacity);
    if (!state.pLights) return false;

    state.dwLightCapacity = kFirstLightCapacity;
    state.dwDirty = state.dwLightingDirty = state.dwLightDirty = kAllDirty;
    state.dwTransformDirty = state.dwWorldDirty = kAllDirty;
    state.fMaxZ = 1;
    state.fPointSize = 1;
    state.fPointSizeMin = 0;
    state.fPointSizeMax = kMaxPointSize;
    std::ranges::for_each(state.amatTransform, MatrixIdentity);
    std::ranges::for_each(state.amatWorld, MatrixIdentity);
    state.bCreated = true;
    return true;
}

void SwTnLDestroyState(D3DContext& ctx) {
    SwTnLState& state = ctx.sw.state;
    D3DFreeMem(std::exchange(state.pLights, nullptr));
    state.dwLightCapacity = 0;
    state.bCreated = false;
}

void SwTnLCreateLight(D3DContext& ctx, DWORD dwIndex) {
    SwTnLState& state = ctx.sw.state;
    if (!state.bCreated || dwIndex > kHighestLightIndex || dwIndex < state.dwLightCapacity) return;

    // Index 64 gives 128 records, and index 1000 gives 1024. If the allocation fails, the old
    // array stays in force.
    const DWORD dwCapacity = std::bit_ceil(dwIndex + 1);
    D3DLIGHT7* const pLights = D3DAllocArray<D3DLIGHT7>(dwCapacity);
    if (!pLights) return;
    std::copy_n(state.pLights, state.dwLightCapacity, pLights);
    D3DFreeMem(std::exchange(state.pLights, pLights));
    state.dwLightCapacity = dwCapacity;
}

void SwTnLSetLight(D3DContext& ctx, DWORD dwIndex, DWORD dwDataType, const D3DLIGHT7* pLight) {
    SwTnLState& state = ctx.sw.state;
    if (dwIndex >= state.dwLightCapacity) return;

    const ULONG iSlot = FindSlot(state, dwIndex);
    switch (dwDataType) {
        case D3DHAL_SETLIGHT_ENABLE:
            // A light that has a slot keeps it, so none is listed twice. With every slot taken,
            // the search for a free one fails and FillSlot ignores the request.
            if (iSlot == kMaxDrawnLights) FillSlot(state, FindSlot(state, kFreeSlot), dwIndex);
            break;
        case D3DHAL_SETLIGHT_DISABLE: FillSlot(state, iSlot, kFreeSlot); break;
        case D3DHAL_SETLIGHT_DATA:
            // An inactive light is stored too, without a mark; enabling it later marks its slot.
            state.pLights[dwIndex] = *pLight;
            if (iSlot != kMaxDrawnLights) state.dwLightDirty |= SlotBit(iSlot);
            break;
    }
}

void SwTnLSetMaterial(D3DContext& ctx, const D3DMATERIAL7& material) {
    ctx.sw.state.Material = material;
    ctx.sw.state.dwLightingDirty |= sw_lighting::kMaterial;
}

void SwTnLSetTransform(D3DContext& ctx, DWORD dwType, const D3DMATRIX& matrix) {
    SwTnLState& state = ctx.sw.state;
    if (const ULONG iWorld = WorldMatrixIndex(dwType); iWorld < kBlendMatrices) {
        state.amatWorld[iWorld] = matrix;
        state.dwWorldDirty |= WorldBit(iWorld);
    } else if (dwType < std::size(state.amatTransform)) {
        state.amatTransform[dwType] = matrix;
        state.dwTransformDirty |= TransformBit(dwType);
        float& fZToW = state.amatTransform[dwType].m[kZ][kW];
        // With exactly 1 here, a usual perspective matrix makes w equal to the eye-space z.
        if (dwType == D3DTRANSFORMSTATE_PROJECTION && FloatBitsOf(fZToW) == kJustBelowOneBits) fZToW = 1;
    }
}
