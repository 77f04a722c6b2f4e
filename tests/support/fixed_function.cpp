/*
 * Works out in doubles what Direct3D's vertex stage makes of one vertex, and turns the same State
 * into the commands and vertex words that put a device to the same test. Evaluate takes the vertex
 * to eye space first; clip position, lighting, fog, texture coordinates and point size then start
 * from that EyeSpace. Light and FogFactor both write the specular alpha, so fog has to come second
 * and the clamping last. Vectors are rows, multiplied from the left of a matrix, and Dot, Length
 * and Cross ignore the fourth component.
 */
#include "tests/support/fixed_function.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace reference {
namespace {

constexpr int kMostLights = 8;
constexpr double kCloseCall = 1e-3;

Vector operator+(const Vector& a, const Vector& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]};
}

Vector operator*(const Vector& a, const Vector& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]};
}

Vector operator*(const Vector& a, double factor) {
    return a * Vector{factor, factor, factor, factor};
}

double Dot(const Vector& a, const Vector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector Cross(const Vector& a, const Vector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 0};
}

double Length(const Vector& vector) {
    return std::sqrt(Dot(vector, vector));
}

// A zero vector comes back as it is instead of dividing by 0, so a missing normal stays zero even
// when normals are normalised.
Vector Unit(const Vector& vector) {
    const double length = Length(vector);
    return length == 0 ? vector : vector * (1 / length);
}

Vector Extend(const D3DVECTOR& vector, double w) {
    return {vector.x, vector.y, vector.z, w};
}

Vector Color(const D3DCOLORVALUE& color) {
    return {color.r, color.g, color.b, color.a};
}

// The bytes are alpha, red, green and blue from the top down, while a Vector starts with red:
// 0xFF8000FF gives red 128 / 255, green 0, blue 1 and alpha 1.
Vector Color(D3DCOLOR color) {
    const auto channel = [&](int shift) { return (color >> shift & 0xFF) / 255.0; };
    return {channel(16), channel(8), channel(0), channel(24)};
}

Vector Saturate(Vector color) {
    for (double& channel : color) channel = std::clamp(channel, 0.0, 1.0);
    return color;
}

// By the inverse transpose of an affine matrix, which is its cofactors over its determinant.
Vector TransformNormal(const Vector& normal, const D3DMATRIX& matrix) {
    const auto row = [&](int i) { return Vector{matrix.m[i][0], matrix.m[i][1], matrix.m[i][2], 0}; };
    const Vector scaled = Cross(row(1), row(2)) * normal[0] + Cross(row(2), row(0)) * normal[1] +
                          Cross(row(0), row(1)) * normal[2];
    // The divisor is the determinant of the upper three by three, which must not be 0. It gives
    // the normal its right length, and its right sign under mirroring: a scale of 2 on each axis
    // has cofactors of 4 and a determinant of 8, so the normal is halved.
    return scaled * (1 / Dot(row(0), Cross(row(1), row(2))));
}

// The position codes rise in twos from D3DFVF_XYZB1, so XYZB3, which is 4 above it, gives 1 + 4 /
// 2 = 3. The lower codes carry no betas. A last beta that holds indices is counted too.
int BetaCount(DWORD format) {
    const DWORD position = format & D3DFVF_POSITION_MASK;
    return position < D3DFVF_XYZB1 ? 0 : 1 + (position - D3DFVF_XYZB1) / 2;
}

