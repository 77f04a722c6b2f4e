// Full-scene anti-aliasing: a frame drawn into the flip chain through the larger buffer, against the same
// frame drawn at the larger size into a plain target and filtered down here, by every way of drawing.
#include "d3d/anti_alias.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/align.h"
#include "d3d/context.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"
#include "tests/support/pictures.h"

namespace {

using sim::Commands;

constexpr SIZEL kScreen{64, 48};
constexpr D3DCOLOR kBackground = 0xFF203040;

// D3DFVF_XYZ | D3DFVF_DIFFUSE, in clip space under the default transforms.
struct MeshVertex {
    float x, y, z;
    D3DCOLOR diffuse;
};
constexpr DWORD kMeshFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A screen so small that frames drawn at twice its size stay quick.
RigConfig TinyScreen() {
    RigConfig config;
    config.machine.miniport.sizes = {kScreen};
    return config;
}

void UseRegistry(sim::Machine& machine, Pipeline pipeline, ULONG setting) {
    machine.miniport.Registry().dwords[u"AntiAlias"] = setting;
    const BYTE forced = pipeline == Pipeline::Software;
    machine.miniport.Registry().blocks[{RegScope::Driver, u"DevAzAriv", u"ForceSwTnL"}] = {forced, 0, 0, 0};
}

// The tiny screen, with "AntiAlias" at 2 by 2 and the pipeline on the host.
void EnableTwoByTwo(Rig& rig) {
    UseRegistry(rig, Pipeline::Software, 3);
    rig.Enable(0, {kScreen.cx, kScreen.cy, 32});
}

sim::Picture PlainPicture(D3DCOLOR color) {
    sim::Picture picture{kScreen.cx, kScreen.cy};
    std::ranges::fill(picture.pixels, color & 0xFFFFFF);
    return picture;
}

// Edges at many slopes, in colours that differ in every channel, with one triangle partly behind another.
std::vector<ScreenVertex> Triangles(float scale) {
    const auto at = [&](float x, float y, float z, D3DCOLOR color) {
        return ScreenVertex{.x = x * scale, .y = y * scale, .z = z, .diffuse = color};
    };
    return {at(3.3f, 2.1f, 0.5f, 0xFFE02010),   at(58.7f, 9.4f, 0.5f, 0xFFE02010),
            at(11.2f, 44.6f, 0.5f, 0xFFE02010), at(20.5f, 5.2f, 0.2f, 0xFF10C0F0),
            at(61.1f, 40.3f, 0.8f, 0xFF10C0F0), at(6.6f, 30.8f, 0.8f, 0xFF10C0F0)};
}

// A clockwise fan, which survives counter-clockwise culling, with one triangle that does not.
std::vector<ScreenVertex> Fan(float scale) {
    const auto at = [&](float x, float y, D3DCOLOR color) {
        return ScreenVertex{.x = x * scale, .y = y * scale, .diffuse = color};
    };
    return {at(32.4f, 24.2f, 0xFFF0F020), at(10.1f, 3.7f, 0xFF20F040), at(54.3f, 8.9f, 0xFF4020F0),
            at(50.2f, 43.1f, 0xFFF02090), at(60.6f, 20.4f, 0xFF808080)};
}

std::vector<ScreenVertex> Lines(float scale) {
    const auto at = [&](float x, float y) {
        return ScreenVertex{.x = x * scale, .y = y * scale, .diffuse = 0xFFFFFFFF};
    };
    return {at(2.5f, 3.5f),  at(61.5f, 40.5f), at(5.5f, 44.5f),
            at(58.5f, 6.5f), at(30.5f, 2.5f),  at(33.5f, 45.5f)};
}

std::vector<ScreenVertex> Points(float scale) {
    std::vector<ScreenVertex> points;
    for (int i = 0; i < 12; ++i) {
        const float x = 3.5f + 4.75f * i;
        const float y = 4.5f + 3.25f * i;
        points.push_back({.x = x * scale, .y = y * scale, .diffuse = 0xFF000000u | 0x151B21u * (i + 1)});
    }
    return points;
}

std::vector<MeshVertex> Mesh() {
    return {{-0.9f, 0.8f, 0.3f, 0xFF30F060},  {0.85f, 0.95f, 0.3f, 0xFF30F060},
            {-0.4f, -0.9f, 0.3f, 0xFF30F060}, {-0.95f, -0.2f, 0.6f, 0xFFF06030},
            {0.1f, 0.9f, 0.6f, 0xFFF06030},   {0.9f, -0.7f, 0.6f, 0xFFF06030}};
}

// What one way of drawing sends for the frame, given how much larger than the screen the frame is drawn.
struct Route {
    const char* name;
    DWORD level;
    std::function<void(sim::D3DDevice& device, float scale)> draw;
};

void Send(sim::D3DDevice& device, const Commands& commands, const sim::Vertices& vertices = {}) {
    ASSERT_EQ(device.Send(commands, vertices), sim::kDrawn);
}

// A shader that passes the mesh on; the texture set that the host version writes is beyond the vertex
// engine's, which keeps that one on the host.
constexpr char kEngineShader[] = "vs.1.1\n mov oPos, v0\n mov oD0, v5\n";
constexpr char kHostShader[] = "vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT2, v0\n";

void DrawThroughShader(sim::D3DDevice& device, const char* text) {
    constexpr DWORD kShader = 1;
    const sim::VsAssembly shader = sim::AssembleVertexShader(text);
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v5 d3dcolor\n");
    ASSERT_TRUE(shader && declaration) << shader.error << declaration.error;
    Send(device,
         Commands{}
             .CreateShader(kShader, declaration.tokens, shader.tokens)
             .Shader(kShader)
             .UserStream(sizeof(MeshVertex))
             .DrawStream(D3DPT_TRIANGLELIST, 2)
             .Shader(kMeshFormat)
             .DeleteShader(kShader),
         {kMeshFormat, Mesh()});
}

const Commands kPlainStates =
    Commands{}.State(D3DRENDERSTATE_LIGHTING, FALSE).State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);

