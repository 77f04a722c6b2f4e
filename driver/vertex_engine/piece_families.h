// Picks a piece from a family of the library. A family lists every combination of some choices, the last
// choice varying fastest, and the types of the key's fields say how many values each has.
#pragma once

#include "vertex_engine/microcode.h"
#include "vertex_engine/pieces.h"
#include "vertex_engine/state_key.h"

struct Choice {
    ULONG iValue;
    ULONG cValues;

    template <typename Value>
    constexpr Choice(Value value, ULONG cOf) : iValue{static_cast<ULONG>(value)}, cValues{cOf} {}

    // A bit of a key, or a condition.
    constexpr Choice(ULONG bSecond) : Choice{bSecond, 2} {}

    constexpr Choice(PowerClass power) : Choice{power, 3} {}
    constexpr Choice(Falloff falloff) : Choice{falloff, 3} {}
    constexpr Choice(Attenuation attenuation) : Choice{attenuation, 4} {}
    constexpr Choice(MaterialSource source) : Choice{source, 3} {}

    // There are no pieces for FogKind::None.
    constexpr Choice(FogKind fog) : Choice{static_cast<ULONG>(fog) - 1, 3} {}
};

constexpr Piece Member(Piece first, std::initializer_list<Choice> choices) {
    ULONG iMember = 0;
    for (const Choice choice : choices) iMember = iMember * choice.cValues + choice.iValue;
    return first + iMember;
}

enum class Shape : ULONG { Triangle, Line, Point };

constexpr Choice ShapeChoice(Shape shape) {
    return {shape, 3};
}

// From one plane to six.
constexpr Choice PlaneCount(const StateKey& key) {
    return {key.cClipPlanes - 1, 6};
}

// Neither texture, the first, the second, or both.
template <typename Test>
constexpr Choice WhichTextures(const StateKey& key, Test test) {
    return {test(key.aTexture[0]) + 2 * test(key.aTexture[1]), 4};
}

constexpr Choice ScaledTextures(const StateKey& key) {
    return WhichTextures(key, [](TextureKey texture) -> bool { return texture.bScaled; });
}

// A render state, the first weight, the weight behind the normal, or the first texture's coordinates.
constexpr Choice PointSizeSource(const StateKey& key) {
    enum Source { kRenderState, kWeight, kWeightAfterNormal, kCoordinates, kSources };
    if (!key.bVertexPointSize) return {kRenderState, kSources};
    if (!key.bPointSizeInWeights) return {kCoordinates, kSources};
    return {key.bPointSizeAfterNormal ? kWeightAfterNormal : kWeight, kSources};
}
