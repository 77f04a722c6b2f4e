// The vertices of a batch in the order in which primitives use them. A "place" counts along the batch:
// through its index list if it has one, otherwise through the vertices themselves.
#pragma once

#include "d3d_emit/emit.h"

constexpr ULONG kTriangleCorners = 3;

// A run's header has no room for a larger count, so no rule of room need look further ahead.
constexpr ULONG kMostPrimitivesOfRun = 0xFFFF;

constexpr ULONG CornerCount(PrimitiveKind kind) {
    return static_cast<ULONG>(ShapeOf(kind).primitiveClass) + 1;
}

constexpr bool IsList(PrimitiveKind kind) {
    return ShapeOf(kind).cShared == 0;
}

constexpr bool IsFan(PrimitiveKind kind) {
    return kind == PrimitiveKind::TriangleFan || kind == PrimitiveKind::IndexedTriangleFan;
}

constexpr bool IsTriangleStrip(PrimitiveKind kind) {
    return kind == PrimitiveKind::TriangleStrip || kind == PrimitiveKind::IndexedTriangleStrip;
}

// Each triangle keeps the winding of the first, and begins with the vertex whose colour flat shading takes.
constexpr ULONG CornerPlace(PrimitiveKind kind, ULONG iPrimitive, ULONG iCorner) {
    if (IsFan(kind)) return iCorner == kTriangleCorners - 1 ? 0 : iPrimitive + 1 + iCorner;
    if (IsTriangleStrip(kind) && iPrimitive % 2 && iCorner != 0) iCorner = kTriangleCorners - iCorner;
    return iPrimitive * ShapeOf(kind).cPerPrimitive + iCorner;
}

using SourceTriangle = std::array<const ULONG*, kTriangleCorners>;

class BatchVertices {
public:
    BatchVertices(const PrimitiveBatch& batch, ULONG cDwords, PrimitiveKind kind, bool bWideIndices = false)
        : batch_{batch}, cDwords_{cDwords}, kind_{kind}, bWideIndices_{bWideIndices} {}

    DWORD AddressAt(ULONG iPlace) const { return batch_.dwVertexAddr + OffsetAt(iPlace); }

    const ULONG* At(ULONG iPlace) const {
        return reinterpret_cast<const ULONG*>(batch_.pVertices + OffsetAt(iPlace));
    }

    const ULONG* Corner(ULONG iPrimitive, ULONG iCorner) const {
        return At(CornerPlace(kind_, iPrimitive, iCorner));
    }

    SourceTriangle TriangleAt(ULONG i) const { return {Corner(i, 0), Corner(i, 1), Corner(i, 2)}; }

private:
    ULONG VertexAt(ULONG iPlace) const {
        if (!ShapeOf(kind_).bIndexed) return iPlace;
        return bWideIndices_ ? static_cast<const DWORD*>(batch_.pIndices)[iPlace]
                             : static_cast<const WORD*>(batch_.pIndices)[iPlace];
    }

    ULONG OffsetAt(ULONG iPlace) const { return VertexAt(iPlace) * cDwords_ * sizeof(ULONG); }

    // A copy, which the compiler need not read again after every store to the stream.
    const PrimitiveBatch batch_;
    const ULONG cDwords_;
    const PrimitiveKind kind_;
    const bool bWideIndices_;
};
