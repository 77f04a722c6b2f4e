#include "d3d/two_pass.h"

// TODO: the two passes and their buffer.

void MultiPassPhase(D3DContext&, MultiPassSaveArea&, PassPhase) {}

void RecordFlipChain(PDEV&, SIZEL, LONG, ULONG, bool) {}

void AddFlipChainSurface(PDEV&, const DD_SURFACE_LOCAL&) {}

void ForgetFlipChainSurface(PDEV&, const DD_SURFACE_LOCAL&) {}

bool SelectMultiPassBuffer(PDEV&) {
    return false;
}

void FreeMultiPassBuffer(PDEV&) {}