const Route kRoutes[] = {
    {"ScreenTriangles", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device, Commands{}.Draw(D3DPT_TRIANGLELIST, 2), {D3DFVF_TLVERTEX, Triangles(scale)});
     }},
    {"CulledFan", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device, Commands{}.State(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW).DrawInlineFan(Fan(scale)));
     }},
    {"CulledIndexedList", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device,
              Commands{}
                  .State(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW)
                  .DrawIndexed(D3DPT_TRIANGLELIST, {1, 2, 0, 2, 3, 0, 3, 4, 0}),
              {D3DFVF_TLVERTEX, Fan(scale)});
     }},
    {"Lines", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device, Commands{}.Draw(D3DPT_LINELIST, 3), {D3DFVF_TLVERTEX, Lines(scale)});
     }},
    {"InlineLines", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device,
              Commands{}.State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_FLAT).DrawInlineLines(Lines(scale)));
     }},
    {"Points", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device, Commands{}.Draw(D3DPT_POINTLIST, 12), {D3DFVF_TLVERTEX, Points(scale)});
     }},
    {"TransformedMesh", kDirectX7Level,
     [](sim::D3DDevice& device, float) {
         Send(device, Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, {0, 1, 2, 3, 4, 5}), {kMeshFormat, Mesh()});
     }},
    {"DirectX8Stream", kDirectX8Level,
     [](sim::D3DDevice& device, float) {
         Send(device,
              Commands{}.Shader(kMeshFormat).UserStream(sizeof(MeshVertex)).DrawStream(D3DPT_TRIANGLELIST, 2),
              {kMeshFormat, Mesh()});
     }},
    {"EngineShader", kDirectX8Level,
     [](sim::D3DDevice& device, float) { DrawThroughShader(device, kEngineShader); }},
    {"HostShader", kDirectX8Level,
     [](sim::D3DDevice& device, float) { DrawThroughShader(device, kHostShader); }},
};

