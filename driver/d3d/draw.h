// The steps that the DirectX 7 commands and the fixed-function draws of DirectX 8 share.
#pragma once

#include "d3d_emit/emit.h"

// Tells both routes the format, which must be drawable, and returns the size of a vertex in bytes.
ULONG UseVertexFormat(D3DContext& ctx, DWORD dwFVF);

// The form that the context's state and the place of the vertices call for.
EmitForm ChooseEmitForm(const D3DContext& ctx, PrimitiveKind kind, const PrimitiveBatch& batch,
                        IndexWidth indexWidth);

// On the chip's route, after SelectPrimitiveMode: derives the state and calls the batch's routine.
bool EmitBatch(D3DContext& ctx, PrimitiveKind kind, const PrimitiveBatch& batch,
               IndexWidth indexWidth = IndexWidth::Bits16);

// Draws the allowed edges of a fan as lines; it selects the primitive mode itself.
void EmitFanOutline(D3DContext& ctx, const PrimitiveBatch& batch);
