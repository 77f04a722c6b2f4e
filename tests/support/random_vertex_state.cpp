// The generators of fixed_function.h. The model lies within about 2 of the world's origin, and the eye looks
// at it from 5 away.
#include <cmath>
#include <numbers>

#include "tests/support/fixed_function.h"

namespace reference {
namespace {

constexpr float kModelExtent = 0.6f;
constexpr float kEyeDistance = 5;

D3DVECTOR RandomPoint(Random& random, float extent) {
    // Braced values are evaluated from left to right, unlike function arguments, so a seed gives
    // the same point with every compiler.
    return {RandomFloat(random, -extent, extent), RandomFloat(random, -extent, extent),
            RandomFloat(random, -extent, extent)};
}

// An even choice of z and of the angle around it spreads directions evenly over the sphere,
// without crowding at the poles.
D3DVECTOR RandomDirection(Random& random, float length = 1) {
    const float z = RandomFloat(random, -1, 1);
    const float angle = RandomFloat(random, 0, 2 * std::numbers::pi);
    const float radius = std::sqrt(1 - z * z) * length;
    return {radius * std::cos(angle), radius * std::sin(angle), z * length};
}

// Often black, since a driver leaves out the work for what is.
D3DCOLORVALUE RandomColor(Random& random, float brightest) {
    if (random.OneIn(5)) return {};
    return {RandomFloat(random, 0, brightest), RandomFloat(random, 0, brightest),
            RandomFloat(random, 0, brightest), RandomFloat(random, 0, 1)};
}

// Turns the matrix in three coordinate planes, then writes the translation, which therefore is not
// rotated: a view with (0, 0, 5) puts the world's origin 5 in front of the eye.
D3DMATRIX RandomPlacement(Random& random, const D3DVECTOR& translation) {
    D3DMATRIX matrix = sim::kIdentity;
    for (int axis = 0; axis < 3; ++axis) {
        const float angle = RandomFloat(random, 0, 2 * std::numbers::pi);
        const float sine = std::sin(angle);
        const float cosine = std::cos(angle);
        for (auto& row : matrix.m) {
            // Both elements are read first, since the first assignment overwrites one that the
            // second still needs.
            const float a = row[axis];
            const float b = row[(axis + 1) % 3];
            row[axis] = a * cosine - b * sine;
            row[(axis + 1) % 3] = a * sine + b * cosine;
        }
    }
    matrix.m[3][0] = translation.x;
    matrix.m[3][1] = translation.y;
    matrix.m[3][2] = translation.z;
    return matrix;
}

// Stretched unevenly, so that normals need a matrix of their own.
D3DMATRIX RandomWorld(Random& random) {
    D3DMATRIX matrix = RandomPlacement(random, RandomPoint(random, 0.4f));
    // Scaling the first three rows stretches the model along its own axes before the rotation. The
    // fourth row is left alone, so the translation keeps its size.
    for (int row = 0; row < 3; ++row) {
        const float stretch = RandomFloat(random, 0.7f, 1.3f);
        for (float& element : matrix.m[row]) element *= stretch;
    }
    return matrix;
}

// Has to run before anything else adds to the format, because blending assigns it anew. With
// indexed blending, mostBlendWeights must not exceed 3, as a vertex has only four indices.
void ChooseTransforms(Random& random, const Choices& choices, State& state) {
    if (choices.mostBlendWeights > 0 && random.OneIn(2)) {
        state.blendWeights = random.Between(1, choices.mostBlendWeights);
        state.indexedBlend = choices.indexedBlend && random.OneIn(2);

        // A format may carry more weights than are used.
        const int betas = random.Between(state.blendWeights, choices.mostBlendWeights) + state.indexedBlend;
        // One beta more is needed for the indices. Two weights with indices take at least three
        // betas, which gives D3DFVF_XYZB3.
        state.format = D3DFVF_XYZB1 + (betas - 1) * (D3DFVF_XYZB2 - D3DFVF_XYZB1);
        if (state.indexedBlend) state.format |= D3DFVF_LASTBETA_UBYTE4;
    }
    // Without indices there is one matrix for each weight and one for the remainder.
    state.worlds.resize(state.indexedBlend ? choices.worlds : state.blendWeights + 1);
    for (D3DMATRIX& world : state.worlds) world = RandomWorld(random);
    state.view = RandomPlacement(random, {0, 0, kEyeDistance});
    // A vertex is at most 0.6 * √3 * 1.3 + 0.4 * √3, or about 2.04, from the origin. Seen from 5
    // away that is a slope of no more than 0.45, and 0.8 after the largest zoom, so it stays
    // inside the frustum. Its depth, from about 3 to 7, lies well between 1 and 10.
    state.projection = Perspective(RandomFloat(random, 1.2f, 1.8f), 1, 2 * kEyeDistance);
    // Either choice of minZ is below either choice of maxZ.
    state.minZ = random.OneOf({0.0f, 0.25f});
    state.maxZ = random.OneOf({0.5f, 1.0f});
}

// A spot is aimed near the model, which its cone and its range may or may not cover.
D3DLIGHT7 RandomLight(Random& random) {
    // At 2.5 or more from the origin, a light is always outside the model, so its distance to a
    // vertex is never 0.
    const D3DVECTOR position = RandomDirection(random, RandomFloat(random, 2.5f, 4));
    const D3DVECTOR aim = RandomPoint(random, kModelExtent);
    const float inner = RandomFloat(random, 0.1f, 0.5f);
    // Values listed twice are drawn twice as often: only one light in three has the short range.
    // The outer cone is at least 0.2 wider than the inner one, and the direction is not of unit
    // length.
    D3DLIGHT7 light = {
        .dltType = random.OneOf({D3DLIGHT_POINT, D3DLIGHT_SPOT, D3DLIGHT_DIRECTIONAL}),
        .dcvDiffuse = RandomColor(random, 1),
        .dcvSpecular = RandomColor(random, 1),
        .dcvAmbient = RandomColor(random, 0.3f),
        .dvPosition = position,
        .dvDirection = {aim.x - position.x, aim.y - position.y, aim.z - position.z},
        .dvRange = random.OneOf({3.5f, 100.0f, 100.0f}),
        .dvFalloff = random.OneOf({1.0f, 2.5f}),
        .dvAttenuation0 = RandomFloat(random, 0.5f, 1.5f),
        .dvAttenuation1 = random.OneOf({0.0f, 0.3f}),
        .dvAttenuation2 = random.OneOf({0.0f, 0.1f}),
        .dvTheta = inner,
        .dvPhi = inner + RandomFloat(random, 0.2f, 0.8f),
    };
    // The constant term may vanish only when the linear one is there to keep the divisor above 0.
    if (light.dvAttenuation1 != 0 && random.OneIn(3)) light.dvAttenuation0 = 0;
    return light;
}

// mostLights must not exceed the 8 that a State can send.
void ChooseLighting(Random& random, const Choices& choices, State& state) {
    state.lighting = !random.OneIn(5);
    state.localViewer = random.OneIn(2);
    state.normalize = random.OneIn(2);
    state.colorVertex = !random.OneIn(4);
    for (DWORD* source :
         {&state.diffuseSource, &state.specularSource, &state.ambientSource, &state.emissiveSource}) {
        *source = random.OneOf({D3DMCS_MATERIAL, D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_COLOR2});
    }
    // The mask limits every channel to 63 of 255, so that ambient light alone does not saturate
    // the colours.
    state.ambient = random.Next() & 0x3F3F3F3F;
    state.material = {RandomColor(random, 1), RandomColor(random, 1), RandomColor(random, 1),
                      RandomColor(random, 0.2f), RandomFloat(random, 1, 12)};
    state.lights.resize(random.Between(0, choices.mostLights));
    for (D3DLIGHT7& light : state.lights) light = RandomLight(random);
}

Stage RandomStage(Random& random, const Choices& choices, int sets) {
    // The set number stays in the low bits even when the coordinates are generated, and is always
    // one that the format has.
    Stage stage{.coordIndex = static_cast<DWORD>(random.Between(0, sets - 1))};
    if (choices.textureGeneration && random.OneIn(2)) {
        stage.coordIndex |= random.OneOf({D3DTSS_TCI_CAMERASPACENORMAL, D3DTSS_TCI_CAMERASPACEPOSITION,
                                          D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR});
    }
    stage.transformFlags =
        random.OneOf<DWORD>({D3DTTFF_DISABLE, D3DTTFF_COUNT2, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED,
                             D3DTTFF_COUNT4 | D3DTTFF_PROJECTED});
    for (auto& row : stage.matrix.m) {
        for (float& element : row) element = RandomFloat(random, -1, 1);
    }
    return stage;
}

void ChooseTextures(Random& random, const Choices& choices, State& state) {
    const int sets = random.Between(1, kStages);
    state.format |= sets << D3DFVF_TEXCOUNT_SHIFT;
    // Two components are code 0 and need no bits, so two sets in three keep that size.
    for (int set = 0; set < sets; ++set) state.format |= random.OneIn(3) ? D3DFVF_TEXCOORDSIZE3(set) : 0;
    for (Stage& stage : state.stages) stage = RandomStage(random, choices, sets);
}

// The end is at least 0.5 beyond the start, which keeps the divisor of linear fog above 0. Both
// lie around the model's depths of 3 to 7, so vertices fall before, within and behind the fog.
Fog RandomFog(Random& random, bool squared) {
    const DWORD mode = squared ? random.OneOf({D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP, D3DFOG_EXP2})
                               : random.OneOf({D3DFOG_NONE, D3DFOG_LINEAR, D3DFOG_EXP});
    return {mode, random.OneIn(2), RandomFloat(random, 2, 5), RandomFloat(random, 5.5f, 8),
            RandomFloat(random, 0.02f, 0.4f)};
}

Points RandomPoints(Random& random) {
    // Sizes start below the minimum of 1, so the lower limit comes into play. The constant
    // coefficient is at least 1, which keeps the root that PointSize divides by above 0.
    return {RandomFloat(random, 0.2f, 4),
            1,
            random.OneOf({8.0f, 64.0f}),
            random.OneIn(2),
            {RandomFloat(random, 1, 9), RandomFloat(random, 0, 4), RandomFloat(random, 0, 2)}};
}

}  // namespace

float RandomFloat(Random& random, float low, float high) {
    constexpr int kSteps = 1 << 20;
    // Both ends can occur, since there is one value more than there are steps. Step numbers up to
    // 2^20 fit a float exactly.
    return low + (high - low) * random.Between(0, kSteps) / kSteps;
}

State RandomState(Random& random, const RECTL& viewport, const Choices& choices) {
    State state{.viewport = viewport};
    ChooseTransforms(random, choices, state);
    if (!random.OneIn(6)) state.format |= D3DFVF_NORMAL;
    if (random.OneIn(2)) state.format |= D3DFVF_DIFFUSE;
    if (random.OneIn(2)) state.format |= D3DFVF_SPECULAR;
    ChooseLighting(random, choices, state);
    ChooseTextures(random, choices, state);
    if (choices.fog) state.fog = RandomFog(random, choices.squaredFog);
    if (choices.pointSizes) {
        state.points = RandomPoints(random);
        if (random.OneIn(2)) state.format |= D3DFVF_PSIZE;
    }

    // Direct3D does not say what comes of normalising a normal that is not there.
    if (!(state.format & D3DFVF_NORMAL)) state.normalize = false;
    return state;
}

Vertex RandomVertex(Random& random, const State& state) {
    Vertex vertex{.position = RandomPoint(random, kModelExtent),
                  .normal = RandomDirection(random),
                  .size = RandomFloat(random, 0.2f, 4),
                  .diffuse = random.Next(),
                  .specular = random.Next()};
    // Each weight is drawn from what the earlier ones leave: after 0.5 the next is at most 0.5.
    // The share left for the last matrix is thus not negative, and the blended position stays
    // between those of the single matrices.
    float rest = 1;
    for (float& weight : vertex.weights) {
        weight = random.OneIn(6) ? 0 : RandomFloat(random, 0, rest);
        rest -= weight;
    }
    // An index past the state's matrices would make the lookup in ToEyeSpace throw, so a vertex
    // belongs to the state it was made for.
    for (BYTE& index : vertex.indices) index = random.Between(0, state.worlds.size() - 1);
    for (sim::Float4& set : vertex.coords) {
        for (float& coordinate : set) coordinate = RandomFloat(random, -1, 2);
    }
    return vertex;
}

std::vector<Vertex> RandomVertices(Random& random, const State& state, int count) {
    std::vector<Vertex> vertices;
    vertices.reserve(count);
    for (int i = 0; i < count; ++i) vertices.push_back(RandomVertex(random, state));
    return vertices;
}

}  // namespace reference