// A device drawing into the back buffer of the screen's flip chain, with a z buffer.
class FlipChainDevice {
public:
    FlipChainDevice(Rig& rig, DWORD level, DDPIXELFORMAT depthFormat = sim::format::kZ16)
        : directDraw{rig.Head(0)},
          direct3d{directDraw},
          pages{directDraw.CreatePrimary(2, DDSCAPS_3DDEVICE)},
          depth{directDraw, sim::SurfaceRequest{DDSCAPS_ZBUFFER, kScreen, depthFormat}} {
        EXPECT_TRUE(pages && this->depth);
        device.emplace(direct3d, pages.Back(), &*this->depth, sim::DeviceOptions{.level = level});
        EXPECT_TRUE(*device);
        Send(*device, kPlainStates);
    }

    void AskForAntiAliasing(DWORD value = D3DANTIALIAS_SORTINDEPENDENT) {
        Send(*device, Commands{}.State(D3DRENDERSTATE_ANTIALIAS, value));
    }

    D3DContext& Context() { return *FindContext(device->Handle()); }

    sim::DirectDraw directDraw;
    sim::Direct3D direct3d;
    sim::SurfaceChain pages;
    sim::SurfaceChain depth;
    std::optional<sim::D3DDevice> device;
};

// A scene, from the clear to its end.
void DrawFrame(sim::D3DDevice& device, SIZEL size, const Route& route, float scale) {
    Send(device, Commands{}.BeginScene().Clear({.color = kBackground}, {{0, 0, size.cx, size.cy}}));
    route.draw(device, scale);
    Send(device, Commands{}.EndScene());
}

// The frame drawn at twice the size on a machine of its own, into a plain target, without anti-aliasing.
sim::Picture DrawnLarger(Pipeline pipeline, const Route& route, SIZEL screen = kScreen, float scale = 1) {
    const SIZEL large{2 * screen.cx, 2 * screen.cy};
    RigConfig config = TinyScreen();
    config.machine.miniport.sizes = {screen};
    Rig rig{config};
    UseRegistry(rig, pipeline, 0);
    rig.Enable(0, {screen.cx, screen.cy, 32});
    sim::DirectDraw directDraw{rig.Head(0)};
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain target{directDraw, {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, large}};
    sim::SurfaceChain depth{directDraw, {DDSCAPS_ZBUFFER, large, sim::format::kZ16}};
    sim::D3DDevice device{direct3d, *target, &*depth, {.level = route.level}};
    EXPECT_TRUE(device);
    Send(device, kPlainStates);
    DrawFrame(device, large, route, 2 * scale);
    return target->Read().ToPicture();
}

// Each pixel is the mean of the four that it covers, each channel rounded.
sim::Picture BoxFiltered(const sim::Picture& large) {
    sim::Picture small{large.width / 2, large.height / 2};
    for (int y = 0; y < small.height; ++y) {
        for (int x = 0; x < small.width; ++x) {
            std::uint32_t pixel = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                std::uint32_t sum = 0;
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                    sum += large.At(2 * x + dx, 2 * y + dy) >> shift & 0xFF;
                pixel |= (sum + 2) / 4 << shift;
            }
            small.At(x, y) = pixel;
        }
    }
    return small;
}

using RouteCase = std::tuple<Pipeline, int>;

class AntiAliasRoutes : public testing::TestWithParam<RouteCase> {
protected:
    Pipeline pipeline() const { return std::get<0>(GetParam()); }
    const Route& route() const { return kRoutes[std::get<1>(GetParam())]; }
};

// The second frame shows that the resolve leaves the chip and the context as the next scene needs them.
TEST_P(AntiAliasRoutes, AFrameIsTheBoxFilterOfTheFrameDrawnLarger) {
    const sim::Picture expected = BoxFiltered(DrawnLarger(pipeline(), route()));
    ASSERT_FALSE(SamePicture(PlainPicture(kBackground), expected)) << "the frame draws nothing";

    Rig rig{TinyScreen()};
    UseRegistry(rig, pipeline(), 3);
    rig.Enable(0, {kScreen.cx, kScreen.cy, 32});
    FlipChainDevice screen{rig, route().level};
    screen.AskForAntiAliasing();
    ASSERT_EQ(screen.Context().antiAlias.dwAntiAliasResult, aa_mode::kBase | aa_mode::kTwoByTwo);

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        DrawFrame(*screen.device, kScreen, route(), 1);
        EXPECT_TRUE(SamePicture(expected, screen.pages.Back().Read().ToPicture()));
    }
}

