// Direct3D on head 0: state changes, triangles by each way that they reach the chip, through a vertex shader
// too, and shader compiles, under the vertex engine and under the host pipeline.
#include <string>
#include <type_traits>
#include <vector>

#include "d3d/context.h"
#include "sim/bench/measure.h"
#include "sim/runtime/vs_assembler.h"
#include "sim/scenes/scene3d.h"
#include "vertex_engine/shader_record.h"

namespace sim::bench {
namespace {

using scene3d::ColoredVertex;
using scene3d::Pipeline;
using scene3d::ScreenVertex;
using scene3d::Stage;

constexpr SIZEL kScreen = {320, 240};
constexpr DWORD kShaderHandle = 1;  // odd, as a shader's must be
constexpr int kShadedTriangles = 100;

// Ten instructions, counting m4x4 as one and leaving out the def. The constant c8 supplies 0 as
// the lower clamp (w), 0.5 as the factor on alpha (y) and 1 as the upper clamp (z); c0 to c3 are
// the transform.
constexpr const char* kShader =
    "vs.1.1\n"
    "def c8, 0.25, 0.5, 1, 0\n"
    "m4x4 oPos, v0, c0\n"
    "dp3 r0.x, v1, c4\n"
    "max r0.x, r0.x, c8.w\n"
    "mad r1, c5, r0.x, c6\n"
    "mul r1.w, r1.w, c8.y\n"
    "add r2, v0, -c7\n"
    "dp3 r2.w, r2, r2\n"
    "rsq r2.w, r2.w\n"
    "mul oT0.xy, r2.xy, r2.w\n"
    "min oD0, r1, c8.z\n";
// Has to agree with ShadedVertex field by field, since the stream is described by this text and by
// the size of that struct.
constexpr const char* kDeclaration =
    "stream 0\n"
    " v0 float3\n"
    " v1 float3\n";
// A position of two floats is nothing that the vertex engine can fetch, so the shader runs on the host.
constexpr const char* kHostDeclaration =
    "stream 0\n"
    " v0 float2\n"
    " v1 float3\n";

// The pipeline does not choose where a shader runs: its declaration does.
struct ShaderRoute {
    // Goes into the names of the measurements and into the failure messages.
    const char* where;
    const char* declaration;
    // What ExpectShaderOn compares with the driver's record, so that no figure is filed under the
    // wrong compiler.
    bool bOnEngine;
};
constexpr ShaderRoute kEngineRoute = {"engine", kDeclaration, true};
constexpr ShaderRoute kHostRoute = {"host", kHostDeclaration, false};

// The four rows of the shader's transform, which leaves the vertices where they are.
const std::vector<Float4> kIdentityRows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// What the shader's declarations read: a position and a normal.
struct ShadedVertex {
    scene3d::Point position;
    scene3d::Point normal;
};
// Matches kHostDeclaration: the position has lost its z, so the normal starts after two floats.
struct FlatShadedVertex {
    float x, y;
    scene3d::Point normal;
};

// Small triangles in rows across the screen, or a strip along them: each at its own place, so that none is
// culled or clipped.
template <typename Vertex, typename Place>
std::vector<Vertex> Corners(int triangles, bool strip, Place place) {
    std::vector<Vertex> vertices;
    // A list takes three vertices for each triangle; a strip takes two to start and one more for
    // each, so 100 triangles need 300 or 102.
    const int count = strip ? triangles + 2 : 3 * triangles;
    for (int i = 0; i < count; ++i) {
        // In a strip, vertices go in pairs, the upper left and lower right of one place: (8, 8),
        // (16, 16), then (18, 8), (26, 16).
        const int triangle = strip ? i / 2 : i / 3;
        const int corner = strip ? i % 2 : i % 3;
        // Places are 10 pixels apart, 30 to a row and 22 rows, and start over after 660 triangles.
        // The farthest corner is at x = 8 + 290 + 8 = 306 and y = 8 + 210 + 8 = 226, inside the
        // 320 by 240 screen even for 1000 triangles. List triangle 31 starts at (18, 18).
        const float x = 8 + (triangle % 30) * 10 + (corner == 1 ? 8 : 0);
        const float y = 8 + (triangle / 30 % 22) * 10 + (corner == 2 || (strip && corner == 1) ? 8 : 0);
        vertices.push_back(place(x, y));
    }
    return vertices;
}

std::vector<ScreenVertex> OnScreen(int triangles, bool strip = false) {
    // Depth 0.5 lies inside the depth range, and the 1 after it is the reciprocal of w, so the
    // position is used as it stands.
    return Corners<ScreenVertex>(
        triangles, strip, [](float x, float y) { return ScreenVertex{x, y, 0.5f, 1, 0xFF40A050, 0, 0, 0}; });
}

// In clip space: the transforms are left as they start, at the identity.
std::vector<ColoredVertex> InSpace(int triangles, bool strip = false) {
    return Corners<ColoredVertex>(triangles, strip, [](float x, float y) {
        // Pixels become clip coordinates, with y turned over because clip space points up: (8, 8)
        // becomes (-0.95, 0.933), and the centre (160, 120) becomes (0, 0).
        return ColoredVertex{{x / kScreen.cx * 2 - 1, 1 - y / kScreen.cy * 2, 0.5f}, 0xFF3070D0};
    });
}

template <typename Vertex>
std::vector<Vertex> ShadedInSpace(int triangles) {
    return Corners<Vertex>(triangles, false, [](float x, float y) {
        const float clipX = x / kScreen.cx * 2 - 1, clipY = 1 - y / kScreen.cy * 2;
        // Decided at compile time because the two vertex types take different initialisers; in an
        // ordinary if, both branches would have to compile for each type.
        if constexpr (std::is_same_v<Vertex, ShadedVertex>) {
            return Vertex{{clipX, clipY, 0.5f}, {0, 0, -1}};
        } else {
            return Vertex{clipX, clipY, {0, 0, -1}};
        }
    });
}

std::vector<WORD> Sequence(int count) {
    // Indices are 16 bits wide, so a count above 65536 would wrap around to 0.
    std::vector<WORD> indices(count);
    for (int i = 0; i < count; ++i) indices[i] = i;
    return indices;
}

// One DrawPrimitives2 call, laid out once, so that each round costs the runtime no more than the call.
class Batch {
public:
    template <typename Vertex>
    Batch(const Commands& commands, DWORD format, const std::vector<Vertex>& vertices)
        : Batch{commands, format, static_cast<DWORD>(vertices.size())} {
        // The vertices are copied into the batch, so the caller's vector may be a temporary. The
        // delegated constructor has already set up the commands by now.
        const auto bytes = std::as_bytes(std::span{vertices});
        vertices_.assign(bytes.begin(), bytes.end());
        // Tells the driver that the vertices are a plain memory pointer; without the flag it would
        // take the same field for a vertex surface.
        data_.dwFlags |= D3DHALDP2_USERMEMVERTICES;
        data_.lpVertices = vertices_.data();
    }

