// Direct3D on the vertex engine: the rolling land at night, held in a vertex buffer, under a pale moon, a
// red lamp and a blue spotlight; before it an arm whose forearm bends on its own matrix, a mirror ball that
// reflects a sky and a ground of its own, and a cage of lines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/runtime/d3d_buffer.h"
#include "sim/scenes/scene3d.h"

namespace sim {
namespace {

using namespace scene3d;

constexpr D3DCOLOR kNight = 0xFF101828;

constexpr DWORD kOneWeight = 1;  // D3DRENDERSTATE_VERTEXBLEND: two matrices, one weight per vertex

// D3DFVF_XYZB1 | D3DFVF_NORMAL: the weight is that of the world matrix, the rest goes to the second one.
struct BlendedVertex {
    Point position;
    float weight;
    Point normal;
};
constexpr DWORD kBlendedFormat = D3DFVF_XYZB1 | D3DFVF_NORMAL;

D3DMATRIX Translation(Point by) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {by.x, by.y, by.z, 1}}};
}

// Turns about the z axis through the point.
D3DMATRIX TurnedAbout(Point pivot, float angle, Point then) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{{c, s, 0, 0},
             {-s, c, 0, 0},
             {0, 0, 1, 0},
             {pivot.x - c * pivot.x + s * pivot.y + then.x, pivot.y - s * pivot.x - c * pivot.y + then.y,
              then.z, 1}}};
}

constexpr Point kShoulder{-3.5f, 0.8f, -9};
constexpr float kArmLength = 6, kArmRadius = 0.55f, kElbow = 3, kElbowBend = 1.0f;

// A tube along x from the shoulder; around the elbow the weight slides from the upper arm to the forearm.
struct Limb {
    std::vector<BlendedVertex> vertices;
    std::vector<WORD> indices;
};

Limb Arm() {
    constexpr int kAround = 12, kAlong = 16;
    Limb limb;
    for (int ring = 0; ring <= kAlong; ++ring) {
        const float x = kArmLength * ring / kAlong;
        const float weight = std::clamp((kElbow + 0.6f - x) / 1.2f, 0.0f, 1.0f);
        for (int step = 0; step <= kAround; ++step) {
            const float angle = 2 * kPi * step / kAround;
            const Point normal{0, std::cos(angle), std::sin(angle)};
            limb.vertices.push_back({{x, kArmRadius * normal.y, kArmRadius * normal.z}, weight, normal});
        }
    }
    Mesh grid;
    grid.AddGrid(kAround, kAlong);
    limb.indices = std::move(grid.indices);
    return limb;
}

constexpr Point kBall{-6, 2.2f, 3};
constexpr float kBallRadius = 2.6f;
constexpr Point kCage{5.5f, 2.8f, -2};
constexpr float kCageRadius = 2.4f;

constexpr int kSkySize = 64;

// What the ball reflects: a blue sky above a bright horizon and a brown ground below.
Pixel SkyAt(int /*x*/, int y, int size) {
    const int row = y * kSkySize / size;
    if (row < kSkySize / 2 - 3) return 0xFF3070E0;
    if (row < kSkySize / 2 + 3) return 0xFFF0F0E0;
    return 0xFF804020;
}

// Camera-space reflection vectors, -1 to 1, to texture coordinates, 0 to 1, with the sky at the top.
constexpr D3DMATRIX kReflectionToTexture = {
    {{0.5f, 0, 0, 0}, {0, -0.5f, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0, 0}}};

D3DLIGHT7 Moon() {
    D3DLIGHT7 moon{};
    moon.dltType = D3DLIGHT_DIRECTIONAL;
    moon.dcvDiffuse = Rgba(0.4f, 0.42f, 0.45f);
    const Point direction = Normalized({-0.3f, -1, 0.4f});
    moon.dvDirection = {direction.x, direction.y, direction.z};
    return moon;
}

D3DLIGHT7 Lamp() {
    D3DLIGHT7 lamp{};
    lamp.dltType = D3DLIGHT_POINT;
    lamp.dcvDiffuse = Rgba(1.0f, 0.3f, 0.1f);
    lamp.dvPosition = {-10, 0.5f, -8};
    lamp.dvRange = 9;
    lamp.dvAttenuation0 = 0.3f;
    lamp.dvAttenuation1 = 0.12f;
    return lamp;
}

