// The vertex shader of the scene `shader`: a tube skinned over a palette of bones. Each vertex names two
// bones in the red and green bytes of a colour and carries the weight of the first; the shader finds each
// bone's rows through the address register, blends the two transformed positions and normals, and lights
// the result with one directional light and a highlight by dp3 and lit.
#pragma once

#include "platform/types.h"

namespace sim::skinning {

// v0 the place at rest, v1 the first bone's weight, v2 the normal at rest, v3 the two bones (red, green),
// v4 texture coordinates.
extern const char* const kDeclaration;

// c0-c3   the world to the clip space, a column of the row-vector matrix in each
// c4      towards the light
// c6-c8   ambient, diffuse and specular colour
// c9      the half vector, and the highlight's power in w
// c10-    three rows for each bone: the first three columns of its matrix
extern const char* const kShader;

constexpr DWORD kFirstBoneConstant = 10;
constexpr int kBones = 6;

}  // namespace sim::skinning
