// What a vertex-engine program leaves behind when it stops, for the units that clip, cull and draw.
// These conventions are our own: the microcode library and the chip's model agree on them.
#pragma once

#include "chip/vertex_isa.h"

namespace ve::hand_off {

// The engine clears both registers before each primitive.
constexpr IntReg kForm = R(21);
constexpr IntReg kPlanes = R(22);

// What to make of the primitive's vertices.
enum class Form : ULONG { Nothing, Filled, Edges, Points };

// The planes to clip against. The frustum is 0 <= x, y, z <= w.
namespace plane {
constexpr ULONG kSides = 0x0F;  // x >= 0, x <= w, y >= 0, y <= w
constexpr ULONG kDepth = 0x30;  // z >= 0, z <= w
constexpr ULONG kFrustum = kSides | kDepth;
constexpr ULONG kFrustumCount = 6;
constexpr ULONG kUserCount = 6;

constexpr ULONG User(ULONG cPlanes) {
    return ((1u << cPlanes) - 1) << kFrustumCount;
}
}  // namespace plane

// Output locations beside those of ve::output, whose position is x, y, z on the screen and 1 / w.
constexpr ULONG kPointSize = 5;  // in x
constexpr ULONG kClipPosition = 8;
constexpr ULONG kUserDistances = 9;  // one location for each user plane, in x

}  // namespace ve::hand_off