std::string RouteCaseName(const testing::TestParamInfo<RouteCase>& info) {
    const auto [pipeline, route] = info.param;
    return std::string{pipeline == Pipeline::Software ? "Software" : "VertexEngine"} + kRoutes[route].name;
}

INSTANTIATE_TEST_SUITE_P(, AntiAliasRoutes,
                         testing::Combine(testing::Values(Pipeline::Software, Pipeline::VertexEngine),
                                          testing::Range(0, static_cast<int>(std::size(kRoutes)))),
                         RouteCaseName);

// A buffer whose lines are longer than one fill can read is filtered down in a left and a right half.
TEST(AntiAliasWideScreen, IsFilteredDownInTwoHalves) {
    constexpr SIZEL kWide{320, 240};
    constexpr float kScale = 5;
    const Route& route = kRoutes[0];
    const sim::Picture expected = BoxFiltered(DrawnLarger(Pipeline::Software, route, kWide, kScale));

    Rig rig;
    UseRegistry(rig, Pipeline::Software, 3);
    rig.Enable(0, {kWide.cx, kWide.cy, 32});
    sim::DirectDraw directDraw{rig.Head(0)};
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain pages = directDraw.CreatePrimary(2, DDSCAPS_3DDEVICE);
    sim::SurfaceChain depth{directDraw, {DDSCAPS_ZBUFFER, kWide, sim::format::kZ16}};
    sim::D3DDevice device{direct3d, pages.Back(), &*depth};
    Send(device, Commands{kPlainStates}.State(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT));
    ASSERT_EQ(rig.Pdev().d3d.antiAlias.dwAAMode, aa_mode::kBase | aa_mode::kTwoByTwo);
    DrawFrame(device, kWide, route, kScale);
    EXPECT_TRUE(SamePicture(expected, pages.Back().Read().ToPicture()));
}

// The filtering of a 128 by 96 buffer into the 64 by 48 screen: a texel step of two in both directions over
// textures of 128, read from the buffer's 32-bit texels at its pitch.
TEST(AntiAliasWords, OfTheFilteringAtTheEndOfAScene) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    Send(*screen.device,
         Commands{}.BeginScene().Clear({.color = kBackground}, {{0, 0, kScreen.cx, kScreen.cy}}));
    const Dwords packets = PacketsOf(rig, [&] { Send(*screen.device, Commands{}.EndScene()); });

    const DeviceAntiAlias& aa = rig.Pdev().d3d.antiAlias;
    const auto packet = [&](std::uint32_t header) {
        const auto found = std::ranges::find(packets, header);
        return found == packets.end()
                   ? Dwords{}
                   : Dwords(found, found + std::min<std::ptrdiff_t>(5, packets.end() - found));
    };
    const Dwords origins = packet(0x8FAEAD15);
    ASSERT_EQ(origins.size(), 5u);
    EXPECT_EQ(Dwords(origins.begin() + 2, origins.end()),
              (Dwords{aa.dwAAColorAddr, static_cast<std::uint32_t>(aa.pAATargetCpu - rig.Pdev().pFrameBuffer),
                      0x8000}));
    EXPECT_EQ(packet(0x838B808A),
              (Dwords{0x838B808A, 127 << 18 | 0x4000 | 7, 0x4000, 95 << 18 | 0x4000 | 7, 0x4000}));
    EXPECT_EQ(packet(0x82818C89), (Dwords{0x82818C89, aa.dwAAColorAddr, 128 << 9 | 0x1A000106, 0, 0}));
    EXPECT_EQ(packet(0x24172188), (Dwords{0x24172188, 0x10000, 64 << 16, 48, 0}));
    EXPECT_EQ(packet(0x408E8D96), (Dwords{0x408E8D96, 0x2000033, 0xFFFF, 0xFFFF, 0x000C7076}));
    EXPECT_EQ(std::ranges::count(packets, 0x64172115u), 0) << "a buffer this narrow is filtered in one piece";
}