int SetCount(DWORD format) {
    return (format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
}

// The two bits of a set are a code, not a count: 0 means two components, 1 three, 2 four and 3
// one. A set beyond those in the format has none.
int ComponentCount(DWORD format, int set) {
    return set < SetCount(format) ? std::array{2, 3, 4, 1}[format >> FvfTextureFormatShift(set) & 3] : 0;
}

struct EyeSpace {
    Vector position;
    Vector normal;
    Vector toViewer;
};

// Blends over one matrix more than there are weights; the last takes what the weights leave of 1.
// Weights of 0.5 and 0.2 leave 0.3 for the third matrix, and without weights the only matrix gets
// 1. Indexed blending needs an index for each matrix, so the four indices allow three weights at
// most.
EyeSpace ToEyeSpace(const State& state, const Vertex& vertex) {
    const Vector normal = state.format & D3DFVF_NORMAL ? Extend(vertex.normal, 0) : Vector{};
    EyeSpace eye{};
    double rest = 1;
    for (DWORD i = 0; i <= state.blendWeights; ++i) {
        const double weight = i < state.blendWeights ? vertex.weights[i] : rest;
        const D3DMATRIX& world = state.worlds.at(state.indexedBlend ? vertex.indices[i] : i);
        eye.position =
            eye.position + Transform(Transform(Extend(vertex.position, 1), world), state.view) * weight;
        eye.normal = eye.normal + TransformNormal(TransformNormal(normal, world), state.view) * weight;
        rest -= weight;
    }
    // Blending and stretching change a normal's length. Unless it is normalised here, that length
    // carries on into the lighting.
    if (state.normalize) eye.normal = Unit(eye.normal);
    eye.toViewer = state.localViewer ? Unit(eye.position * -1) : Vector{0, 0, -1, 0};
    return eye;
}

// 1 inside the inner cone, 0 outside the outer one, and a power of the position in between: with
// cosines of 0.9 and 0.5 for the cones, 0.7 at the vertex and a falloff of 2, it is (0.2 / 0.4)² =
// 0.25. When both cones are equal, one of the two tests holds and the division is never reached.
double SpotFactor(const D3DLIGHT7& light, double cosine) {
    const double inner = std::cos(light.dvTheta / 2.0);
    const double outer = std::cos(light.dvPhi / 2.0);
    if (cosine > inner) return 1;
    return cosine <= outer ? 0 : std::pow((cosine - outer) / (inner - outer), double{light.dvFalloff});
}

struct Arrival {
    Vector toLight;
    double strength;
    bool borderline;
};

Arrival Arrive(const State& state, const D3DLIGHT7& light, const Vector& position) {
    // With a w of 0 the view's translation has no effect on the direction. It is reversed to point
    // towards the light, like toLight.
    const Vector against = Unit(Transform(Extend(light.dvDirection, 0), state.view)) * -1;
    if (light.dltType == D3DLIGHT_DIRECTIONAL) return {against, 1, false};

    const Vector way = Transform(Extend(light.dvPosition, 1), state.view) + position * -1;
    const double d = Length(way);
    double strength = 1 / (light.dvAttenuation0 + light.dvAttenuation1 * d + light.dvAttenuation2 * d * d);
    if (d > light.dvRange) strength = 0;
    if (light.dltType == D3DLIGHT_SPOT) strength *= SpotFactor(light, Dot(Unit(way), against));
    // The range cuts the light off at once, so it is reported as a step. A spot with a positive
    // falloff fades to 0 at its outer cone and needs no such report.
    return {Unit(way), strength, std::abs(d - light.dvRange) < kCloseCall};
}

// Adds up the lights first and multiplies by the material or vertex colours afterwards. It
// replaces the colours that Evaluate took from the vertex, but only adds to the borderline flag.
void Light(const State& state, const Vertex& vertex, const EyeSpace& eye, Result& result) {
    Vector ambient = Color(state.ambient);
    Vector diffuse{};
    Vector specular{};
    for (const D3DLIGHT7& light : state.lights) {
        const auto [toLight, strength, borderline] = Arrive(state, light, eye.position);
        const double facing = Dot(eye.normal, toLight);
        // The highlight ends abruptly where facing reaches 0, so a slightly different sum could
        // switch it on or off. Exactly 0 is left out, because a missing normal gives it for every
        // light.
        result.borderline |= borderline || (facing != 0 && std::abs(facing) < kCloseCall);
        // Ambient light comes before the test of facing, since it also reaches surfaces that are
        // turned away.
        ambient = ambient + Color(light.dcvAmbient) * strength;
        if (facing <= 0) continue;

        diffuse = diffuse + Color(light.dcvDiffuse) * (facing * strength);
        const double highlight = Dot(eye.normal, Unit(toLight + eye.toViewer));
        // With light and viewer almost opposite, the sum is nearly zero and its direction is
        // mostly rounding. The bound is about 0.03.
        result.borderline |= Length(toLight + eye.toViewer) < std::sqrt(kCloseCall);
        if (highlight <= 0) continue;
        specular =
            specular + Color(light.dcvSpecular) * (std::pow(highlight, state.material.power) * strength);
    }

    // A vertex colour is used only if colorVertex is on and the format contains it; otherwise the
    // material stands in for it.
    const auto term = [&](DWORD source, const D3DCOLORVALUE& material) {
        if (!state.colorVertex) return Color(material);
        if (source == D3DMCS_COLOR1 && (state.format & D3DFVF_DIFFUSE)) return Color(vertex.diffuse);
        if (source == D3DMCS_COLOR2 && (state.format & D3DFVF_SPECULAR)) return Color(vertex.specular);
        return Color(material);
    };
    const Vector diffuseTerm = term(state.diffuseSource, state.material.diffuse);
    const Vector specularTerm = term(state.specularSource, state.material.specular);
    result.diffuse = ambient * term(state.ambientSource, state.material.ambient) + diffuse * diffuseTerm +
                     term(state.emissiveSource, state.material.emissive);
    // Alpha is not lit: the sum above filled it as well, so it is put back to that of the diffuse
    // source.
    result.diffuse[3] = diffuseTerm[3];
    result.specular = specular * specularTerm;
    result.specular[3] = specularTerm[3];
}

// 1 means no fog. Linear fog from 2 to 6 gives (6 - 3) / (6 - 2) = 0.75 at a distance of 3. Nearer
// than the start it exceeds 1 and beyond the end it is negative, which Evaluate clamps.
double FogFactor(const Fog& fog, const Vector& position) {
    const double d = fog.range ? Length(position) : std::abs(position[2]);
    if (fog.mode == D3DFOG_LINEAR) return (fog.end - d) / (fog.end - fog.start);
    return std::exp(-std::pow(fog.density * d, fog.mode == D3DFOG_EXP2 ? 2 : 1));
}

Vector TextureCoords(const State& state, const Stage& stage, const Vertex& vertex, const EyeSpace& eye) {
    // The low 16 bits select a coordinate set, and what remains is the way of generating
    // coordinates, 0 for none.
    const int set = stage.coordIndex & 0xFFFF;
    int count = 3;
    Vector coords{};
    switch (stage.coordIndex - set) {
        case D3DTSS_TCI_CAMERASPACENORMAL: coords = eye.normal; break;
        case D3DTSS_TCI_CAMERASPACEPOSITION: coords = eye.position; break;
        case D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR:
            coords = eye.normal * (2 * Dot(eye.normal, eye.toViewer)) + eye.toViewer * -1;
            break;
        default:
            count = ComponentCount(state.format, set);
            for (int i = 0; i < count; ++i) coords[i] = vertex.coords.at(set)[i];
    }
    if (stage.transformFlags == D3DTTFF_DISABLE) return coords;

    // A 1 follows the last component, for the translation.
    if (count < std::ssize(coords)) coords[count] = 1;
    return Transform(coords, stage.matrix);
}

// A scaled size is a fraction of the viewport's height: size 1 in a height of 32, with
// coefficients 4, 0 and 0, gives 32 / 2 = 16. The limits apply whether or not it is scaled.
double PointSize(const State& state, const Vertex& vertex, const EyeSpace& eye) {
    const Points& points = state.points;
    double size = state.format & D3DFVF_PSIZE ? vertex.size : points.size;
    if (points.scale) {
        const auto [a, b, c] = points.coefficients;
        const double d = Length(eye.position);
        size *= (state.viewport.bottom - state.viewport.top) / std::sqrt(a + b * d + c * d * d);
    }
    return std::clamp<double>(size, points.minimum, points.maximum);
}

// Clip y points up and screen y down, hence 1 - y: in a viewport of 32 by 32, (0.5, 0.5) lands on
// (24, 8). The w of the clip position must not be 0.
Vector ToScreen(const State& state, const Vector& clip) {
    const auto [left, top, right, bottom] = state.viewport;
    const auto [x, y, z, one] = clip * (1 / clip[3]);
    return {left + (1 + x) * (right - left) / 2, top + (1 - y) * (bottom - top) / 2,
            state.minZ + z * (state.maxZ - state.minZ), 1 / clip[3]};
}

void AddLighting(sim::Commands& commands, const State& state) {
    commands.Material(state.material)
        .States({
            {D3DRENDERSTATE_LIGHTING, state.lighting},
            {D3DRENDERSTATE_SPECULARENABLE, TRUE},
            {D3DRENDERSTATE_LOCALVIEWER, state.localViewer},
            {D3DRENDERSTATE_NORMALIZENORMALS, state.normalize},
            {D3DRENDERSTATE_COLORVERTEX, state.colorVertex},
            {D3DRENDERSTATE_DIFFUSEMATERIALSOURCE, state.diffuseSource},
            {D3DRENDERSTATE_SPECULARMATERIALSOURCE, state.specularSource},
            {D3DRENDERSTATE_AMBIENTMATERIALSOURCE, state.ambientSource},
            {D3DRENDERSTATE_EMISSIVEMATERIALSOURCE, state.emissiveSource},
            {D3DRENDERSTATE_AMBIENT, state.ambient},
        });
    // Every slot is written, so that no light of an earlier state stays on. A ninth light would be
    // summed by Evaluate but never sent.
    for (int i = 0; i < kMostLights; ++i) {
        if (i < std::ssize(state.lights)) {
            commands.Light(i, state.lights[i]);
        } else {
            commands.CreateLight(i).EnableLight(i, false);
        }
    }
}

// The parameters are sent even when fog is off, so nothing remains of an earlier state.
void AddFog(sim::Commands& commands, const Fog& fog) {
    commands.State(D3DRENDERSTATE_FOGENABLE, fog.mode != D3DFOG_NONE)
        .State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE)
        .State(D3DRENDERSTATE_FOGVERTEXMODE, fog.mode)
        .State(D3DRENDERSTATE_RANGEFOGENABLE, fog.range)
        .FloatState(D3DRENDERSTATE_FOGSTART, fog.start)
        .FloatState(D3DRENDERSTATE_FOGEND, fog.end)
        .FloatState(D3DRENDERSTATE_FOGDENSITY, fog.density);
}

