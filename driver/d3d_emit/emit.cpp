#include "d3d_emit/emit.h"

// TODO: the routines that write primitives. So far every batch is dropped.

bool EmitTriFanImmWireframe(D3DContext&, const PrimitiveBatch&) {
    return {};
}

bool EmitTriFanImmWireframeFlat(D3DContext&, const PrimitiveBatch&) {
    return {};
}

constinit const std::array<PrimitiveEmitter, kPrimitiveKinds* kEmitForms> PrimitiveEmitTable = [] {
    std::array<PrimitiveEmitter, kPrimitiveKinds * kEmitForms> table{};
    table.fill([](D3DContext&, const PrimitiveBatch&) { return true; });
    return table;
}();