// Sets of one colour on a plain background, whose insides must come out as they are at any scale.
struct Flatness {
    RECTL area;
    D3DCOLOR color;
};
// Their channels are all or nothing, which every depth holds exactly.
constexpr D3DCOLOR kFlatBackground = 0xFF0000FF;
constexpr Flatness kFlatAreas[] = {{{6, 4, 30, 40}, 0xFFFFFF00}, {{34, 10, 60, 44}, 0xFFFF0000}};

void DrawFlatAreas(sim::D3DDevice& device) {
    Send(device, Commands{}.BeginScene().Clear({.color = kFlatBackground}, {{0, 0, kScreen.cx, kScreen.cy}}));
    for (const Flatness& flat : kFlatAreas)
        Send(device, Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{flat.area, flat.color});
    Send(device, Commands{}.EndScene());
}

// Two pixels in from every edge nothing of the neighbours is mixed in.
testing::AssertionResult HasFlatInteriors(const sim::Picture& picture) {
    const auto expect = [&](int x, int y, D3DCOLOR color) -> testing::AssertionResult {
        if (picture.At(x, y) == (color & 0xFFFFFF)) return testing::AssertionSuccess();
        return testing::AssertionFailure() << std::hex << picture.At(x, y) << " at " << std::dec << x << ", "
                                           << y << " in place of " << std::hex << (color & 0xFFFFFF);
    };
    for (const Flatness& flat : kFlatAreas) {
        for (int y = flat.area.top + 2; y < flat.area.bottom - 2; ++y) {
            for (int x = flat.area.left + 2; x < flat.area.right - 2; ++x) {
                if (auto result = expect(x, y, flat.color); !result) return result;
            }
        }
    }
    for (const auto& [x, y] : {std::pair{1, 1}, {62, 1}, {32, 2}, {1, 46}, {62, 46}}) {
        if (auto result = expect(x, y, kFlatBackground); !result) return result;
    }
    return testing::AssertionSuccess();
}

struct ScaleCase {
    ULONG setting;
    int bitsPerPixel;
    DWORD mode;
};

class AntiAliasScales : public testing::TestWithParam<ScaleCase> {};

TEST_P(AntiAliasScales, KeepTheInsidesOfFlatAreas) {
    const ScaleCase& scale = GetParam();
    Rig rig{TinyScreen()};
    UseRegistry(rig, Pipeline::Software, scale.setting);
    rig.Enable(0, {kScreen.cx, kScreen.cy, scale.bitsPerPixel});
    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    ASSERT_EQ(screen.Context().antiAlias.dwAntiAliasResult, scale.mode);

    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        DrawFlatAreas(*screen.device);
        EXPECT_TRUE(HasFlatInteriors(screen.pages.Back().Read().ToPicture()));
    }
}

INSTANTIATE_TEST_SUITE_P(, AntiAliasScales,
                         testing::Values(ScaleCase{0, 32, aa_mode::kBase},
                                         ScaleCase{1, 32, aa_mode::kBase | aa_mode::kTwoByOne},
                                         ScaleCase{2, 32, aa_mode::kBase | aa_mode::kOneAndAHalf},
                                         ScaleCase{3, 16, aa_mode::kBase | aa_mode::kTwoByTwo},
                                         ScaleCase{2, 16, aa_mode::kBase | aa_mode::kOneAndAHalf},
                                         ScaleCase{3, 15, aa_mode::kBase | aa_mode::kTwoByTwo}));

// Offscreen surfaces of a 32-bit screen take video memory until just about so much is left.
void Crowd(sim::DirectDraw& directDraw, DWORD leave, std::deque<sim::SurfaceChain>& crowd) {
    for (const LONG side : {256, 64, 16}) {
        const DWORD bytes = side * side * 4;
        while (directDraw.Available()->free >= leave + bytes) {
            crowd.emplace_back(directDraw, sim::SurfaceRequest{DDSCAPS_OFFSCREENPLAIN, {side, side}});
            if (!crowd.back()) return;
        }
    }
}

