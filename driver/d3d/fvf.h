// The layout of a vertex in a flexible vertex format, for everyone who reads one.
#pragma once

#include "d3d/capacity.h"
#include "platform/d3d_types.h"

// Offsets and sizes are in dwords. An element that is absent has the offset at which it would stand.
struct FvfLayout {
    bool bTransformed;
    bool bNormal;
    bool bPointSize;
    bool bDiffuse;
    bool bSpecular;
    ULONG cBetas;  // the blend weights after x, y and z; the last may hold matrix indices instead
    ULONG iNormal;
    ULONG iPointSize;
    ULONG iDiffuse;
    ULONG iSpecular;
    ULONG cTexSets;
    ULONG aiTexSet[kTexCoordSets];
    ULONG acTexComponents[kTexCoordSets];  // 0 for a set that is absent
    ULONG cDwords;
};

constexpr ULONG FvfTexSetCount(DWORD dwFVF) {
    return (dwFVF & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

// Nothing can be drawn without a position, or with more sets than the format has size fields for.
constexpr bool IsDrawableFvf(DWORD dwFVF) {
    return (dwFVF & D3DFVF_POSITION_MASK) != 0 && FvfTexSetCount(dwFVF) <= kTexCoordSets;
}

// Takes any code: one without a position is read as D3DFVF_XYZ, and sets after the eighth are left out.
FvfLayout DecodeFvf(DWORD dwFVF);

// In bytes.
inline ULONG FvfVertexSize(DWORD dwFVF) {
    return DecodeFvf(dwFVF).cDwords * sizeof(DWORD);
}