    // The batch keeps just the buffer's address, so the buffer must outlive it.
    Batch(const Commands& commands, D3DBuffer& buffer, DWORD count)
        : Batch{commands, buffer.Format(), count} {
        data_.lpDDVertex = &buffer;
    }

    // data_ points into this very object, at its surfaces and vectors; a copy would go on pointing
    // into the original.
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void Send(D3DDevice& device) const { Expect(device.Send(data_) == kDrawn, "draw"); }

private:
    Batch(const Commands& commands, DWORD format, DWORD count)
        : commands_(commands.Bytes().begin(), commands.Bytes().end()) {
        // The driver reaches the commands through a chain: the call's data, the local surface, the
        // global surface, then the bytes. The vector must not grow afterwards, or this address
        // would go stale.
        commandGlobal_.fpVidMem = reinterpret_cast<FLATPTR>(commands_.data());
        commandSurface_.lpGbl = &commandGlobal_;
        data_.lpDDCommands = &commandSurface_;
        // The command length is in bytes, while the vertex length below counts vertices.
        data_.dwCommandLength = commands_.size();
        data_.dwVertexType = format;
        data_.dwVertexLength = count;
    }

    std::vector<BYTE> commands_;
    std::vector<std::byte> vertices_;
    // Zeroed, so the fields that the constructors do not set reach the driver as 0 or null.
    DD_SURFACE_GLOBAL commandGlobal_{};
    DD_SURFACE_LOCAL commandSurface_{};
    D3DNTHAL_DRAWPRIMITIVES2DATA data_{};
};

// One simulated computer with two devices on the same screen and depth buffer. The fixed-function
// draws go to device_ and the shaders to shaderDevice_, and the states set on either persist from
// one measurement to the next.
class Scene {
public:
    Scene(Bench& bench, Pipeline pipeline, const char* where)
        : bench_{bench},
          where_{where},
          stage_{computer_.machine, computer_.driver, kScreen, pipeline},
          device_{stage_.Direct3D(), stage_.Screen(), &stage_.Depth()},
          shaderDevice_{stage_.Direct3D(), stage_.Screen(), &stage_.Depth(), {.level = kDirectX8Level}} {
        Expect(device_ && shaderDevice_, "create the Direct3D devices");
        // The starting point of the fixed-function draws: no depth test, so overlapping triangles
        // from earlier rounds still get drawn, and neither culling nor lighting. A method that
        // changes one of these has to put it back.
        Send(Commands{}
                 .BeginScene()
                 .State(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE)
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .State(D3DRENDERSTATE_LIGHTING, FALSE));
        const D3DContext* const pContext = FindContext(device_.Handle());
        const std::string step =
            std::string{"take the fixed-function draws through the "} + where + " pipeline";
        // The driver's own context shows which pipeline it took; a mismatch stops here, before any
        // figure is recorded under the wrong name.
        Expect(pContext && pContext->bSwTnL == (pipeline == Pipeline::Host), step.c_str());
    }