void AddPoints(sim::Commands& commands, const Points& points) {
    commands.FloatState(D3DRS_POINTSIZE, points.size)
        .FloatState(D3DRS_POINTSIZE_MIN, points.minimum)
        .FloatState(D3DRS_POINTSIZE_MAX, points.maximum)
        .State(D3DRS_POINTSCALEENABLE, points.scale);
    // The render states of the three coefficients have consecutive numbers.
    for (int i = 0; i < std::ssize(points.coefficients); ++i) {
        commands.FloatState(D3DRS_POINTSCALE_A + i, points.coefficients[i]);
    }
}

}  // namespace

Vector Transform(const Vector& vector, const D3DMATRIX& matrix) {
    Vector image{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) image[column] += vector[row] * matrix.m[row][column];
    }
    return image;
}

// Maps nearZ to a depth of 0 and farZ to 1, with eye-space z as w. For 1 and 10, z = 10 gives 10 *
// 10 / 9 - 10 / 9 = 10 over a w of 10. The two distances must differ.
D3DMATRIX Perspective(float zoom, float nearZ, float farZ) {
    const float depth = farZ / (farZ - nearZ);
    return {{{zoom, 0, 0, 0}, {0, zoom, 0, 0}, {0, 0, depth, 1}, {0, 0, -depth * nearZ, 0}}};
}

