#include "host_vertex/sw_pipeline.h"

#include "d3d/context.h"
#include "d3d/fvf.h"

// TODO: the software pipeline.

bool SwTnLCreateState(D3DContext&) {
    return true;
}

void SwTnLDestroyState(D3DContext&) {}

bool SwTnLInit(D3DContext&) {
    return true;
}

void SwTnLFree(D3DContext&) {}

void ReadForceSwTnL(D3DContext&) {}

bool SwTnLCreateLight(D3DContext&, DWORD) {
    return {};
}

bool SwTnLSetLight(D3DContext&, DWORD, DWORD, const D3DLIGHT7*) {
    return {};
}

void SwTnLSetMaterial(D3DContext&, const D3DMATERIAL7&) {}

void SwTnLSetTransform(D3DContext&, DWORD, const D3DMATRIX&) {}

ULONG SwTnLDecodeFVF(D3DContext& ctx) {
    return FvfVertexSize(ctx.sw.state.dwVertexFormat);
}

Vector4 SwTnLTransformVec4(const Vector4&, const D3DMATRIX&) {
    return {};
}

Vector4 SwTnLTransformVec3(const D3DVECTOR&, const D3DMATRIX&) {
    return {};
}
