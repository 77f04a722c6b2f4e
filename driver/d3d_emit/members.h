// The members: they hand a batch to the vertex engine as runs, each a header and then vertices or their
// addresses. Only the loop that fills a run is compiled for each form; the rest is one routine.
#pragma once

#include "chip/packet.h"
#include "d3d_emit/batch_vertices.h"

// Some consecutive primitives of a batch.
struct Run {
    ULONG iFirst;
    ULONG cPrimitives;
};

struct Member {
    PrimitiveKind kind;
    EmitForm form;
    void (*pfnFillRun)(ULONG* pul, const PrimitiveBatch& batch, ULONG cVertexDwords, Run run);
};

constexpr bool SharesVertices(PrimitiveKind kind, EmitForm form) {
    return form.bNative && !IsList(kind);
}

template <PrimitiveKind kind, bool bInline, bool bShared, bool bWideIndices>
[[gnu::flatten]] void FillRun(ULONG* pul, const PrimitiveBatch& batch, ULONG cVertexDwords, Run run) {
    constexpr PrimitiveShape kShape = ShapeOf(kind);
    const BatchVertices vertices{batch, cVertexDwords, kind, bWideIndices};
    PacketCursor out{pul};

    const auto put = [&](ULONG iPlace) {
        bInline ? out.Copy({vertices.At(iPlace), cVertexDwords}) : out.Dword(vertices.AddressAt(iPlace));
    };
    const auto putSequence = [&](ULONG iPlace, ULONG cPlaces) {
        if (bInline && !kShape.bIndexed) return out.Copy({vertices.At(iPlace), cPlaces * cVertexDwords});
        for (ULONG i = 0; i < cPlaces; ++i) put(iPlace + i);
    };

    if constexpr (bShared) {
        put(IsFan(kind) ? 0 : run.iFirst);
        putSequence(run.iFirst + 1, run.cPrimitives + kShape.cShared - 1);
    } else if constexpr (kShape.cPerPrimitive == CornerCount(kind)) {
        putSequence(run.iFirst * CornerCount(kind), run.cPrimitives * CornerCount(kind));
    } else {
        for (ULONG i = run.iFirst; i < run.iFirst + run.cPrimitives; ++i) {
            for (ULONG iCorner = 0; iCorner < CornerCount(kind); ++iCorner)
                put(CornerPlace(kind, i, iCorner));
        }
    }
}

// Forms that differ only in what the kind ignores share their loop.
template <PrimitiveKind kind, EmitForm form>
inline constexpr Member kMember{
    kind, form,
    FillRun<kind, form.bInline, SharesVertices(kind, form), (form.bWideIndices && ShapeOf(kind).bIndexed)>};

// Validates the state for each pass and sends the batch in it.
void EmitRuns(D3DContext& ctx, const PrimitiveBatch& batch, const Member& member);
