// The finished screen vertex that the setup engine takes, without any header, under
// stream_tag::kSetupVertices.
#pragma once

#include "platform/types.h"

struct HwTextureSlot {
    float s;
    float t;
    float r;  // in the first unit's slot, the size of a point; otherwise not read
    float q;
};

struct HwVertex {
    float x;
    float y;
    float z;  // from 0 to kDepthScale
    float rhw;
    DWORD dwDiffuse;
    DWORD dwSpecular;  // with the fog factor in the top byte
    HwTextureSlot aUnit[2];
};
ASSERT_SIZE(HwVertex, 56);
ASSERT_OFFSET(HwVertex, rhw, 12);
ASSERT_OFFSET(HwVertex, dwDiffuse, 16);
ASSERT_OFFSET(HwVertex, dwSpecular, 20);
ASSERT_OFFSET(HwVertex, aUnit[0].r, 32);  // the size of a point
ASSERT_OFFSET(HwVertex, aUnit[1], 40);

constexpr ULONG kHwVertexDwords = sizeof(HwVertex) / sizeof(ULONG);
constexpr float kDepthScale = 65535.0f;
