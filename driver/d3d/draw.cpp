/*
 * Prepares the vertex format and picks the emit routine for a batch of primitives. EmitBatch
 * derives the texture state before ChooseEmitForm reads the context, and the resulting form
 * selects a slot in PrimitiveEmitTable. Fan outlines bypass that table and choose between two
 * routines by shade mode.
 */
#include "d3d/draw.h"

#include "d3d/context.h"

ULONG UseVertexFormat(D3DContext& ctx, DWORD dwFVF) {
    SetVertexFormat(ctx, dwFVF);
    SwTnLState& state = ctx.sw.state;
    // The dirty bit is set only on a real change, so repeated draws in one format cause no new
    // work here.
    if (state.dwVertexFormat != dwFVF) {
        state.dwVertexFormat = dwFVF;
        state.dwDirty |= sw_dirty::kVertexFormat;
    }
    return ctx.bSwTnL ? SwTnLDecodeFVF(ctx) : ctx.ve.dwVertexDwords * sizeof(DWORD);
}

EmitForm ChooseEmitForm(const D3DContext& ctx, PrimitiveKind kind, const PrimitiveBatch& batch,
                        IndexWidth indexWidth) {
    const PrimitiveShape& shape = ShapeOf(kind);
    // Only strips and fans share vertices between triangles; in wireframe they lose the native
    // form.
    const bool bStripOrFan = shape.primitiveClass == PrimitiveClass::Triangles && shape.cShared != 0;
    const bool bWireframe = ctx.rs[D3DRENDERSTATE_FILLMODE] == D3DFILL_WIREFRAME;
    return {
        .bTwoPass = ctx.ve.dwPassCount > 1,
        .bInline = !batch.pVertexBuffer,
        .bNative = ctx.ve.keyA.bGouraud && !(bStripOrFan && bWireframe),
        .bWideIndices = indexWidth == IndexWidth::Bits32,
    };
}

bool EmitBatch(D3DContext& ctx, PrimitiveKind kind, const PrimitiveBatch& batch, IndexWidth indexWidth) {
    DeriveTextureState(ctx);
    return PrimitiveEmitTable[PrimitiveEmitSlot(kind, ChooseEmitForm(ctx, kind, batch, indexWidth))](ctx,
                                                                                                     batch);
}

void EmitFanOutline(D3DContext& ctx, const PrimitiveBatch& batch) {
    SelectPrimitiveMode(ctx, PrimitiveClass::Lines);
    DeriveTextureState(ctx);
    const bool bFlat = ctx.rs[D3DRENDERSTATE_SHADEMODE] == D3DSHADE_FLAT;
    (bFlat ? EmitTriFanImmWireframeFlat : EmitTriFanImmWireframe)(ctx, batch);
}
