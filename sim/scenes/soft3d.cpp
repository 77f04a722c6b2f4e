// Direct3D on the host's transform and lighting: rolling grassland at dusk under a low sun, fading into fog,
// with a globe cut open by a plane, a ring of lines around it, a glass cube and the first stars. The land
// runs past the edges of the view and behind the eye, so that the frustum cuts it too.
#include <cmath>
#include <vector>

#include "sim/scenes/scene3d.h"

namespace sim {
namespace {

using namespace scene3d;

constexpr D3DCOLOR kDusk = 0xFF506080;  // the sky and the fog
constexpr float kFogFar = 80;           // nearer than the other scenes' far plane: the fog hides the rest
constexpr float kFogStart = 20, kFogEnd = 70;

constexpr Point kGlobe{-5, 1.2f, 4};
constexpr float kGlobeRadius = 3;

Mesh Globe() {
    return Sphere(kGlobe, kGlobeRadius);
}

constexpr Point kCube{4.5f, 2.6f, -1};
constexpr float kCubeHalf = 1.8f;

// Each face has its own four corners, for its own normal.
Mesh GlassCube() {
    Mesh mesh;
    for (int axis = 0; axis < 3; ++axis) {
        for (const float side : {-1.0f, 1.0f}) {
            const auto point = [&](float a, float b) {
                float coordinates[3];
                coordinates[axis] = side;
                coordinates[(axis + 1) % 3] = a;
                coordinates[(axis + 2) % 3] = b;
                return Point{kCube.x + kCubeHalf * coordinates[0], kCube.y + kCubeHalf * coordinates[1],
                             kCube.z + kCubeHalf * coordinates[2]};
            };
            Point normal{0, 0, 0};
            (axis == 0 ? normal.x : axis == 1 ? normal.y : normal.z) = side;
            const WORD first = mesh.vertices.size();
            for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}})
                mesh.vertices.push_back({point(a, b), normal, (a + 1) / 2, (b + 1) / 2});
            for (const int corner : {0, 1, 2, 2, 1, 3}) mesh.indices.push_back(first + corner);
        }
    }
    return mesh;
}

// A ring around the globe, tilted, and drawn as a strip of lines.
std::vector<ColoredVertex> Ring() {
    constexpr int kSegments = 48;
    constexpr float kRadius = 4.6f, kTilt = 0.5f;
    std::vector<ColoredVertex> ring;
    for (int segment = 0; segment <= kSegments; ++segment) {
        const float angle = 2 * kPi * segment / kSegments;
        const float x = kRadius * std::cos(angle), z = kRadius * std::sin(angle);
        const D3DCOLOR color = segment % 2 ? 0xFFFFD040 : 0xFFFF7020;
        ring.push_back({{kGlobe.x + x, kGlobe.y + kTilt * (z - x / 2), kGlobe.z + z}, color});
    }
    return ring;
}

// The stars lie where the land never reaches; their places come from a fixed sequence.
std::vector<ScreenVertex> Stars() {
    constexpr int kStars = 90;
    std::vector<ScreenVertex> stars;
    unsigned seed = 12345;
    const auto next = [&](int range) {
        seed = seed * 1103515245 + 12345;
        return static_cast<int>(seed >> 16 & 0x7FFF) % range;
    };
    for (int star = 0; star < kStars; ++star) {
        const float x = next(kScreen.cx), y = next(kScreen.cy / 5);
        const int level = 0xA0 + next(0x60);
        const D3DCOLOR color = 0xFF000000 | level << 16 | level << 8 | std::min(level + 0x20, 0xFF);
        stars.push_back({x, y, 0.999f, 1, color, 0xFF000000, 0, 0});
    }
    return stars;
}

constexpr int kBandsSize = 32, kBandsLevels = 6;