Result Evaluate(const State& state, const Vertex& vertex) {
    const EyeSpace eye = ToEyeSpace(state, vertex);
    Result result{};
    result.clip = Transform(eye.position, state.projection);
    result.screen = ToScreen(state, result.clip);

    // A colour that the format lacks takes the default of Vertex: white for diffuse, black with
    // full alpha for specular.
    result.diffuse = Color(state.format & D3DFVF_DIFFUSE ? vertex.diffuse : Vertex{}.diffuse);
    result.specular = Color(state.format & D3DFVF_SPECULAR ? vertex.specular : Vertex{}.specular);
    if (state.lighting) Light(state, vertex, eye, result);
    if (state.fog.mode != D3DFOG_NONE) result.specular[3] = FogFactor(state.fog, eye.position);
    result.diffuse = Saturate(result.diffuse);
    result.specular = Saturate(result.specular);

    for (int i = 0; i < kStages; ++i) result.coords[i] = TextureCoords(state, state.stages[i], vertex, eye);
    result.pointSize = PointSize(state, vertex, eye);
    return result;
}

sim::Commands State::ToCommands() const {
    sim::Commands commands;
    // At least one world matrix is needed, or at() throws. The first goes to the plain world
    // transform, the others to their numbered ones.
    commands.Transform(D3DTRANSFORMSTATE_WORLD, worlds.at(0));
    for (DWORD i = 1; i < worlds.size(); ++i) commands.Transform(D3DTS_WORLDMATRIX(i), worlds[i]);
    commands.Transform(D3DTRANSFORMSTATE_VIEW, view)
        .Transform(D3DTRANSFORMSTATE_PROJECTION, projection)
        .Viewport(viewport)
        .ZRange(minZ, maxZ)
        .State(D3DRS_INDEXEDVERTEXBLENDENABLE, indexedBlend)
        .State(D3DRENDERSTATE_VERTEXBLEND, blendWeights);
    for (int i = 0; i < kStages; ++i) {
        commands.StageState(i, D3DTSS_TEXCOORDINDEX, stages[i].coordIndex)
            .StageState(i, D3DTSS_TEXTURETRANSFORMFLAGS, stages[i].transformFlags)
            .Transform(D3DTRANSFORMSTATE_TEXTURE0 + i, stages[i].matrix);
    }
    AddLighting(commands, *this);
    AddFog(commands, fog);
    AddPoints(commands, points);
    return commands;
}