    template <typename Vertices>
    std::optional<Figures> Draw(const std::string& what, const Commands& commands, DWORD format,
                                const Vertices& vertices) {
        // Built outside the timed function, so copying the commands and vertices does not count.
        const Batch batch{commands, format, vertices};
        return Measure(what, batch);
    }

    std::optional<Figures> DrawFromBuffer(const std::string& what, const Commands& commands,
                                          const std::vector<ColoredVertex>& vertices) {
        // Declared before the batch so that it is destroyed after it, since the batch holds its
        // address.
        D3DBuffer buffer{stage_.Direct3D(), {.format = scene3d::kColoredFormat}, vertices};
        const Batch batch{commands, buffer, static_cast<DWORD>(vertices.size())};
        return Measure(what, batch);
    }

    void MeasureStateChanges() {
        const std::vector<ScreenVertex> one = OnScreen(1);
        Draw("one triangle, states unchanged", Commands{}.Draw(D3DPT_TRIANGLELIST, 1), D3DFVF_TLVERTEX, one);
        Commands changes;
        bool on = false;
        // Each call flips the flag and builds the opposite set of values. Seven render states, two
        // filters and the colour operation make the ten.
        const auto toggle = [&] {
            on = !on;
            return Commands{}
                .State(D3DRENDERSTATE_ZFUNC, on ? D3DCMP_LESS : D3DCMP_LESSEQUAL)
                .State(D3DRENDERSTATE_ALPHABLENDENABLE, on)
                .State(D3DRENDERSTATE_SRCBLEND, on ? D3DBLEND_SRCALPHA : D3DBLEND_ONE)
                .State(D3DRENDERSTATE_DESTBLEND, on ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO)
                .State(D3DRENDERSTATE_FOGENABLE, on)
                .State(D3DRENDERSTATE_FOGCOLOR, on ? 0x808080 : 0)
                .State(D3DRENDERSTATE_DITHERENABLE, on)
                .StageState(0, D3DTSS_MINFILTER, on ? D3DTFN_LINEAR : D3DTFN_POINT)
                .StageState(0, D3DTSS_MAGFILTER, on ? D3DTFG_LINEAR : D3DTFG_POINT)
                .ColorOp(0, on ? D3DTOP_SELECTARG1 : D3DTOP_MODULATE, D3DTA_DIFFUSE)
                .Draw(D3DPT_TRIANGLELIST, 1);
        };
        // The first batch gets the "on" values and the second the "off" ones. Sent in turn, each
        // finds every one of the ten states different from what it sets, so none can be passed
        // over as unchanged.
        const Batch first{toggle(), D3DFVF_TLVERTEX, one}, second{toggle(), D3DFVF_TLVERTEX, one};
        // A round ends with the second batch, which leaves blending and fog off for the
        // measurements that follow.
        bench_.Measure(Named("ten states changed, one triangle"), computer_.machine, [&] {
            first.Send(device_);
            second.Send(device_);
        });
    }

    // Ten times the triangles of the first, through the same way.
    template <typename Make>
    void DrawTenfold(const std::string& what, Make make) {
        // The smaller draw runs first, and both results go to the comparison, which gets them as
        // optional figures.
        const auto hundred = make(100), thousand = make(1000);
        Bench::CompareTenfold(what, hundred, thousand);
    }

