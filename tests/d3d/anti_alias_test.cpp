// Full-scene anti-aliasing: a frame drawn into the flip chain through the larger buffer, against the same
// frame drawn at the larger size into a plain target and filtered down here, by every way of drawing.
#include "d3d/anti_alias.h"

#include <functional>
#include <optional>
#include <vector>

#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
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
    {"Lines", kDirectX7Level,
     [](sim::D3DDevice& device, float scale) {
         Send(device, Commands{}.Draw(D3DPT_LINELIST, 3), {D3DFVF_TLVERTEX, Lines(scale)});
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
sim::Picture DrawnLarger(Pipeline pipeline, int bitsPerPixel, const Route& route) {
    constexpr SIZEL kLarge{2 * kScreen.cx, 2 * kScreen.cy};
    Rig rig{TinyScreen()};
    UseRegistry(rig, pipeline, 0);
    rig.Enable(0, {kScreen.cx, kScreen.cy, bitsPerPixel});
    sim::DirectDraw directDraw{rig.Head(0)};
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain target{directDraw, {DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, kLarge}};
    sim::SurfaceChain depth{directDraw, {DDSCAPS_ZBUFFER, kLarge, sim::format::kZ16}};
    sim::D3DDevice device{direct3d, *target, &*depth, {.level = route.level}};
    EXPECT_TRUE(device);
    Send(device, kPlainStates);
    DrawFrame(device, kLarge, route, 2);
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
    const sim::Picture expected = BoxFiltered(DrawnLarger(pipeline(), 32, route()));
    sim::Picture background{kScreen.cx, kScreen.cy};
    std::ranges::fill(background.pixels, kBackground & 0xFFFFFF);
    ASSERT_FALSE(SamePicture(background, expected)) << "the frame draws nothing";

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

}  // namespace