// Appends the fields in the order that Direct3D prescribes for flexible vertex formats, so these
// lines cannot be swapped. Each value is copied bit by bit into one DWORD.
VertexData::VertexData(DWORD format, const std::vector<Vertex>& vertices)
    : format_{format}, count_{vertices.size()} {
    const auto add = [&](auto... values) { (dwords_.push_back(std::bit_cast<DWORD>(values)), ...); };
    for (const Vertex& vertex : vertices) {
        add(vertex.position.x, vertex.position.y, vertex.position.z);
        for (int i = 0; i < BetaCount(format); ++i) add(vertex.weights[i]);
        // The indices take the place of the last beta just added: with XYZB3, two weights remain
        // and the third word holds the indices. Without any beta this would overwrite z.
        if (format & D3DFVF_LASTBETA_UBYTE4) dwords_.back() = std::bit_cast<DWORD>(vertex.indices);
        if (format & D3DFVF_NORMAL) add(vertex.normal.x, vertex.normal.y, vertex.normal.z);
        if (format & D3DFVF_PSIZE) add(vertex.size);
        if (format & D3DFVF_DIFFUSE) add(vertex.diffuse);
        if (format & D3DFVF_SPECULAR) add(vertex.specular);
        for (int set = 0; set < SetCount(format); ++set) {
            for (int i = 0; i < ComponentCount(format, set); ++i) add(vertex.coords.at(set)[i]);
        }
    }
}

VertexData::operator sim::Vertices() const {
    sim::Vertices vertices{format_, dwords_};
    vertices.count = count_;
    return vertices;
}

}  // namespace reference
