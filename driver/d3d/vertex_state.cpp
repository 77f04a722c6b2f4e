#include "d3d/vertex_state.h"

#include "d3d/context.h"
#include "d3d/fvf.h"

// TODO: the state keys, the choice of a program, and the constants.

void SetVertexFormat(D3DContext& ctx, DWORD dwFVF) {
    ctx.ve.dwVertexDwords = DecodeFvf(dwFVF).cDwords;
}

void UpdateTransformKind(D3DContext&) {}

void UpdateVertexSizeWord(D3DContext&) {}

void SelectPrimitiveMode(D3DContext&, PrimitiveClass) {}

void DeriveTextureState(D3DContext&) {}

bool ValidateHwState(D3DContext&, DrawPass) {
    return {};
}
