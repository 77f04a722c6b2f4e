/*
 * Supplies what the 3-D scenes share: vector and matrix arithmetic, meshes, textures, a camera,
 * and the classes that set up Direct3D and send it commands. A Stage brings up head 0, then
 * DirectDraw, Direct3D, the screen and its depth buffer, and a Painter draws on those surfaces.
 * State set by one command list stands for the next, so GrassLand::Draw goes first: it opens and
 * clears the scene and sets the camera, sun and depth test that later meshes rely on. The caller
 * ends the scene.
 */
#include "sim/scenes/scene3d.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace sim::scene3d {

Point operator-(Point a, Point b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Point Cross(Point a, Point b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(Point a, Point b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector must have a length: a zero vector divides zero by zero and gives NaN in each
// component.
Point Normalized(Point a) {
    const float length = std::sqrt(Dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Points are row vectors, so the camera's axes fill the columns and the last row carries the eye
// to the origin. The axes are left-handed: looking along +z, Cross({0, 1, 0}, {0, 0, 1}) gives +x
// as right. The view must not run straight up or down, where that product is zero.
D3DMATRIX LookingAt(Point eye, Point at) {
    const Point ahead = Normalized(at - eye);
    const Point right = Normalized(Cross({0, 1, 0}, ahead));
    const Point up = Cross(ahead, right);
    return {{{right.x, up.x, ahead.x, 0},
             {right.y, up.y, ahead.y, 0},
             {right.z, up.z, ahead.z, 0},
             {-Dot(right, eye), -Dot(up, eye), -Dot(ahead, eye), 1}}};
}

// Takes the vertical field of view in radians. The 1 in the third row copies z into w, and
// dividing by w then maps nearZ to 0 and farZ to 1: at farZ, (farZ - nearZ) * depth / farZ = 1.
D3DMATRIX Perspective(float fieldOfView, float aspect, float nearZ, float farZ) {
    const float height = 1 / std::tan(fieldOfView / 2);
    const float depth = farZ / (farZ - nearZ);
    return {{{height / aspect, 0, 0, 0}, {0, height, 0, 0}, {0, 0, depth, 1}, {0, 0, -nearZ * depth, 0}}};
}

// With row vectors, the result applies a first and b second.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX product{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            for (int k = 0; k < 4; ++k) product.m[row][column] += a.m[row][k] * b.m[k][column];
        }
    }
    return product;
}

D3DCOLORVALUE Rgba(float r, float g, float b, float a) {
    return {r, g, b, a};
}

D3DMATERIAL7 Matte(D3DCOLORVALUE colour, D3DCOLORVALUE emissive) {
    // The specular colour stays zero, so the surface shows no highlight.
    D3DMATERIAL7 material{};
    material.diffuse = colour;
    material.ambient = colour;
    material.emissive = emissive;
    return material;
}

// Expects (columns + 1) * (rows + 1) vertices, row by row from index 0, so a mesh holds one grid.
// Each cell gives two triangles: in a grid 40 cells wide, the first takes 0, 41, 1 and 1, 41, 42.
// The indices are WORDs, which limits the grid to 65536 vertices.
void Mesh::AddGrid(int columns, int rows) {
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const auto at = [&](int c, int r) { return static_cast<WORD>(r * (columns + 1) + c); };
            for (const WORD index : {at(column, row), at(column, row + 1), at(column + 1, row),
                                     at(column + 1, row), at(column, row + 1), at(column + 1, row + 1)})
                indices.push_back(index);
        }
    }
}

namespace {

float HeightAt(float x, float z) {
    return 1.6f * std::sin(x / 5.5f) * std::cos(z / 7) + 0.9f * std::sin((x + 2 * z) / 9) - 1;
}

// Keeps the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF8040 becomes 0xFC08.
Pixel As565(Pixel argb) {
    return (argb >> 8 & 0xF800) | (argb >> 5 & 0x07E0) | (argb >> 3 & 0x001F);
}

}  // namespace

Mesh Land() {
    constexpr int kCells = 40;
    constexpr float kExtent = 64, kStep = 2 * kExtent / kCells, kSlope = 0.05f, kTextureRepeat = 6;
    Mesh mesh;
    for (int row = 0; row <= kCells; ++row) {
        for (int column = 0; column <= kCells; ++column) {
            const float x = column * kStep - kExtent, z = row * kStep - kExtent;
            // The normal of a height field is (-dh/dx, 1, -dh/dz), and taking the lower side minus
            // the higher supplies the minus sign. Sampling HeightAt instead of neighbouring
            // vertices spares the edges a special case.
            const Point normal =
                Normalized({(HeightAt(x - kSlope, z) - HeightAt(x + kSlope, z)) / (2 * kSlope), 1,
                            (HeightAt(x, z - kSlope) - HeightAt(x, z + kSlope)) / (2 * kSlope)});
            mesh.vertices.push_back({{x, HeightAt(x, z), z}, normal, x / kTextureRepeat, z / kTextureRepeat});
        }
    }
    mesh.AddGrid(kCells, kCells);
    return mesh;
}