struct ShortageCase {
    const char* name;
    DWORD leave;  // bytes of video memory
    DWORD mode;
};

// Over a 16-bit z buffer, the buffer of 128 by 96 pixels takes 77,184 bytes, that of 96 by 72 59,520.
constexpr ShortageCase kShortages[] = {
    {"FallsBackToOneAndAHalf", 68'000, aa_mode::kBase | aa_mode::kOneAndAHalf},
    {"TurnsItOff", 40'000, 0},
};

class AntiAliasShortage : public testing::TestWithParam<ShortageCase> {};

// Whatever the outcome, the frame is drawn, and the memory is all there again once the device is gone.
TEST_P(AntiAliasShortage, DrawsAndGivesTheMemoryBack) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    std::optional<FlipChainDevice> screen{std::in_place, rig, kDirectX7Level};
    std::deque<sim::SurfaceChain> crowd;
    Crowd(screen->directDraw, GetParam().leave, crowd);
    const DWORD free = screen->directDraw.Available()->free;
    ASSERT_LT(free, GetParam().leave + 2048);

    screen->AskForAntiAliasing();
    EXPECT_EQ(screen->Context().antiAlias.dwAntiAliasResult, GetParam().mode);
    EXPECT_EQ(rig.Pdev().d3d.antiAlias.bAAActive, GetParam().mode != 0);
    DrawFlatAreas(*screen->device);
    EXPECT_TRUE(HasFlatInteriors(screen->pages.Back().Read().ToPicture()));

    screen->device.reset();
    EXPECT_EQ(screen->directDraw.Available()->free, free);
    EXPECT_EQ(rig.Pdev().d3d.antiAlias.pAAAlloc, nullptr);
}

std::string ShortageName(const testing::TestParamInfo<ShortageCase>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(, AntiAliasShortage, testing::ValuesIn(kShortages), ShortageName);

TEST(AntiAliasFailures, NoStepLeavesABufferBehind) {
    ForEachFailingStep([](int step) {
        Rig rig{TinyScreen()};
        EnableTwoByTwo(rig);
        std::optional<FlipChainDevice> screen{std::in_place, rig, kDirectX7Level};
        const DWORD free = screen->directDraw.Available()->free;

        rig.failures.FailStep(step);
        screen->AskForAntiAliasing();
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        DrawFlatAreas(*screen->device);
        EXPECT_TRUE(HasFlatInteriors(screen->pages.Back().Read().ToPicture()));
        screen->device.reset();
        EXPECT_EQ(screen->directDraw.Available()->free, free);
        return fired;
    });
}

// A deeper z buffer made after the buffer has no room in it: the context draws without anti-aliasing.
TEST(AntiAliasTargets, ADepthBufferThatDoesNotFitIsNotRedirected) {
    Rig rig{TinyScreen()};
    UseRegistry(rig, Pipeline::Software, 3);
    rig.Enable(0, {kScreen.cx, kScreen.cy, 16});
    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    const DeviceAntiAlias& aa = rig.Pdev().d3d.antiAlias;
    ASSERT_TRUE(aa.bAAActive);

    sim::SurfaceChain deeper{screen.directDraw, {DDSCAPS_ZBUFFER, kScreen, sim::format::kZ32}};
    ASSERT_TRUE(deeper);
    DWORD dwTarget = screen.Context().hw.adwTargetImage[kTargetColorOrigin];
    DWORD dwDepth = aa.dwZChip;
    DWORD dwPitch = 1;
    EXPECT_EQ(RemapToAntiAliasBuffer(rig.Pdev(), dwTarget, dwDepth, dwPitch), 0u);
    EXPECT_EQ(dwTarget, screen.Context().hw.adwTargetImage[kTargetColorOrigin]);
    EXPECT_EQ(dwPitch, 1u);

    Send(*screen.device, Commands{}.RenderTarget(screen.pages.Back(), *deeper));
    DrawFlatAreas(*screen.device);
    EXPECT_EQ(screen.Context().antiAlias.dwAntiAliasResult, 0u);
    EXPECT_TRUE(HasFlatInteriors(screen.pages.Back().Read().ToPicture()));
}

// Drawing aimed at a surface that the buffer does not serve turns the context's anti-aliasing off.
TEST(AntiAliasTargets, AnotherTargetIsDrawnWithout) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    sim::SurfaceChain other{screen.directDraw, {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, kScreen}};
    ASSERT_TRUE(other);

    Send(*screen.device, Commands{}.RenderTarget(*other, *screen.depth));
    DrawFlatAreas(*screen.device);
    EXPECT_TRUE(HasFlatInteriors(other->Read().ToPicture()));
    EXPECT_EQ(screen.Context().antiAlias.dwAntiAliasResult, 0u);
    EXPECT_FALSE(rig.Pdev().d3d.antiAlias.bAAActive);
}

// The filtering takes the target and the texture unit for itself. A scene drawn next, without
// anti-aliasing and without a clear that would aim the chip again, must land in its own target and sample
// its own texture; and nothing may come between the scenes that would have everything sent again anyway.
TEST(AntiAliasResolve, LeavesTheNextSceneItsTargetAndTexture) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    FlipChainDevice screen{rig, kDirectX7Level};
    sim::SurfaceChain white{screen.directDraw, TextureRequest(sim::format::kArgb8888, {4, 4})};
    ASSERT_TRUE(white);
    sim::Bitmap texels = white->Read();
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 4; ++u) texels.Set(u, v, 0xFFFFFFFF);
    white->Write(texels);
    Send(*screen.device, Commands{}
                             .State(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE)
                             .Texture(0, *white)
                             .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE));
    const sim::Picture front = screen.pages->Read().ToPicture();

    screen.AskForAntiAliasing();
    DrawFlatAreas(*screen.device);
    screen.AskForAntiAliasing(D3DANTIALIAS_NONE);
    constexpr D3DCOLOR kGreen = 0xFF00FF00;
    Send(*screen.device, Commands{}.BeginScene().Draw(D3DPT_TRIANGLESTRIP, 2).EndScene(),
         ScreenQuad{{0, 0, kScreen.cx, kScreen.cy}, kGreen});

    EXPECT_TRUE(SamePicture(PlainPicture(kGreen), screen.pages.Back().Read().ToPicture()));
    EXPECT_TRUE(SamePicture(front, screen.pages->Read().ToPicture()));
}

