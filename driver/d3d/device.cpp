#include "d3d/device.h"

// TODO: Direct3D. It is not offered yet, so there are no routines to choose, no buffers and no contexts.

void InitTextureUploadTable(const PDEV&) {}

void SelectSurfaceCopyRoutine(const PDEV&) {}

bool CreateD3DBufferPool(PDEV&) {
    return true;
}

void DestroyD3DBufferPool(PDEV&) {}

void D3DResetPdev(PDEV&, PDEV&) {}
