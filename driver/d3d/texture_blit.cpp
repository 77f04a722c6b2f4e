#include "d3d/texture_blit.h"

#include "d3d/device.h"

// TODO: texture blits.

HRESULT Dp2TexBlt(D3DContext&, const D3DHAL_DP2TEXBLT&) {
    return {};
}

void InitTextureUploadTable(const PDEV&) {}

void SelectSurfaceCopyRoutine(const PDEV&) {}