Commands Setting() {
    D3DLIGHT7 sun{};
    sun.dltType = D3DLIGHT_DIRECTIONAL;
    sun.dcvDiffuse = Rgba(1.0f, 0.85f, 0.6f);
    sun.dcvSpecular = Rgba(1.0f, 0.9f, 0.7f);
    const Point direction = Normalized({0.6f, -0.45f, 0.65f});
    sun.dvDirection = {direction.x, direction.y, direction.z};
    D3DMATERIAL7 material{};
    material.diffuse = Rgba(1, 1, 1);
    material.ambient = Rgba(1, 1, 1);

    return std::move(Camera(kScreen, kDusk, kNear, kFogFar)
                         .Material(material)
                         .Light(0, sun)
                         .State(D3DRENDERSTATE_AMBIENT, 0xFF383850)
                         .State(D3DRENDERSTATE_LIGHTING, TRUE)
                         .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                         .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
                         .State(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL)
                         .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE)
                         .State(D3DRENDERSTATE_FOGENABLE, TRUE)
                         .State(D3DRENDERSTATE_FOGCOLOR, kDusk)
                         .State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE)
                         .State(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_LINEAR)
                         .FloatState(D3DRENDERSTATE_FOGSTART, kFogStart)
                         .FloatState(D3DRENDERSTATE_FOGEND, kFogEnd)
                         .StageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR)
                         .StageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR)
                         .StageState(0, D3DTSS_MIPFILTER, D3DTFP_LINEAR)
                         .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)
                         .AlphaOp(0, D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_DIFFUSE));
}

// Warm bands from pole to pole, crossed by pale meridians.
Pixel BandsAt(int x, int y, int size) {
    constexpr Pixel kBands[] = {0xFFC04830, 0xFFE0A040, 0xFF903828, 0xFFF0D080};
    const int scale = kBandsSize / size;
    if (x * scale % 8 == 0) return 0xFFF8F0E0;
    return kBands[y * scale / 5 % std::size(kBands)];
}

}  // namespace

Monitors PlaySoft3d(Machine& machine, Driver& driver) {
    Stage stage{machine, driver, kScreen, Pipeline::Host};
    Direct3D& direct3d = stage.Direct3D();
    const SurfaceChain grass =
        direct3d.CreateTexture({kGrassSize, kGrassSize}, format::kRgb565, kGrassLevels);
    PaintLevels(grass, kGrassSize, GrassAt, true);
    const SurfaceChain bands =
        direct3d.CreateTexture({kBandsSize, kBandsSize}, format::kArgb8888, kBandsLevels);
    PaintLevels(bands, kBandsSize, BandsAt, false);

    Painter painter{direct3d, stage.Screen(), stage.Depth()};
    painter.Send(Setting());
    painter.DrawMesh(Commands{}.Texture(0, *grass), Land());

    // The globe is cut open at the top, so that its inside shows.
    painter.DrawMesh(Commands{}
                         .Texture(0, *bands)
                         .ClipPlane(0, {0.3f, -1, 0.2f, kGlobe.y + 1.2f - 0.3f * kGlobe.x - 0.2f * kGlobe.z})
                         .State(D3DRENDERSTATE_CLIPPLANEENABLE, 1),
                     Globe());
    painter.Send(Commands{}
                     .State(D3DRENDERSTATE_CLIPPLANEENABLE, 0)
                     .State(D3DRENDERSTATE_LIGHTING, FALSE)
                     .Texture(0, {})
                     .Draw(D3DPT_LINESTRIP, Ring().size() - 1),
                 {kColoredFormat, Ring()});

    D3DMATERIAL7 glass{};
    glass.diffuse = Rgba(0.55f, 0.8f, 1.0f, 0.45f);
    glass.ambient = Rgba(0.55f, 0.8f, 1.0f, 0.45f);
    glass.specular = Rgba(1, 1, 1);
    glass.power = 20;
    painter.DrawMesh(Commands{}
                         .Material(glass)
                         .State(D3DRENDERSTATE_LIGHTING, TRUE)
                         .State(D3DRENDERSTATE_SPECULARENABLE, TRUE)
                         .State(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE)
                         .State(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA)
                         .State(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA)
                         .State(D3DRENDERSTATE_ZWRITEENABLE, FALSE),
                     GlassCube());

    const std::vector<ScreenVertex> stars = Stars();
    painter.Send(Commands{}
                     .State(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE)
                     .State(D3DRENDERSTATE_FOGENABLE, FALSE)
                     .FloatState(D3DRS_POINTSIZE, 2)
                     .Draw(D3DPT_POINTLIST, stars.size())
                     .EndScene(),
                 {D3DFVF_TLVERTEX, stars});
    return Photograph(machine);
}

}  // namespace sim