// After a flip the runtime names the new back buffer to the context before it draws again, and that is where
// the next frame is filtered down, while the page that is shown keeps the frame before.
TEST(AntiAliasFlips, EachFrameIsFilteredIntoTheBackBufferOfItsTime) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    const sim::Picture cleared = PlainPicture(kBackground);

    for (int flip = 0; flip < 3; ++flip) {
        SCOPED_TRACE(flip);
        DrawFlatAreas(*screen.device);
        ASSERT_EQ(screen.pages.Flip(), sim::kDone);
        DrawFrame(*screen.device, kScreen, {"Cleared", kDirectX7Level, [](sim::D3DDevice&, float) {}}, 1);
        EXPECT_TRUE(SamePicture(cleared, screen.pages.Back().Read().ToPicture()));
        EXPECT_TRUE(HasFlatInteriors(screen.pages->Read().ToPicture()));
        ASSERT_EQ(screen.pages.Flip(), sim::kDone);
    }
    EXPECT_EQ(screen.Context().antiAlias.dwAntiAliasResult, aa_mode::kBase | aa_mode::kTwoByTwo);
}

// The buffer lies in the old mode's video memory and goes with the old device, whose surfaces the runtime
// makes again for the new mode; a context made there has anti-aliasing when it asks for it.
TEST(AntiAliasModeChange, GivesTheOldBufferBack) {
    Rig rig{TinyScreen()};
    EnableTwoByTwo(rig);
    std::optional<FlipChainDevice> old{std::in_place, rig, kDirectX7Level};
    old->AskForAntiAliasing();
    ASSERT_TRUE(rig.Pdev().d3d.antiAlias.bAAActive);

    // The rig finds whatever of the old device's is left behind.
    ASSERT_TRUE(rig.Head(0).ChangeMode({kScreen.cx, kScreen.cy, 16}));
    old->device.reset();
    old.reset();

    FlipChainDevice screen{rig, kDirectX7Level};
    screen.AskForAntiAliasing();
    EXPECT_EQ(screen.Context().antiAlias.dwAntiAliasResult, aa_mode::kBase | aa_mode::kTwoByTwo);
    DrawFlatAreas(*screen.device);
    EXPECT_TRUE(HasFlatInteriors(screen.pages.Back().Read().ToPicture()));
}

