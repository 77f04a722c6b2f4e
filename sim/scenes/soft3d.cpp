// Direct3D on the host's transform and lighting: rolling grassland at dusk under a low sun, fading into fog,
// with a globe cut open by a plane, a ring of lines around it, a glass cube and the first stars. The land
// runs past the edges of the view and behind the eye, so that the frustum cuts it too.
#include <cmath>
#include <vector>

#include "sim/runtime/d3d_device.h"
#include "sim/runtime/direct3d.h"
#include "sim/scenes/scene.h"

namespace sim {
namespace {

constexpr SIZEL kScreen{640, 480};
constexpr float kPi = 3.14159265f;

constexpr D3DCOLOR kDusk = 0xFF506080;  // the sky and the fog
constexpr float kNear = 1, kFar = 80;
constexpr float kFogStart = 20, kFogEnd = 70;

struct Point {
    float x, y, z;
};

Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Point Cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Point Normalized(Point a) {
    const float length = std::sqrt(Dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Left-handed, for row vectors, as Direct3D has it.
D3DMATRIX LookingAt(Point eye, Point at) {
    const Point ahead = Normalized(at - eye);
    const Point right = Normalized(Cross({0, 1, 0}, ahead));
    const Point up = Cross(ahead, right);
    return {{{right.x, up.x, ahead.x, 0},
             {right.y, up.y, ahead.y, 0},
             {right.z, up.z, ahead.z, 0},
             {-Dot(right, eye), -Dot(up, eye), -Dot(ahead, eye), 1}}};
}

D3DMATRIX Perspective(float fieldOfView, float aspect) {
    const float height = 1 / std::tan(fieldOfView / 2);
    const float depth = kFar / (kFar - kNear);
    return {{{height / aspect, 0, 0, 0}, {0, height, 0, 0}, {0, 0, depth, 1}, {0, 0, -kNear * depth, 0}}};
}

// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1.
struct LitVertex {
    Point position;
    Point normal;
    float u, v;
};
constexpr DWORD kLitFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// D3DFVF_XYZ | D3DFVF_DIFFUSE.
struct ColoredVertex {
    Point position;
    D3DCOLOR color;
};
constexpr DWORD kColoredFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// D3DFVF_TLVERTEX.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};

struct Mesh {
    std::vector<LitVertex> vertices;
    std::vector<WORD> indices;

    // Two triangles for each cell of a grid of (columns + 1) × (rows + 1) vertices.
    void AddGrid(int columns, int rows) {
        for (int row = 0; row < rows; ++row) {
            for (int column = 0; column < columns; ++column) {
                const auto at = [&](int c, int r) { return static_cast<WORD>(r * (columns + 1) + c); };
                for (const WORD index : {at(column, row), at(column, row + 1), at(column + 1, row),
                                         at(column + 1, row), at(column, row + 1), at(column + 1, row + 1)})
                    indices.push_back(index);
            }
        }
    }
};

float HeightAt(float x, float z) {
    return 1.6f * std::sin(x / 5.5f) * std::cos(z / 7) + 0.9f * std::sin((x + 2 * z) / 9) - 1;
}

// The land spans more than the view, before and behind the eye.
Mesh Land() {
    constexpr int kCells = 40;
    constexpr float kExtent = 64, kStep = 2 * kExtent / kCells, kSlope = 0.05f, kTextureRepeat = 6;
    Mesh mesh;
    for (int row = 0; row <= kCells; ++row) {
        for (int column = 0; column <= kCells; ++column) {
            const float x = column * kStep - kExtent, z = row * kStep - kExtent;
            const Point normal =
                Normalized({(HeightAt(x - kSlope, z) - HeightAt(x + kSlope, z)) / (2 * kSlope), 1,
                            (HeightAt(x, z - kSlope) - HeightAt(x, z + kSlope)) / (2 * kSlope)});
            mesh.vertices.push_back({{x, HeightAt(x, z), z}, normal, x / kTextureRepeat, z / kTextureRepeat});
        }
    }
    mesh.AddGrid(kCells, kCells);
    return mesh;
}

constexpr Point kGlobe{-5, 1.2f, 4};
constexpr float kGlobeRadius = 3;

Mesh Globe() {
    constexpr int kAround = 24, kDown = 12;
    Mesh mesh;
    for (int row = 0; row <= kDown; ++row) {
        const float latitude = kPi * row / kDown;
        for (int column = 0; column <= kAround; ++column) {
            const float longitude = 2 * kPi * column / kAround;
            const Point normal{std::sin(latitude) * std::cos(longitude), std::cos(latitude),
                               std::sin(latitude) * std::sin(longitude)};
            mesh.vertices.push_back({{kGlobe.x + kGlobeRadius * normal.x, kGlobe.y + kGlobeRadius * normal.y,
                                      kGlobe.z + kGlobeRadius * normal.z},
                                     normal,
                                     2.0f * column / kAround,
                                     1.0f * row / kDown});
        }
    }
    mesh.AddGrid(kAround, kDown);
    return mesh;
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

constexpr int kGrassSize = 64, kGrassLevels = 7;
constexpr int kBandsSize = 32, kBandsLevels = 6;

// Grass in two greens, with a few paler tufts; each level is the one above at half the size.
Pixel GrassAt(int x, int y, int size) {
    const int scale = kGrassSize / size;
    const int gx = x * scale, gy = y * scale;
    const bool light = ((gx / 16) + (gy / 16)) % 2;
    const bool tuft = (gx * 7 + gy * 13) % 29 < 3;
    const int green = (light ? 0xB0 : 0x88) + (tuft ? 0x30 : 0);
    return 0xFF000000 | (light ? 0x60 : 0x40) << 16 | green << 8 | (tuft ? 0x50 : 0x30);
}

D3DCOLORVALUE Rgba(float r, float g, float b, float a = 1) {
    return {r, g, b, a};
}

class Painter {
public:
    Painter(Direct3D& direct3d, DdSurface& target, DdSurface& depth) : device_{direct3d, target, &depth} {
        Expect(static_cast<bool>(device_), "create the Direct3D device");
    }

    void Send(const Commands& commands, const Vertices& vertices = {}) {
        Expect(device_.Send(commands, vertices) == kDrawn, "draw");
    }

    void DrawMesh(const Commands& states, const Mesh& mesh) {
        Commands commands = states;
        Send(commands.DrawIndexed(D3DPT_TRIANGLELIST, mesh.indices), {kLitFormat, mesh.vertices});
    }

private:
    D3DDevice device_;
};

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

    const Point eye{0, 5, -22};
    return std::move(Commands{}
                         .BeginScene()
                         .Viewport({0, 0, kScreen.cx, kScreen.cy})
                         .ZRange(0, 1)
                         .Clear({.color = kDusk}, {{0, 0, kScreen.cx, kScreen.cy}})
                         .Transform(D3DTRANSFORMSTATE_WORLD, kIdentity)
                         .Transform(D3DTRANSFORMSTATE_VIEW, LookingAt(eye, {0, 1.5f, 6}))
                         .Transform(D3DTRANSFORMSTATE_PROJECTION,
                                    Perspective(1.0f, static_cast<float>(kScreen.cx) / kScreen.cy))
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

Pixel As565(Pixel argb) {
    return (argb >> 8 & 0xF800) | (argb >> 5 & 0x07E0) | (argb >> 3 & 0x001F);
}

void PaintLevels(const SurfaceChain& texture, int size, Pixel (*texelAt)(int x, int y, int size),
                 bool is565) {
    Expect(static_cast<bool>(texture), "create a texture");
    for (int level = 0; level < texture.Count(); ++level) {
        Paint(texture[level], [=](int x, int y) {
            const Pixel argb = texelAt(x, y, size >> level);
            return is565 ? As565(argb) : argb;
        });
    }
}

}  // namespace

Monitors PlaySoft3d(Machine& machine, Driver& driver) {
    machine.miniport.Registry().blocks[{RegScope::Driver, u"DevAzAriv", u"ForceSwTnL"}] = {1, 0, 0, 0};
    Display display{machine.engine, driver, machine.miniport.Handle(0)};
    Expect(display.Enable({.width = kScreen.cx, .height = kScreen.cy, .bitsPerPixel = 32, .refresh = 60}),
           "enable head 0");
    DirectDraw directDraw{display};
    Direct3D direct3d{directDraw};
    const SurfaceChain screen = directDraw.CreatePrimary(1, DDSCAPS_3DDEVICE);
    const SurfaceChain depth = direct3d.CreateDepth(kScreen);
    Expect(screen && depth, "create the screen and its depth buffer");
    const SurfaceChain grass =
        direct3d.CreateTexture({kGrassSize, kGrassSize}, format::kRgb565, kGrassLevels);
    PaintLevels(grass, kGrassSize, GrassAt, true);
    const SurfaceChain bands =
        direct3d.CreateTexture({kBandsSize, kBandsSize}, format::kArgb8888, kBandsLevels);
    PaintLevels(bands, kBandsSize, BandsAt, false);

    Painter painter{direct3d, *screen, *depth};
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