Mesh Sphere(Point centre, float radius) {
    constexpr int kAround = 24, kDown = 12;
    Mesh mesh;
    for (int row = 0; row <= kDown; ++row) {
        const float latitude = kPi * row / kDown;
        // The last column repeats the positions of the first with 2 instead of 0 as its texture
        // coordinate. Sharing those vertices would squeeze the whole texture backwards into the
        // last strip.
        for (int column = 0; column <= kAround; ++column) {
            const float longitude = 2 * kPi * column / kAround;
            const Point normal{std::sin(latitude) * std::cos(longitude), std::cos(latitude),
                               std::sin(latitude) * std::sin(longitude)};
            mesh.vertices.push_back(
                {{centre.x + radius * normal.x, centre.y + radius * normal.y, centre.z + radius * normal.z},
                 normal,
                 2.0f * column / kAround,
                 1.0f * row / kDown});
        }
    }
    mesh.AddGrid(kAround, kDown);
    return mesh;
}

Pixel GrassAt(int x, int y, int size) {
    // Working in the coordinates of the largest level gives each level the same pattern. At half
    // size the scale is 2, so texel (8, 0) reads as (16, 0), in the light square next to the
    // corner. The size must not exceed kGrassSize, or the scale becomes 0.
    const int scale = kGrassSize / size;
    const int gx = x * scale, gy = y * scale;
    const bool light = ((gx / 16) + (gy / 16)) % 2;
    const bool tuft = (gx * 7 + gy * 13) % 29 < 3;
    const int green = (light ? 0xB0 : 0x88) + (tuft ? 0x30 : 0);
    return 0xFF000000 | (light ? 0x60 : 0x40) << 16 | green << 8 | (tuft ? 0x50 : 0x30);
}

void PaintLevels(const SurfaceChain& texture, int size, Pixel (*texelAt)(int x, int y, int size),
                 bool is565) {
    Expect(static_cast<bool>(texture), "create a texture");
    for (int level = 0; level < texture.Count(); ++level) {
        Paint(texture[level], [=](int x, int y) {
            // The size halves with each level, so it must start as that of level 0. The flag has
            // to agree with the texture's format, as nothing here checks it.
            const Pixel argb = texelAt(x, y, size >> level);
            return is565 ? As565(argb) : argb;
        });
    }
}

namespace {

// Returns the engine so that it can stand in the initialiser of display_, which puts the registry
// value in place before the display is constructed. The first byte is 1 for the host and 0
// otherwise.
Engine& Choosing(Machine& machine, Pipeline pipeline) {
    const BYTE onHost = pipeline == Pipeline::Host;
    machine.miniport.Registry().blocks[{RegScope::Driver, u"DevAzAriv", u"ForceSwTnL"}] = {onHost, 0, 0, 0};
    return machine.engine;
}

// Passes the display through, so that it is already enabled when DirectDraw is built on it.
Display& Enabled(Display& display, SIZEL size) {
    Expect(display.Enable({.width = size.cx, .height = size.cy, .bitsPerPixel = 32, .refresh = 60}),
           "enable head 0");
    return display;
}

}  // namespace

// Each member is built from earlier ones, and C++ initialises them in the order the class declares
// them, not the order of this list. That declaration order must stay display, DirectDraw,
// Direct3D, then the surfaces.
Stage::Stage(Machine& machine, Driver& driver, SIZEL size, Pipeline pipeline)
    : display_{Choosing(machine, pipeline), driver, machine.miniport.Handle(0)},
      directDraw_{Enabled(display_, size)},
      direct3d_{directDraw_},
      screen_{directDraw_.CreatePrimary(1, DDSCAPS_3DDEVICE)},
      depth_{direct3d_.CreateDepth(size)} {
    Expect(screen_ && depth_, "create the screen and its depth buffer");
}

