// What the 3-D scenes share: a little vector arithmetic, the camera, the rolling land and its grass, and a
// painter that stops the scene when the driver refuses a draw.
#pragma once

#include <vector>

#include "sim/runtime/d3d_buffer.h"
#include "sim/runtime/d3d_device.h"
#include "sim/runtime/direct3d.h"
#include "sim/runtime/vs_assembler.h"
#include "sim/scenes/scene.h"

namespace sim::scene3d {

constexpr float kPi = 3.14159265f;

// The frame that the 3-D scenes draw, the depth that their cameras see, and the daytime sky.
constexpr SIZEL kScreen{640, 480};
constexpr float kNear = 1, kFar = 90;
constexpr D3DCOLOR kDaySky = 0xFF6890C8;

struct Point {
    float x, y, z;
};

Point operator-(Point a, Point b);
Point Cross(Point a, Point b);
float Dot(Point a, Point b);
Point Normalized(Point a);

// Left-handed, for row vectors, as Direct3D has it.
D3DMATRIX LookingAt(Point eye, Point at);
D3DMATRIX Perspective(float fieldOfView, float aspect, float nearZ, float farZ);

// a, then b, for row vectors.
D3DMATRIX Product(const D3DMATRIX& a, const D3DMATRIX& b);

D3DCOLORVALUE Rgba(float r, float g, float b, float a = 1);

// A material that reflects the light and the ambient in the one colour, and perhaps glows.
D3DMATERIAL7 Matte(D3DCOLORVALUE colour, D3DCOLORVALUE emissive = {});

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
    void AddGrid(int columns, int rows);
};

// Rolling land that spans more than the view, before and behind the eye.
Mesh Land();

// Twenty-four columns around and twelve rows from the top pole down; u goes twice around, v once down.
Mesh Sphere(Point centre, float radius);

constexpr int kGrassSize = 64, kGrassLevels = 7;

// Grass in two greens, with a few paler tufts; each level is the one above at half the size.
Pixel GrassAt(int x, int y, int size);

// Paints every level of the chain, level n at size >> n; a 565 texture gets the colours in 565.
void PaintLevels(const SurfaceChain& texture, int size, Pixel (*texelAt)(int x, int y, int size), bool is565);

enum class Pipeline { Host, VertexEngine };

// Head 0 in 32 bits, showing a screen that Direct3D draws into, with a depth buffer; the pipeline that
// transforms and lights is chosen before the driver starts the head.
class Stage {
public:
    Stage(Machine& machine, Driver& driver, SIZEL size, Pipeline pipeline);

    sim::Direct3D& Direct3D() { return direct3d_; }
    DdSurface& Screen() { return *screen_; }
    DdSurface& Depth() { return *depth_; }

private:
    Display display_;
    DirectDraw directDraw_;
    sim::Direct3D direct3d_;
    SurfaceChain screen_, depth_;
};

// A matrix as a shader reads it from four constants: a column of the row-vector matrix in each.
std::vector<Float4> ShaderColumns(const D3DMATRIX& matrix);

// The assembled shader or declaration; the scene stops when the text does not assemble.
VsAssembly Assembled(const VsAssembly& assembly, const char* what);

// The camera that every 3-D scene looks through.
D3DMATRIX CameraView();
D3DMATRIX CameraProjection(SIZEL size, float nearZ, float farZ);

// Begins the scene, clears it to the colour and sets that camera.
Commands Camera(SIZEL size, D3DCOLOR clear, float nearZ, float farZ);

// The rolling land under its grass, in buffers of the driver's with 32-bit indices.
class GrassLand {
public:
    explicit GrassLand(sim::Direct3D& direct3d);

    // Begins the scene with the camera and draws the land through the fixed functions, lit by a sun that
    // lies that way; depth, lighting and the grass's texture stage stay set.
    Commands Draw(SIZEL size, D3DCOLOR sky, float nearZ, float farZ, Point towardsSun) const;

private:
    Mesh mesh_;
    std::vector<DWORD> indices_;
    SurfaceChain grass_;
    D3DBuffer vertexBuffer_, indexBuffer_;
};

class Painter {
public:
    Painter(Direct3D& direct3d, DdSurface& target, DdSurface& depth, const DeviceOptions& options = {});

    void Send(const Commands& commands, const Vertices& vertices = {});
    void DrawMesh(const Commands& states, const Mesh& mesh);

private:
    D3DDevice device_;
};

}  // namespace sim::scene3d
