// A vertex before and after the software pipeline has processed it.
#pragma once

#include "d3d/capacity.h"
#include "d3d/matrix.h"

// SwTnLVertex::dwClipCode: the boundaries that the vertex lies beyond.
constexpr DWORD CLIP_XMIN = 0x1;
constexpr DWORD CLIP_YMIN = 0x2;
constexpr DWORD CLIP_NEAR = 0x4;
constexpr DWORD CLIP_XMAX = 0x10;
constexpr DWORD CLIP_YMAX = 0x20;
constexpr DWORD CLIP_FAR = 0x40;
constexpr DWORD CLIP_PLANE0 = 0x100;      // shifted left by the user plane's number
constexpr DWORD VERTEX_PENDING = 0x8000;  // the batch uses the vertex, and it is not yet processed

// The colours of a vertex that has none: white, and black without fog.
constexpr D3DCOLOR kDefaultDiffuse = 0xFFFFFFFF;
constexpr D3DCOLOR kDefaultSpecular = 0xFF000000;

struct SwTnLVertex {
    float sx;
    float sy;
    float sz;  // from 0 to kDepthScale
    float rhw;
    Vector4 vClip;  // its depth runs from -w to w

    // The floats mean something only while it is being clipped. Specular's alpha is the fog factor.
    Vector4 afDiffuse;
    Vector4 afSpecular;
    D3DCOLOR dwDiffuse;
    D3DCOLOR dwSpecular;

    Vector4 afTex[kTextureStages];  // r of the first set is the size of a point
    DWORD dwClipCode;
    DWORD dwEdgeBits;
};
ASSERT_SIZE(SwTnLVertex, 128);

// A vertex of the application's, which need not be aligned. Offsets are in dwords, as FvfLayout has them.
struct InputVertex {
    static constexpr ULONG kFirstBeta = sizeof(D3DVECTOR) / sizeof(DWORD);

    template <typename T>
    T At(ULONG iDword) const {
        T value;
        __builtin_memcpy(&value, pj + iDword * sizeof(DWORD), sizeof(value));
        return value;
    }

    D3DVECTOR Position() const { return At<D3DVECTOR>(0); }

    const BYTE* pj;
};