    void MeasurePreTransformed() {
        DrawTenfold("pre-transformed triangles", [&](int n) {
            return Draw(std::to_string(n) + " pre-transformed triangles, list",
                        Commands{}.Draw(D3DPT_TRIANGLELIST, n), D3DFVF_TLVERTEX, OnScreen(n));
        });
        Draw("100 pre-transformed triangles, strip", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 100),
             D3DFVF_TLVERTEX, OnScreen(100, true));
        // The list's corners run right and then down, (8, 8), (16, 8), (8, 16), which is clockwise
        // on the screen. The first mode therefore rejects all the triangles and the second draws
        // them.
        for (const auto& [cull, what] :
             {std::pair{D3DCULL_CW, "culled clockwise"}, {D3DCULL_CCW, "culled anticlockwise"}}) {
            Draw(std::string{"100 pre-transformed triangles, list, "} + what,
                 Commands{}.State(D3DRENDERSTATE_CULLMODE, cull).Draw(D3DPT_TRIANGLELIST, 100),
                 D3DFVF_TLVERTEX, OnScreen(100));
        }
        // The cull mode set inside the batches stays on the device; left at anticlockwise or
        // clockwise, it would affect the draws below and those of MeasureTransformed.
        Send(Commands{}.State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
        // The indices run 0 to 299 in order, so no vertex is shared and the work differs from the
        // plain list by the indices alone.
        Draw("100 pre-transformed triangles, indexed",
             Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, Sequence(300)), D3DFVF_TLVERTEX, OnScreen(100));
    }

    void MeasureTransformed() {
        DrawTenfold("triangles", [&](int n) {
            return Draw(std::to_string(n) + " triangles, list", Commands{}.Draw(D3DPT_TRIANGLELIST, n),
                        scene3d::kColoredFormat, InSpace(n));
        });
        Draw("100 triangles, strip", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 100), scene3d::kColoredFormat,
             InSpace(100, true));
        Draw("100 triangles, indexed", Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, Sequence(300)),
             scene3d::kColoredFormat, InSpace(100));
        // The same triangles as above, with the vertices read from a driver buffer in place of the
        // caller's memory.
        DrawFromBuffer("100 triangles, list from a buffer", Commands{}.Draw(D3DPT_TRIANGLELIST, 100),
                       InSpace(100));
        DrawFromBuffer("100 triangles, strip from a buffer", Commands{}.Draw(D3DPT_TRIANGLESTRIP, 100),
                       InSpace(100, true));
        DrawFromBuffer("100 triangles, indexed from a buffer",
                       Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, Sequence(300)), InSpace(100));
    }

    // Through the shader's compile for the vertex engine, and through its x87 code on the host.
    void MeasureShaderTriangles() {
        // Both routes can run in one scene, whatever its pipeline, because the declaration picks
        // the compiler.
        DrawThroughShader<ShadedVertex>(kEngineRoute);
        DrawThroughShader<FlatShadedVertex>(kHostRoute);
    }

    void MeasureShaderCompile(const ShaderRoute& route) {
        const std::string name =
            std::string{"D3D shader of 10 instructions, made and deleted ("} + route.where + ")";
        // Leaves before assembling or creating anything when this measurement was not asked for.
        if (!bench_.Wants(name)) return;
        const ShaderAssembly assembly = AssembledShader(route.declaration);
        Commands made;
        made.CreateShader(kShaderHandle, assembly.declaration.tokens, assembly.shader.tokens)
            .Shader(kShaderHandle);
        // One untimed round in separate steps: the shader must be current while its record is
        // checked, and the timed batch ends with it already deleted.
        SendToShaderDevice(made, "make the shader");
        ExpectShaderOn(route);
        SendToShaderDevice(WithShaderDeleted({}), "delete the shader");

        // Create, select, deselect and delete in one call, so each round finds the handle free
        // again. There is no draw and no vertex, so the time is that of the shader's handling.
        const Batch batch{WithShaderDeleted(made), scene3d::kColoredFormat, std::vector<ColoredVertex>{}};
        bench_.Measure(name, computer_.machine, [&] { batch.Send(shaderDevice_); });
    }

