// The routines that write a batch of primitives into the stream for the vertex engine, and the table from
// which one is chosen. The caller has checked every vertex number and index.
#pragma once

#include <array>

#include "d3d/primitive.h"

struct D3DBufferRecord;
struct D3DContext;

struct PrimitiveBatch {
    const BYTE* pVertices;  // the first vertex, or the one that index 0 names
    DWORD dwVertexAddr;     // the same for the chip, if there is a buffer
    const void* pIndices;
    DWORD dwCount;                   // of primitives
    D3DBufferRecord* pVertexBuffer;  // null when the vertices must be copied into the stream
};

using PrimitiveEmitter = bool (*)(D3DContext&, const PrimitiveBatch&);

struct EmitForm {
    bool bTwoPass;
    bool bInline;  // the vertices themselves, not their addresses
    bool bNative;  // strips and fans as they are, not split into lists
    bool bWideIndices;
};
constexpr ULONG kEmitForms = 16;
constexpr ULONG kEmitSlots = kPrimitiveKinds * kEmitForms;

constexpr ULONG PrimitiveEmitSlot(PrimitiveKind kind, EmitForm form) {
    return static_cast<ULONG>(kind) * kEmitForms +
           (form.bTwoPass << 3 | form.bInline << 2 | form.bNative << 1 | form.bWideIndices);
}

constexpr EmitForm FormOfSlot(ULONG iSlot) {
    const auto bit = [&](ULONG iBit) -> bool { return iSlot >> iBit & 1; };
    return {.bTwoPass = bit(3), .bInline = bit(2), .bNative = bit(1), .bWideIndices = bit(0)};
}

extern const std::array<PrimitiveEmitter, kEmitSlots> PrimitiveEmitTable;

// The edges of a fan that D3DContext::dwImmEdgeFlags allows, as lines.
bool EmitTriFanImmWireframe(D3DContext& ctx, const PrimitiveBatch& batch);
bool EmitTriFanImmWireframeFlat(D3DContext& ctx, const PrimitiveBatch& batch);
