// Direct3D's fixed-function vertex formulas, straight from their definitions and in double precision: the
// reference for whatever transforms and lights. It has none of the driver's oddities.
//
//     const reference::State state = reference::RandomState(random, rig.Bounds());
//     const reference::Vertex vertex = reference::RandomVertex(random, state);
//     rig.Send(state.ToCommands().Draw(D3DPT_POINTLIST, 1), reference::VertexData{state.format, {vertex}});
//     const reference::Result expected = reference::Evaluate(state, vertex);
#pragma once

#include <array>
#include <vector>

#include "sim/runtime/d3d_device.h"
#include "tests/support/random.h"

namespace reference {

using Vector = std::array<double, 4>;

constexpr int kStages = 3;

struct Stage {
    DWORD coordIndex = 0;      // D3DTSS_TEXCOORDINDEX
    DWORD transformFlags = 0;  // D3DTSS_TEXTURETRANSFORMFLAGS
    D3DMATRIX matrix = sim::kIdentity;
};

struct Fog {
    DWORD mode = D3DFOG_NONE;  // vertex fog is enabled unless this is none
    bool range = false;
    float start = 0;
    float end = 1;
    float density = 1;
};

struct Points {
    float size = 1;
    float minimum = 0;
    float maximum = 64;
    bool scale = false;
    std::array<float, 3> coefficients = {1, 0, 0};
};

struct State {
    // Sets every state that is named here, whatever it was; specular is enabled, and table fog is off.
    sim::Commands ToCommands() const;

    DWORD format = D3DFVF_XYZ;
    std::vector<D3DMATRIX> worlds = {sim::kIdentity};
    D3DMATRIX view = sim::kIdentity;
    D3DMATRIX projection = sim::kIdentity;
    RECTL viewport = {0, 0, 32, 32};
    float minZ = 0;
    float maxZ = 1;
    DWORD blendWeights = 0;
    bool indexedBlend = false;

    bool lighting = false;
    bool localViewer = false;
    bool normalize = false;
    bool colorVertex = true;
    DWORD diffuseSource = D3DMCS_MATERIAL;
    DWORD specularSource = D3DMCS_MATERIAL;
    DWORD ambientSource = D3DMCS_MATERIAL;
    DWORD emissiveSource = D3DMCS_MATERIAL;
    D3DCOLOR ambient = 0;
    D3DMATERIAL7 material = {};
    std::vector<D3DLIGHT7> lights = {};  // up to 8, all enabled

    Fog fog = {};
    std::array<Stage, kStages> stages = {Stage{0}, Stage{1}, Stage{2}};
    Points points = {};
};

// The format says which of these exist.
struct Vertex {
    D3DVECTOR position = {};
    std::array<float, 5> weights = {};
    std::array<BYTE, 4> indices = {};  // in the last beta, with D3DFVF_LASTBETA_UBYTE4
    D3DVECTOR normal = {0, 0, -1};
    float size = 1;
    D3DCOLOR diffuse = 0xFFFFFFFF;
    D3DCOLOR specular = 0xFF000000;
    std::array<sim::Float4, kStages> coords = {};
};

// Untransformed vertices, laid out in a format.
class VertexData {
public:
    VertexData(DWORD format, const std::vector<Vertex>& vertices);

    operator sim::Vertices() const;
    const std::vector<DWORD>& Dwords() const { return dwords_; }

private:
    DWORD format_;
    DWORD count_;
    std::vector<DWORD> dwords_;
};

struct Result {
    Vector clip;                         // depth from 0 to w
    Vector screen;                       // x, y, depth from 0 to 1, and 1 / w
    Vector diffuse;                      // red, green, blue and alpha, clamped
    Vector specular;                     // its alpha is the fog factor
    std::array<Vector, kStages> coords;  // transformed, but not divided
    double pointSize;

    // The vertex is at a step of the lighting, where rounding decides: do not compare its colours.
    bool borderline;
};

Result Evaluate(const State& state, const Vertex& vertex);

Vector Transform(const Vector& vector, const D3DMATRIX& matrix);
D3DMATRIX Perspective(float zoom, float nearZ, float farZ);

// What RandomState may use.
struct Choices {
    int mostLights = 4;
    int mostBlendWeights = 3;
    bool indexedBlend = true;
    int worlds = 8;  // for indexed blending
    bool fog = true;
    bool squaredFog = false;  // which only the host pipeline treats in its own way
    bool textureGeneration = true;
    bool pointSizes = false;
};

// Random vertices are always inside the frustum of a random state. Neither has what the driver is known to
// treat in its own way: squared-exponent fog unless it is chosen, a falloff of 0, lights that hardly arrive,
// and coordinate sets of one or four components.
State RandomState(Random& random, const RECTL& viewport, const Choices& choices = {});
Vertex RandomVertex(Random& random, const State& state);
std::vector<Vertex> RandomVertices(Random& random, const State& state, int count);

float RandomFloat(Random& random, float low, float high);

}  // namespace reference
