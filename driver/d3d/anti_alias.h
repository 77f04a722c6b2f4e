// Full-scene anti-aliasing: drawing aimed at the flip chain goes into one larger buffer, which is filtered
// down at the end of each scene.
#pragma once

#include "platform/types.h"

struct D3DContext;
struct D3DSurfaceRecord;
struct PDEV;

// The scale bits of the mode, which is 0 without anti-aliasing.
namespace aa_mode {
constexpr DWORD kTwoByTwo = 0x10000;
constexpr DWORD kTwoByOne = 0x20000;
constexpr DWORD kOneAndAHalf = 0x40000;
}  // namespace aa_mode

struct ContextAntiAlias {
    DWORD dwAntiAliasValue;   // the render state, as of its last change outside a scene
    DWORD dwAntiAliasResult;  // the device's mode at that time
    float afAAScale[2];
};

// Takes note of the context's request or of a new surface; with neither, tears everything down.
void SetupAntiAliasBuffer(PDEV& pdev, const D3DContext* pContext, const D3DSurfaceRecord* pRecord);

DWORD GetAntiAliasMode(const PDEV& pdev);

// Redirects the chip addresses and the pitch, and returns the mode; or changes nothing and returns 0.
DWORD RemapToAntiAliasBuffer(PDEV& pdev, DWORD& dwTarget, DWORD& dwDepth, DWORD& dwPitch);

void ResolveAntiAliasBuffer(D3DContext& ctx);