private:
    struct ShaderAssembly {
        VsAssembly shader;
        VsAssembly declaration;
    };

    static ShaderAssembly AssembledShader(const char* declarationText) {
        // The shader is assembled first because the declaration's assembly takes the constants
        // that it defines, here c8.
        VsAssembly shader = scene3d::Assembled(AssembleVertexShader(kShader), "shader");
        VsAssembly declaration =
            scene3d::Assembled(AssembleVertexDeclaration(declarationText, shader.constants), "declaration");
        return {std::move(shader), std::move(declaration)};
    }

    // The shader stays for the draws, which the context of DirectX 8 makes from the call's own vertices.
    template <typename Vertex>
    void DrawThroughShader(const ShaderRoute& route) {
        const std::string name = "D3D " + std::to_string(kShadedTriangles) +
                                 " triangles, list, through a vertex shader (" + route.where + ")";
        if (!bench_.Wants(name)) return;
        const ShaderAssembly assembly = AssembledShader(route.declaration);
        // This device had none of the constructor's states, so it gets its own scene and its own
        // settings. The four rows fill c0 to c3, which m4x4 reads.
        SendToShaderDevice(
            Commands{}
                .BeginScene()
                .State(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE)
                .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                .CreateShader(kShaderHandle, assembly.declaration.tokens, assembly.shader.tokens)
                .Shader(kShaderHandle)
                .ShaderConstants(0, kIdentityRows),
            "make the shader");
        ExpectShaderOn(route);
        const std::vector<Vertex> vertices = ShadedInSpace<Vertex>(kShadedTriangles);
        // The vertex format is 0 because the layout comes from the shader's declaration; the
        // stream command gives just the stride.
        const Batch batch{
            Commands{}.UserStream(sizeof(Vertex)).DrawStream(D3DPT_TRIANGLELIST, kShadedTriangles), 0,
            vertices};
        bench_.Measure(name, computer_.machine, [&] { batch.Send(shaderDevice_); });
        // The next route creates its shader under the same handle, so this one has to go first.
        SendToShaderDevice(WithShaderDeleted({}), "delete the shader");
    }

    // The driver's own record of the current shader says which compiler it got.
    void ExpectShaderOn(const ShaderRoute& route) {
        const D3DContext* const pContext = FindContext(shaderDevice_.Handle());
        // A missing context counts as a missing shader, so both end in the failed expectation
        // below.
        const VertexShaderRecord* const pShader = pContext ? pContext->shaders.pCurrentShader : nullptr;
        const std::string step = std::string{"compile the shader for the "} + route.where;
        // A shader counts as on the engine if it has engine code and is not forced to the host.
        // The host route passes when either condition fails.
        Expect(pShader && (pShader->IsOnEngine() && !pShader->bForceHost) == route.bOnEngine, step.c_str());
    }

    // Back to the fixed function, which lets the shader go.
    static Commands WithShaderDeleted(Commands commands) {
        // Selecting a plain vertex format comes first, so the shader is no longer current when it
        // is deleted.
        commands.Shader(scene3d::kColoredFormat).DeleteShader(kShaderHandle);
        return commands;
    }

    void SendToShaderDevice(const Commands& commands, const char* what) {
        Expect(shaderDevice_.Send(commands) == kDrawn, what);
    }

    // Gives names such as "D3D 100 triangles, strip (host)". The shader measurements build their
    // own, since their place is the route's and not the scene's.
    std::string Named(const std::string& what) const { return "D3D " + what + " (" + where_ + ")"; }

    std::optional<Figures> Measure(const std::string& what, const Batch& batch) {
        // One round is one send; the batch is held by reference and lives in the caller until the
        // measurement returns.
        return bench_.Measure(Named(what), computer_.machine, [&] { batch.Send(device_); });
    }

    void Send(const Commands& commands) { Expect(device_.Send(commands) == kDrawn, "draw"); }

    Bench& bench_;
    const char* where_;
    // The order of these members matters: the stage is built on the computer and the devices on
    // the stage, and they are destroyed the other way round.
    Computer computer_;
    Stage stage_;
    D3DDevice device_;
    D3DDevice shaderDevice_;  // of DirectX 8, which has shaders
};

}  // namespace

void MeasureDirect3D(Bench& bench) {
    {
        // The inner block destroys this scene, with its computer and devices, before the host's
        // scene is built.
        Scene scene{bench, Pipeline::VertexEngine, "engine"};
        scene.MeasureStateChanges();
        scene.MeasurePreTransformed();
        scene.MeasureTransformed();
        scene.MeasureShaderTriangles();
        scene.MeasureShaderCompile(kEngineRoute);
    }
    Scene scene{bench, Pipeline::Host, "host"};
    // The host scene repeats the draws that need a transform. Shaded triangles are left out, as
    // the first scene has already drawn them by both routes.
    scene.MeasureTransformed();
    scene.MeasureShaderCompile(kHostRoute);
}

}  // namespace sim::bench
