#include "d3d/anti_alias.h"

// TODO: anti-aliasing. The mode is always 0.

void SetupAntiAliasBuffer(PDEV&, const D3DContext*, const D3DSurfaceRecord*) {}

DWORD GetAntiAliasMode(const PDEV&) {
    return {};
}

DWORD RemapToAntiAliasBuffer(PDEV&, DWORD&, DWORD&, DWORD&) {
    return {};
}

void ResolveAntiAliasBuffer(D3DContext&) {}
