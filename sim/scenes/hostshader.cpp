// A vertex shader on the host: a flag waves from its pole over the rolling land. Everything is drawn by the
// commands of DirectX 8: the land through the fixed functions from buffers of the driver's with 32-bit
// indices, the pole from the application's memory, and the flag, a flat grid in a buffer of the driver's with
// 16-bit indices, through the shader. The shader bends the grid into a wave with a sine of its own, finds
// each place's normal from the wave's slopes, lights it with one directional light and a highlight, and
// passes the texture coordinates on.
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/runtime/d3d_buffer.h"
#include "sim/runtime/vs_assembler.h"
#include "sim/scenes/scene3d.h"

namespace sim {
namespace {

using namespace scene3d;

// The flag in its own plane: x from the pole out, y up from the lower edge; the wave moves it along z.
constexpr float kFlagWidth = 12, kFlagHeight = 7;
constexpr int kColumns = 32, kRows = 16;
constexpr Point kPoleFoot{-6.5f, 1.8f, -4};  // where the lower edge meets the pole
constexpr float kPoleRadius = 0.16f, kPoleBottom = -5, kPoleTop = kPoleFoot.y + kFlagHeight + 0.4f;

// Only the place on the flag and the texture coordinates: the shader makes the rest. A position of two
// floats is nothing that the vertex engine can fetch, so the shader stays on the host.
struct FlagVertex {
    float x, y;
    float u, v;
};

constexpr const char* kDeclaration =
    "stream 0\n"
    " v0 float2  ; place on the flag; z comes in as 0 and w as 1\n"
    " v1 float2  ; texture coordinates\n";

// c0-c3   the flag to the clip space, a column of the row-vector matrix in each
// c4      the phase's rates along x and y, 0, and the phase at the pole's foot
// c8      towards the light
// c9      the half vector, and the highlight's power in w
// c10-c12 ambient, diffuse and specular colour
constexpr const char* kShader =
    "vs.1.1\n"
    "def c5, 0.15915494, 0.5, 6.2831853, -3.1415927  ; 1 / 2pi, 1/2, 2pi, -pi\n"
    "def c6, 0.0000027557319, -0.00019841270, 0.0083333333, -0.16666667  ; the sine's terms\n"
    "def c7, 1.5707963, 1, 0, -1  ; pi/2, 1, 0, -1\n"
    "def c13, 0.11, 0, 0, 0  ; the wave's height for each unit from the pole\n"
    // The phase, and a quarter turn on for the cosine, brought into -pi..pi.
    "dp4 r0.x, v0, c4\n"
    "add r0.y, r0.x, c7.x\n"
    "mad r1.xy, r0, c5.x, c5.y\n"
    "frc r1.xy, r1\n"
    "mad r1.xy, r1, c5.z, c5.w\n"
    // sin a = a (1 + a² (-1/6 + a² (1/120 + a² (-1/5040 + a² / 362880)))), for both at once.
    "mul r2.xy, r1, r1\n"
    "mad r3.xy, r2, c6.x, c6.y\n"
    "mad r3.xy, r3, r2, c6.z\n"
    "mad r3.xy, r3, r2, c6.w\n"
    "mad r3.xy, r3, r2, c7.y\n"
    "mul r3.xy, r3, r1  ; the sine in x, the cosine in y\n"
    // The pole holds the flag: the wave grows with the distance from it.
    "mul r4.x, v0.x, c13.x\n"
    "mov r6.xyw, v0\n"
    "mul r6.z, r3.x, r4.x\n"
    "m4x4 oPos, r6, c0\n"
    // The slopes of z = h x sin(phase) give the normal that faces the camera: (dz/dx, dz/dy, -1).
    "mul r7.xy, r4.x, c4\n"
    "mul r7.xy, r7, r3.y\n"
    "mad r7.x, r3.x, c13.x, r7.x\n"
    "mov r7.z, c7.w\n"
    "dp3 r8.w, r7, r7\n"
    "rsq r8.w, r8.w\n"
    "mul r7.xyz, r7, r8.w\n"
    "dp3 r9.x, r7, c8\n"
    "dp3 r9.y, r7, c9\n"
    "mov r9.w, c9.w\n"
    "lit r10, r9\n"
    "mad oD0, c11, r10.y, c10\n"
    "mul oD1, c12, r10.z\n"
    "mov oT0.xy, v1\n";

constexpr DWORD kShaderHandle = 1;  // odd, as a shader's must be

constexpr int kBannerSize = 64;

// A blue field with a golden sun near the pole and a white edge along the top and the bottom.
Pixel BannerAt(int x, int y, int size) {
    const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
    if (v < 0.08f || v > 0.92f) return 0xFFF0F0F0;
    const float du = (u - 0.32f) * 1.7f, dv = v - 0.5f;
    if (du * du + dv * dv < 0.045f) return 0xFFF0C020;
    return 0xFF2040A0;
}

// c0-c4: where the flag lies and the moment of its wave.
std::vector<Float4> Placement() {
    const D3DMATRIX world = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {kPoleFoot.x, kPoleFoot.y, kPoleFoot.z, 1}}};
    const D3DMATRIX clip = Product(Product(world, CameraView()), CameraProjection(kScreen, kNear, kFar));
    std::vector<Float4> constants = ShaderColumns(clip);
    constexpr float kWaves = 1.5f, kAlongY = 0.4f, kMoment = 2.1f;
    constants.push_back({-2 * kPi * kWaves / kFlagWidth, kAlongY, 0, kMoment});
    return constants;
}