// Each entry is a column, because a row vector times the matrix is one dot product per column. A
// translation, held in the last row, ends up in the fourth component of the entries.
std::vector<Float4> ShaderColumns(const D3DMATRIX& matrix) {
    constexpr int kColumns = 4;
    std::vector<Float4> columns;
    columns.reserve(kColumns);
    for (int column = 0; column < kColumns; ++column)
        columns.push_back(
            {matrix.m[0][column], matrix.m[1][column], matrix.m[2][column], matrix.m[3][column]});
    return columns;
}

VsAssembly Assembled(const VsAssembly& assembly, const char* what) {
    if (!assembly)
        throw std::runtime_error{std::string{"the "} + what + " does not assemble: " + assembly.error};
    return assembly;
}

D3DMATRIX CameraView() {
    return LookingAt({0, 5, -22}, {0, 1.5f, 6});
}

D3DMATRIX CameraProjection(SIZEL size, float nearZ, float farZ) {
    // Without the cast the division would be between integers, and 640 / 480 would give 1.
    return Perspective(1.0f, static_cast<float>(size.cx) / size.cy, nearZ, farZ);
}

Commands Camera(SIZEL size, D3DCOLOR clear, float nearZ, float farZ) {
    // Leaves the scene open for the meshes that follow. The identity world matrix lets them give
    // their vertices in world coordinates.
    return std::move(Commands{}
                         .BeginScene()
                         .Viewport({0, 0, size.cx, size.cy})
                         .ZRange(0, 1)
                         .Clear({.color = clear}, {{0, 0, size.cx, size.cy}})
                         .Transform(D3DTRANSFORMSTATE_WORLD, kIdentity)
                         .Transform(D3DTRANSFORMSTATE_VIEW, CameraView())
                         .Transform(D3DTRANSFORMSTATE_PROJECTION, CameraProjection(size, nearZ, farZ)));
}

// The mesh comes first, as the index list and both buffers are filled from it. The indices are
// copied from WORDs into a list of their own, whose elements must match the DWORD stride that Draw
// gives.
GrassLand::GrassLand(sim::Direct3D& direct3d)
    : mesh_{Land()},
      indices_(mesh_.indices.begin(), mesh_.indices.end()),
      grass_{direct3d.CreateTexture({kGrassSize, kGrassSize})},
      vertexBuffer_{direct3d, {.format = kLitFormat}, mesh_.vertices},
      indexBuffer_{direct3d, kIndexBuffer, indices_} {
    PaintLevels(grass_, kGrassSize, GrassAt, false);
}

Commands GrassLand::Draw(SIZEL size, D3DCOLOR sky, float nearZ, float farZ, Point towardsSun) const {
    D3DLIGHT7 sun{};
    sun.dltType = D3DLIGHT_DIRECTIONAL;
    sun.dcvDiffuse = Rgba(0.85f, 0.85f, 0.8f);
    // Direct3D wants the direction in which the light travels, the opposite of the one towards the
    // sun.
    sun.dvDirection = {-towardsSun.x, -towardsSun.y, -towardsSun.z};
    return Camera(size, sky, nearZ, farZ)
        .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
        .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
        .State(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL)
        .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE)
        .State(D3DRENDERSTATE_LIGHTING, TRUE)
        .State(D3DRENDERSTATE_AMBIENT, 0xFF505058)
        .Light(0, sun)
        .Material(Matte(Rgba(0.9f, 0.95f, 0.85f)))
        .Texture(0, *grass_)
        .StageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR)
        .StageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR)
        .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)
        .AlphaOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE)
        .Shader(kLitFormat)
        .Stream(vertexBuffer_, sizeof(LitVertex))
        .Indices(indexBuffer_, sizeof(DWORD))
        .DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, static_cast<DWORD>(mesh_.vertices.size()), 0,
                            static_cast<DWORD>(mesh_.indices.size() / 3)});
}

Painter::Painter(Direct3D& direct3d, DdSurface& target, DdSurface& depth, const DeviceOptions& options)
    : device_{direct3d, target, &depth, options} {
    Expect(static_cast<bool>(device_), "create the Direct3D device");
}

void Painter::Send(const Commands& commands, const Vertices& vertices) {
    Expect(device_.Send(commands, vertices) == kDrawn, "draw");
}

void Painter::DrawMesh(const Commands& states, const Mesh& mesh) {
    // Works on a copy, so the caller's list does not gain the draw call and can be used again.
    // With an empty list the mesh is drawn in the state left by earlier sends, as PlayMultipass
    // does for its panels.
    Commands commands = states;
    Send(commands.DrawIndexed(D3DPT_TRIANGLELIST, mesh.indices), {kLitFormat, mesh.vertices});
}

}  // namespace sim::scene3d
