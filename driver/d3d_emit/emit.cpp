/*
 * Fills the emit table at compile time, one routine for each pair of kind and form. A routine
 * recovers its pair from its slot number and calls the route chosen for it with the matching
 * member. A front end may still hand the batch to EmitRuns, once it has read the context.
 */
#include "d3d_emit/emit.h"

#include <utility>

#include "d3d_emit/front_ends.h"

namespace {

using Route = void (*)(D3DContext&, const PrimitiveBatch&, const Member&);

constexpr Route RouteOf(PrimitiveKind kind, EmitForm form) {
    if (!form.bInline) return EmitRuns;
    switch (ShapeOf(kind).primitiveClass) {
        case PrimitiveClass::Points: return EmitPointsOrLinesFvf;
        // The front end's two-pass path is written for points, so lines in two passes go as runs.
        case PrimitiveClass::Lines: return form.bTwoPass ? EmitRuns : EmitPointsOrLinesFvf;
        case PrimitiveClass::Triangles: break;
    }
    const bool bHasCopier = kind == PrimitiveKind::TriangleFan ||
                            (kind == PrimitiveKind::IndexedTriangleList2 && !form.bWideIndices);
    return bHasCopier && form.bNative ? EmitTrianglesFvf : EmitRuns;
}

// No routine can fail: a full stream is waited out.
template <ULONG iSlot>
bool EmitSlot(D3DContext& ctx, const PrimitiveBatch& batch) {
    constexpr PrimitiveKind kKind{iSlot / kEmitForms};
    constexpr EmitForm kForm = FormOfSlot(iSlot);
    // Packing and unpacking must agree: slot 22 is kind 1 with form bits 0110, inline and native.
    static_assert(PrimitiveEmitSlot(kKind, kForm) == iSlot);

    constexpr Route kRoute = RouteOf(kKind, kForm);
    kRoute(ctx, batch, kMember<kKind, kForm>);
    return true;
}

template <ULONG... iSlot>
constexpr std::array<PrimitiveEmitter, kEmitSlots> MakeEmitTable(std::integer_sequence<ULONG, iSlot...>) {
    return {EmitSlot<iSlot>...};
}

}  // namespace

constinit const std::array<PrimitiveEmitter, kEmitSlots> PrimitiveEmitTable =
    MakeEmitTable(std::make_integer_sequence<ULONG, kEmitSlots>{});
