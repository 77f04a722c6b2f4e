// The 16 bytes that say which program the vertex engine needs. Direct3D fills them in, and the pipeline
// builder composes and caches programs by them. Fields run from the low bit up.
#pragma once

#include <array>
#include <bit>

#include "platform/types.h"

enum class PrimitiveMode : USHORT {
    Points = 0,
    Lines = 1,
    Triangles = 2,
    WireTriangles = 3,
    PointTriangles = 4,
    PointLines = 5,
    SizedPoints = 6,
    WideLines = 7,
    WireQuads = 8,
    Sprites = 9,
    SizedPointTriangles = 10,
    SizedPointLines = 11,
    Unset = 15,
};

// The numbers count the matrices that are blended.
enum class TransformKind : USHORT {
    None = 0,
    World = 1,
    Blend2 = 2,
    Blend3 = 3,
    Blend4 = 4,
    Indexed1 = 9,
    Indexed2 = 10,
    Indexed3 = 11,
    Indexed4 = 12,
    HostShader = 14,
    EngineShader = 15,
};

enum class FogKind : USHORT { None, Linear, Exponential, ExponentialSquared };
enum class PowerClass : USHORT { Zero, One, Other };
enum class MaterialSource : USHORT { Material, FirstColor, SecondColor };

enum class TexGen : BYTE {
    None,
    Normal,
    Position,
    Reflection,
    EyePlane,
    ObjectPlane,
    SphereMap,
    FirstPassBuffer,
};

struct TextureKey {
    BYTE bTransform : 1;
    TexGen generation : 3;
    BYTE flWrap : 2;  // D3DWRAP_ bits
    BYTE bProjected : 1;
    BYTE bScaled : 1;  // the texture's size is no power of two

    bool operator==(const TextureKey&) const = default;
};

enum class LightType : BYTE { None, Directional, Spot, Point };
enum class Attenuation : BYTE { General, Constant, Linear, Quadratic };
enum class Falloff : BYTE { Zero, One, Other };

struct LightKey {
    LightType type : 2;
    Attenuation attenuation : 2;
    BYTE bUnlimitedRange : 1;
    Falloff falloff : 2;
    BYTE bReserved : 1;

    bool operator==(const LightKey&) const = default;
};

struct StateKey {
    USHORT bOpenGL : 1;
    PrimitiveMode primitive : 4;
    USHORT bGouraud : 1;
    TransformKind transform : 4;
    USHORT bNormalize : 1;
    USHORT cClipPlanes : 3;
    FogKind fog : 2;

    USHORT bFogFromW : 1;
    USHORT bTableFog : 1;
    USHORT bRangeFog : 1;
    USHORT bLighting : 1;
    USHORT bSpecular : 1;
    USHORT bLocalViewer : 1;
    PowerClass power : 2;
    MaterialSource diffuseSource : 2;
    MaterialSource specularSource : 2;
    MaterialSource ambientSource : 2;
    MaterialSource emissiveSource : 2;

    TextureKey aTexture[2];

    USHORT bTextured : 1;
    USHORT bTwoSided : 1;
    USHORT bFogTessellation : 1;
    USHORT bAntiAlias : 1;
    USHORT bPointScale : 1;
    USHORT bVertexPointSize : 1;
    USHORT bPointSizeInWeights : 1;
    USHORT bPointSizeAfterNormal : 1;
    USHORT bPackedDiffuse : 1;  // the colour has moved behind the point size, into a coordinate slot
    USHORT bPackedSpecular : 1;
    USHORT flReserved : 6;

    LightKey aLight[8];  // a zero byte ends the list

    bool operator==(const StateKey&) const = default;
};
ASSERT_SIZE(StateKey, 16);
ASSERT_OFFSET(StateKey, aTexture, 4);
ASSERT_OFFSET(StateKey, aLight, 8);

// The form in which keys are hashed and stored.
using KeyDwords = std::array<ULONG, sizeof(StateKey) / sizeof(ULONG)>;

constexpr KeyDwords DwordsOf(const StateKey& key) {
    return std::bit_cast<KeyDwords>(key);
}

constexpr bool IsShader(TransformKind kind) {
    return kind == TransformKind::HostShader || kind == TransformKind::EngineShader;
}

// The modes in which each vertex is a point with a size.
constexpr bool IsSizedPoint(PrimitiveMode mode) {
    return mode == PrimitiveMode::SizedPoints || mode == PrimitiveMode::Sprites;
}

// The modes in which the corners of a triangle or the ends of a line are drawn as such points.
constexpr bool IsSizedPointFill(PrimitiveMode mode) {
    return mode == PrimitiveMode::SizedPointTriangles || mode == PrimitiveMode::SizedPointLines;
}

// Whether it holds for either texture.
template <typename Test>
constexpr bool AnyTexture(const StateKey& key, Test test) {
    return test(key.aTexture[0]) || test(key.aTexture[1]);
}

constexpr bool Generates(const StateKey& key, TexGen generation) {
    return AnyTexture(key, [=](TextureKey texture) { return texture.generation == generation; });
}

constexpr bool HasFog(const StateKey& key) {
    return key.fog != FogKind::None;
}

constexpr bool HasPackedColor(const StateKey& key) {
    return key.bPackedDiffuse || key.bPackedSpecular;
}

constexpr bool HasPointSizeInCoordinates(const StateKey& key) {
    return key.bVertexPointSize && !key.bPointSizeInWeights;
}