D3DLIGHT7 Spotlight() {
    D3DLIGHT7 spot{};
    spot.dltType = D3DLIGHT_SPOT;
    spot.dcvDiffuse = Rgba(0.2f, 0.45f, 1.0f);
    spot.dvPosition = {9, 9, -10};
    const Point direction = Normalized(Point{8, -1, -6} - Point{9, 9, -10});
    spot.dvDirection = {direction.x, direction.y, direction.z};
    spot.dvRange = 40;
    spot.dvFalloff = 1;
    spot.dvAttenuation0 = 1;
    spot.dvTheta = 0.3f;
    spot.dvPhi = 0.6f;
    return spot;
}

Commands Setting() {
    return std::move(Camera(kScreen, kNight, kNear, kFar)
                         .Material(Matte(Rgba(0.85f, 0.9f, 0.8f)))
                         .Light(0, Moon())
                         .Light(1, Lamp())
                         .Light(2, Spotlight())
                         .State(D3DRENDERSTATE_AMBIENT, 0xFF181820)
                         .State(D3DRENDERSTATE_LIGHTING, TRUE)
                         .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                         .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
                         .State(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL)
                         .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE)
                         .Texture(0, {})
                         .ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE)
                         .AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE));
}

}  // namespace

Monitors PlayTnl(Machine& machine, Driver& driver) {
    Stage stage{machine, driver, kScreen, Pipeline::VertexEngine};
    Direct3D& direct3d = stage.Direct3D();
    const SurfaceChain sky = direct3d.CreateTexture({kSkySize, kSkySize});
    PaintLevels(sky, kSkySize, SkyAt, false);

    const Mesh land = Land();
    D3DBuffer landBuffer{direct3d, {kLitFormat}, land.vertices};
    const Limb arm = Arm();
    D3DBuffer armBuffer{direct3d, {kBlendedFormat}, arm.vertices};

    Painter painter{direct3d, stage.Screen(), stage.Depth()};
    painter.Send(Setting());
    painter.Send(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, land.indices),
                 {landBuffer, land.vertices.size()});

    // The upper arm stays where the world matrix puts it; the forearm is raised about the elbow.
    painter.Send(Commands{}
                     .Material(Matte(Rgba(0.95f, 0.8f, 0.55f)))
                     .Transform(D3DTRANSFORMSTATE_WORLD, Translation(kShoulder))
                     .Transform(D3DTRANSFORMSTATE_WORLD1, TurnedAbout({kElbow, 0, 0}, kElbowBend, kShoulder))
                     .State(D3DRENDERSTATE_VERTEXBLEND, kOneWeight)
                     .DrawIndexed(D3DPT_TRIANGLELIST, arm.indices),
                 {armBuffer, arm.vertices.size()});

    // Its own coordinates would paint the ball all ground; what shows is where its reflections point.
    Mesh ball = Sphere(kBall, kBallRadius);
    for (LitVertex& vertex : ball.vertices) vertex.u = vertex.v = 0.9f;
    painter.DrawMesh(Commands{}
                         .State(D3DRENDERSTATE_VERTEXBLEND, 0)
                         .Transform(D3DTRANSFORMSTATE_WORLD, kIdentity)
                         .Transform(D3DTRANSFORMSTATE_TEXTURE0, kReflectionToTexture)
                         .Texture(0, *sky)
                         .ColorOp(0, D3DTOP_SELECTARG1, D3DTA_TEXTURE)
                         .StageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR)
                         .StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2),
                     ball);

    painter.DrawMesh(Commands{}
                         .Texture(0, {})
                         .ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE)
                         .StageState(0, D3DTSS_TEXCOORDINDEX, 0)
                         .StageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)
                         .Material(Matte(Rgba(0.3f, 0.3f, 0.1f), Rgba(0.7f, 0.65f, 0.2f)))
                         .State(D3DRENDERSTATE_FILLMODE, D3DFILL_WIREFRAME),
                     Sphere(kCage, kCageRadius));
    painter.Send(Commands{}.State(D3DRENDERSTATE_FILLMODE, D3DFILL_SOLID).EndScene());
    return Photograph(machine);
}

}  // namespace sim