const Point kTowardsLight = Normalized({-0.5f, 0.6f, -1});

// c8-c12: the light, from the upper left in front of the flag, and the colours. The camera looks nearly
// along z, so one half vector serves the whole flag.
std::vector<Float4> Lighting() {
    const Point half = Normalized({kTowardsLight.x, kTowardsLight.y, kTowardsLight.z - 1});
    return {{kTowardsLight.x, kTowardsLight.y, kTowardsLight.z, 0},
            {half.x, half.y, half.z, 24},
            {0.3f, 0.3f, 0.34f, 1},
            {0.8f, 0.8f, 0.76f, 1},
            {0.45f, 0.45f, 0.4f, 0}};
}

// A strip around the pole, a top and a bottom vertex by turns.
std::vector<LitVertex> Pole() {
    constexpr int kAround = 10;
    std::vector<LitVertex> strip;
    for (int step = 0; step <= kAround; ++step) {
        const float angle = 2 * kPi * step / kAround;
        const Point normal{std::cos(angle), 0, std::sin(angle)};
        const float x = kPoleFoot.x - kPoleRadius + kPoleRadius * normal.x,
                    z = kPoleFoot.z + kPoleRadius * normal.z;
        strip.push_back({{x, kPoleTop, z}, normal, 0, 0});
        strip.push_back({{x, kPoleBottom, z}, normal, 0, 1});
    }
    return strip;
}

// The flat grid that the shader waves, row by row from the upper edge.
std::vector<FlagVertex> FlagAtRest() {
    std::vector<FlagVertex> vertices;
    for (int row = 0; row <= kRows; ++row) {
        for (int column = 0; column <= kColumns; ++column) {
            const float u = 1.0f * column / kColumns, v = 1.0f * row / kRows;
            vertices.push_back({u * kFlagWidth, (1 - v) * kFlagHeight, u, v});
        }
    }
    return vertices;
}

}  // namespace

Monitors PlayHostShader(Machine& machine, Driver& driver) {
    Stage stage{machine, driver, kScreen, Pipeline::VertexEngine};
    Direct3D& direct3d = stage.Direct3D();
    const SurfaceChain banner = direct3d.CreateTexture({kBannerSize, kBannerSize});
    PaintLevels(banner, kBannerSize, BannerAt, false);

    const GrassLand land{direct3d};
    const std::vector<LitVertex> pole = Pole();

    const std::vector<FlagVertex> vertices = FlagAtRest();
    Mesh grid;
    grid.AddGrid(kColumns, kRows);
    D3DBuffer vertexBuffer{direct3d, {}, vertices};
    D3DBuffer indexBuffer{direct3d, kIndexBuffer, grid.indices};

    const VsAssembly shader = Assembled(AssembleVertexShader(kShader), "shader");
    const VsAssembly declaration =
        Assembled(AssembleVertexDeclaration(kDeclaration, shader.constants), "declaration");

    Painter painter{direct3d, stage.Screen(), stage.Depth(), {.level = kDirectX8Level}};
    painter.Send(land.Draw(kScreen, kDaySky, kNear, kFar, kTowardsLight));

    painter.Send(Commands{}
                     .Texture(0, {})
                     .ColorOp(0, D3DTOP_SELECTARG1, D3DTA_DIFFUSE)
                     .Material(Matte(Rgba(0.7f, 0.68f, 0.62f)))
                     .UserStream(sizeof(LitVertex))
                     .DrawStream(D3DPT_TRIANGLESTRIP, static_cast<DWORD>(pole.size() - 2)),
                 {kLitFormat, pole});

    painter.Send(Commands{}
                     .State(D3DRENDERSTATE_SPECULARENABLE, TRUE)
                     .Texture(0, *banner)
                     .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)
                     .CreateShader(kShaderHandle, declaration.tokens, shader.tokens)
                     .Shader(kShaderHandle)
                     .ShaderConstants(0, Placement())
                     .ShaderConstants(8, Lighting())
                     .Stream(vertexBuffer, sizeof(FlagVertex))
                     .Indices(indexBuffer, sizeof(WORD))
                     .DrawStreamIndexed({D3DPT_TRIANGLELIST, 0, 0, static_cast<DWORD>(vertices.size()), 0,
                                         static_cast<DWORD>(grid.indices.size() / 3)})
                     .DeleteShader(kShaderHandle)
                     .EndScene());
    return Photograph(machine);
}

}  // namespace sim
