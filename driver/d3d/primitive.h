// The kinds of primitive batch, which both the chip's route and the software pipeline draw.
#pragma once

#include "platform/types.h"

enum class PrimitiveClass : ULONG { Points, Lines, Triangles };

enum class PrimitiveKind : ULONG {
    Points,
    LineList,
    LineStrip,
    IndexedLineList,
    IndexedLineStrip,
    TriangleList,
    TriangleStrip,
    TriangleFan,
    IndexedTriangleList,  // each three indices are followed by edge flags
    IndexedTriangleList2,
    IndexedTriangleStrip,
    IndexedTriangleFan,
};
constexpr ULONG kPrimitiveKinds = 12;

enum class IndexWidth : ULONG { Bits16 = 2, Bits32 = 4 };

struct PrimitiveShape {
    PrimitiveClass primitiveClass;
    bool bIndexed;
    ULONG cPerPrimitive;  // vertices, or entries of the index list
    ULONG cShared;        // what a strip or a fan needs on top of those

    constexpr ULONGLONG ElementCount(ULONG cPrimitives) const {
        return ULONGLONG{cPrimitives} * cPerPrimitive + cShared;
    }
};

inline constexpr PrimitiveShape kPrimitiveShapes[kPrimitiveKinds] = {
    {PrimitiveClass::Points, false, 1, 0},    {PrimitiveClass::Lines, false, 2, 0},
    {PrimitiveClass::Lines, false, 1, 1},     {PrimitiveClass::Lines, true, 2, 0},
    {PrimitiveClass::Lines, true, 1, 1},      {PrimitiveClass::Triangles, false, 3, 0},
    {PrimitiveClass::Triangles, false, 1, 2}, {PrimitiveClass::Triangles, false, 1, 2},
    {PrimitiveClass::Triangles, true, 4, 0},  {PrimitiveClass::Triangles, true, 3, 0},
    {PrimitiveClass::Triangles, true, 1, 2},  {PrimitiveClass::Triangles, true, 1, 2},
};

constexpr const PrimitiveShape& ShapeOf(PrimitiveKind kind) {
    return kPrimitiveShapes[static_cast<ULONG>(kind)];
}
