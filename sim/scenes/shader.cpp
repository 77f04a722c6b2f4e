// A vertex shader for the vertex engine: three tentacles rise from the land and curl, each a tube skinned
// over a palette of six bone matrices. Every vertex names two bones in the bytes of a colour and carries the
// weight of the first; the shader finds each bone's rows through the address register, blends the two
// transformed positions and normals, and lights the tube with one directional light and a highlight by dp3
// and lit. The land is drawn through the fixed functions, the tentacles from the driver's buffers.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/runtime/d3d_buffer.h"
#include "sim/scenes/scene3d.h"
#include "sim/scenes/skinning.h"

namespace sim {

namespace skinning {

const char* const kDeclaration =
    "stream 0\n"
    " v0 float3    ; the place in the pose at rest\n"
    " v1 float1    ; the first bone's weight\n"
    " v2 float3    ; the normal at rest\n"
    " v3 d3dcolor  ; the two bones, red and green\n"
    " v4 float2    ; texture coordinates\n";

const char* const kShader =
    "vs.1.1\n"
    "def c5, 765.01, 1, 0, 0  ; three rows for each step of a byte, just over, so that a0 lands on the bone\n"
    "mul r0.xy, v3, c5.x\n"
    "mov a0.x, r0.x\n"
    "m4x3 r1.xyz, v0, c[a0.x + 10]\n"
    "m3x3 r2.xyz, v2, c[a0.x + 10]\n"
    "mov a0.x, r0.y\n"
    "m4x3 r3.xyz, v0, c[a0.x + 10]\n"
    "m3x3 r4.xyz, v2, c[a0.x + 10]\n"
    // Between the two bones by the weight: second + weight × (first − second).
    "sub r1.xyz, r1, r3\n"
    "mad r1.xyz, r1, v1.x, r3\n"
    "mov r1.w, c5.y\n"
    "m4x4 oPos, r1, c0\n"
    "sub r2.xyz, r2, r4\n"
    "mad r2.xyz, r2, v1.x, r4\n"
    "dp3 r2.w, r2, r2\n"
    "rsq r2.w, r2.w\n"
    "mul r2.xyz, r2, r2.w\n"
    "dp3 r5.x, r2, c4\n"
    "dp3 r5.y, r2, c9\n"
    "mov r5.w, c9.w\n"
    "lit r6, r5\n"
    "mad oD0, c7, r6.y, c6\n"
    "mul oD1, c8, r6.z\n"
    "mov oT0.xy, v4\n";

}  // namespace skinning

namespace {

using namespace scene3d;

constexpr D3DCOLOR kSky = 0xFF88A8D0;

using skinning::kBones;
constexpr float kBoneLength = 1.7f, kBaseRadius = 1.0f, kTipRadius = 0.1f;
constexpr int kRingsPerBone = 4, kAround = 16;

// The bones' indices are the red and green bytes of a colour: v3 comes in as bytes / 255.
struct SkinVertex {
    Point position;  // upright at the origin, the tube's axis along y
    float weight;    // of the bone in red; the bone in green has the rest
    Point normal;
    D3DCOLOR bones;
    float u, v;
};

constexpr DWORD kShaderHandle = 1;  // odd, as a shader's must be

D3DMATRIX Translation(Point by) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {by.x, by.y, by.z, 1}}};
}

// Turns by `angle` about the axis (x, 0, z), which must have a length of 1.
D3DMATRIX TurnAbout(float x, float z, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {{{t * x * x + c, s * z, t * x * z, 0},
             {-s * z, c, s * x, 0},
             {t * x * z, -s * x, t * z * z + c, 0},
             {0, 0, 0, 1}}};
}

// Ring by ring from the foot; near a joint the weight slides from the bone below to the bone above.
struct Tube {
    std::vector<SkinVertex> vertices;
    std::vector<WORD> indices;
};

Tube TentacleTube() {
    constexpr int kRings = kBones * kRingsPerBone;
    Tube tube;
    for (int ring = 0; ring <= kRings; ++ring) {
        const float y = kBoneLength * ring / kRingsPerBone, along = 1.0f * ring / kRings;
        const float radius = kBaseRadius + (kTipRadius - kBaseRadius) * along;
        const int joint = (ring + kRingsPerBone / 2) / kRingsPerBone;  // the nearest
        const float weight = std::clamp(0.5f + (y / kBoneLength - joint) * 1.4f, 0.0f, 1.0f);
        const DWORD above = std::min(joint, kBones - 1), below = std::max(joint - 1, 0);
        // The tube narrows towards the tip, so its normals lean up a little.
        const float lean = (kBaseRadius - kTipRadius) / (kBones * kBoneLength);
        for (int step = 0; step <= kAround; ++step) {
            const float angle = 2 * kPi * step / kAround;
            const float x = std::cos(angle), z = std::sin(angle);
            tube.vertices.push_back({{radius * x, y, radius * z},
                                     weight,
                                     Normalized({x, lean, z}),
                                     0xFF000000 | above << 16 | below << 8,
                                     2.0f * step / kAround,
                                     4 * along});
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int step = 0; step < kAround; ++step) {
            const WORD a = static_cast<WORD>(ring * (kAround + 1) + step), b = a + 1,
                       c = static_cast<WORD>(a + kAround + 1), d = c + 1;
            tube.indices.insert(tube.indices.end(), {a, c, b, b, c, d});
        }
    }
    return tube;
}