// The screen's primary at its size, with a flip chain and a z buffer, as the runtime announces them.
struct ChoiceCase {
    sim::Mode mode;
    ULONG setting;
    DWORD expectedMode;
    DWORD bufferWidth;
    DWORD bufferPitch;
};

class AntiAliasChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(AntiAliasChoice, TakesTheScaleThatTheScreenAllows) {
    const ChoiceCase& choice = GetParam();
    RigConfig config;
    config.machine.chip.videoMemoryBytes = 128 << 20;
    Rig rig{config};
    UseRegistry(rig, Pipeline::Software, choice.setting);
    rig.Enable(0, choice.mode);
    sim::DirectDraw directDraw{rig.Head(0)};
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain pages = directDraw.CreatePrimary(2, DDSCAPS_3DDEVICE);
    sim::SurfaceChain depth{directDraw, {DDSCAPS_ZBUFFER, {}, sim::format::kZ16}};
    ASSERT_TRUE(pages && depth);
    sim::D3DDevice device{direct3d, pages.Back(), &*depth};
    Send(device, Commands{}.State(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT));

    const DeviceAntiAlias& aa = rig.Pdev().d3d.antiAlias;
    EXPECT_EQ(aa.dwAAMode, choice.expectedMode);
    if (choice.expectedMode == 0) return;
    EXPECT_EQ(aa.dwAABufWidth, choice.bufferWidth);
    EXPECT_EQ(aa.dwAABufPitch, choice.bufferPitch);
    const ULONG cjPixel = choice.mode.bitsPerPixel / 8;
    const DWORD height =
        choice.expectedMode & aa_mode::kTwoByTwo ? 2 * choice.mode.height : choice.mode.height * 3 / 2;
    EXPECT_EQ(aa.dwAAZAddr - aa.dwAAColorAddr, AlignUp(cjPixel * aa.dwAABufPitch * height, 1024));
    EXPECT_GE(aa.pAAAlloc->cjSize, cjPixel * (1024 / aa.dwAABufPitch + 2 * height + 1) * aa.dwAABufPitch);

    // The runtime may announce the primary again; the buffer in use keeps its layout.
    DD_CREATESURFACEEXDATA announce{0, directDraw.Local(), &*pages, DD_OK};
    directDraw.Call(directDraw.Tables().miscellaneous2.CreateSurfaceEx, announce);
    ASSERT_EQ(announce.ddRVal, DD_OK);
    EXPECT_EQ(aa.dwAAMode, choice.expectedMode);
    EXPECT_EQ(aa.dwAABufWidth, choice.bufferWidth);
    EXPECT_EQ(aa.dwAABufPitch, choice.bufferPitch);
}

INSTANTIATE_TEST_SUITE_P(
    , AntiAliasChoice,
    testing::Values(ChoiceCase{{1280, 1024, 16}, 1, aa_mode::kBase | aa_mode::kOneAndAHalf, 1280, 1920},
                    ChoiceCase{{800, 600, 16}, 2, aa_mode::kBase | aa_mode::kOneAndAHalf, 832, 1248},
                    ChoiceCase{{1024, 768, 16}, 3, aa_mode::kBase | aa_mode::kTwoByTwo, 1024, 2048},
                    ChoiceCase{{1600, 1200, 16}, 2, 0, 0, 0}));

}  // namespace
