#include "d3d/lights.h"

// TODO: the lights.

void FreeLights(D3DContext&) {}

bool CreateLight(D3DContext&, DWORD) {
    return {};
}

bool SetLight(D3DContext&, DWORD, DWORD, const D3DLIGHT7*) {
    return {};
}