// Each bone turns about its joint by a little more than the one below it, so that the tube curls.
struct Pose {
    Point foot;
    float axisAngle;  // the direction in the ground about which the bones turn
    float bend;       // at the foot; each bone above bends a third more
    float twist;      // how far the axis turns from bone to bone
};

std::vector<Float4> BonePalette(const Pose& pose) {
    std::vector<Float4> rows;
    D3DMATRIX bone = Translation(pose.foot);
    float bend = pose.bend, axis = pose.axisAngle;
    for (int k = 0; k < kBones; ++k) {
        const float joint = k * kBoneLength;
        const D3DMATRIX turn =
            Product(Product(Translation({0, -joint, 0}), TurnAbout(std::cos(axis), std::sin(axis), bend)),
                    Translation({0, joint, 0}));
        bone = Product(turn, bone);
        for (int column = 0; column < 3; ++column)
            rows.push_back({bone.m[0][column], bone.m[1][column], bone.m[2][column], bone.m[3][column]});
        bend *= 1.3f;
        axis += pose.twist;
    }
    return rows;
}

const Point kTowardsLight = Normalized({-0.6f, 0.8f, -0.5f});

// c0-c4: the camera and the light; the camera looks nearly along z, so one half vector serves the scene.
std::vector<Float4> CameraAndLight() {
    const D3DMATRIX clip = Product(CameraView(), CameraProjection(kScreen, kNear, kFar));
    std::vector<Float4> constants = ShaderColumns(clip);
    constants.push_back({kTowardsLight.x, kTowardsLight.y, kTowardsLight.z, 0});
    return constants;
}

// c6-c9, for a tentacle of the colour.
std::vector<Float4> Colours(D3DCOLORVALUE colour) {
    const Point half = Normalized({kTowardsLight.x, kTowardsLight.y, kTowardsLight.z - 1});
    return {{0.25f * colour.r, 0.25f * colour.g, 0.25f * colour.b, 1},
            {0.85f * colour.r, 0.85f * colour.g, 0.85f * colour.b, 0},
            {0.6f, 0.6f, 0.55f, 0},
            {half.x, half.y, half.z, 30}};
}

constexpr int kSkinSize = 64;

// Pale rings along the tube, with darker spots between them.
Pixel SkinAt(int x, int y, int size) {
    const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
    const float band = 0.5f + 0.5f * std::cos(2 * kPi * v * 6);
    const float du = u * 4 - std::floor(u * 4) - 0.5f, dv = v * 6 - std::floor(v * 6) - 0.5f;
    const bool spot = du * du + dv * dv < 0.06f;
    const int level = spot ? 120 : static_cast<int>(200 + 55 * band);
    return 0xFF000000 | level << 16 | level << 8 | level;
}

struct Tentacle {
    Pose pose;
    D3DCOLORVALUE colour;
};

const Tentacle kTentacles[] = {
    {{{-6.5f, -2.9f, -7}, 0.3f, 0.22f, 0.3f}, Rgba(0.95f, 0.45f, 0.2f)},
    {{{1, -1.8f, -2}, 2.4f, 0.16f, -0.4f}, Rgba(0.65f, 0.35f, 0.9f)},
    {{{7, -1.6f, -6}, 2.9f, 0.2f, -0.35f}, Rgba(0.2f, 0.8f, 0.7f)},
};

}  // namespace

Monitors PlayShader(Machine& machine, Driver& driver) {
    Stage stage{machine, driver, kScreen, Pipeline::VertexEngine};
    Direct3D& direct3d = stage.Direct3D();
    const SurfaceChain skin = direct3d.CreateTexture({kSkinSize, kSkinSize});
    PaintLevels(skin, kSkinSize, SkinAt, false);

    const GrassLand land{direct3d};

    const Tube tube = TentacleTube();
    D3DBuffer vertexBuffer{direct3d, {}, tube.vertices};
    D3DBuffer indexBuffer{direct3d, kIndexBuffer, tube.indices};

    const VsAssembly shader = Assembled(AssembleVertexShader(skinning::kShader), "shader");
    const VsAssembly declaration =
        Assembled(AssembleVertexDeclaration(skinning::kDeclaration, shader.constants), "declaration");

    Painter painter{direct3d, stage.Screen(), stage.Depth(), {.level = kDirectX8Level}};
    painter.Send(land.Draw(kScreen, kSky, kNear, kFar, kTowardsLight));

    Commands tentacles;
    tentacles.State(D3DRENDERSTATE_SPECULARENABLE, TRUE)
        .Texture(0, *skin)
        .CreateShader(kShaderHandle, declaration.tokens, shader.tokens)
        .Shader(kShaderHandle)
        .ShaderConstants(0, CameraAndLight())
        .Stream(vertexBuffer, sizeof(SkinVertex))
        .Indices(indexBuffer, sizeof(WORD));
    for (const Tentacle& tentacle : kTentacles) {
        tentacles.ShaderConstants(6, Colours(tentacle.colour))
            .ShaderConstants(skinning::kFirstBoneConstant, BonePalette(tentacle.pose))
            .DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, static_cast<DWORD>(tube.vertices.size()), 0,
                                static_cast<DWORD>(tube.indices.size() / 3)});
    }
    painter.Send(tentacles.DeleteShader(kShaderHandle).EndScene());
    return Photograph(machine);
}

}  // namespace sim
