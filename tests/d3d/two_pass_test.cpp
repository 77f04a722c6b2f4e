// Three texture stages on two units: the batch is drawn twice, the second pass sampling what the first drew
// at each pixel's place. It gives the stages' formula by every route and leaves the context as it was; the
// buffer for bump mapping is had, shared and given back as video memory allows.
#include "d3d/two_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "chip/packet.h"
#include "d3d/anti_alias.h"
#include "d3d/bits.h"
#include "d3d/context.h"
#include "directdraw/surface_record.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/offscreen.h"
#include "tests/support/packets.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;
using sim::SurfaceChain;

constexpr RECTL kArea{2, 2, 10, 10};
constexpr int kTexels = 4;  // a side of each texture, which the area shows at two pixels a texel
constexpr D3DCOLOR kDiffuse = 0xFF80C0A0;
constexpr D3DCOLOR kSecondTexel = 0xFF203010;
constexpr D3DCOLOR kThirdTexel = 0xFFF0E0D0;
constexpr D3DCOLOR kBackground = 0xFF102030;

// Every texel of the first texture differs, so that a second pass that samples the wrong place shows.
D3DCOLOR FirstTexel(int u, int v) {
    return 0xFF000000 | (0x30 + 0x38 * u) << 16 | (0x40 + 0x30 * v) << 8 | 0x90;
}

int Channel(D3DCOLOR color, int shift) {
    return color >> shift & 0xFF;
}

// Stage 0 modulates its texel with the diffuse colour, stage 1 adds its own, stage 2 subtracts the result
// from its texel.
D3DCOLOR ThreeStages(D3DCOLOR texel) {
    D3DCOLOR result = 0;
    for (const int shift : {16, 8, 0}) {
        const int first = Channel(texel, shift) * Channel(kDiffuse, shift) / 255;
        const int second = std::min(first + Channel(kSecondTexel, shift), 255);
        result |= std::max(Channel(kThirdTexel, shift) - second, 0) << shift;
    }
    return result;
}

D3DCOLOR TwoStages(D3DCOLOR texel) {
    D3DCOLOR result = 0;
    for (const int shift : {16, 8, 0}) {
        const int first = Channel(texel, shift) * Channel(kDiffuse, shift) / 255;
        result |= std::min(first + Channel(kSecondTexel, shift), 255) << shift;
    }
    return result;
}

bool NearInColor(D3DCOLOR actual, D3DCOLOR expected) {
    for (const int shift : {16, 8, 0}) {
        if (std::abs(Channel(actual, shift) - Channel(expected, shift)) > 2) return false;
    }
    return true;
}

const Commands kSubtractThird = Commands{}.ColorOp(2, D3DTOP_SUBTRACT).AlphaOp(2, D3DTOP_SELECTARG2);
const Commands kDisableThird = Commands{}.ColorOp(2, D3DTOP_DISABLE).AlphaOp(2, D3DTOP_DISABLE);

// D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1 in clip space, where the default transforms leave it.
struct ClipVertex {
    float x, y, z;
    D3DCOLOR diffuse;
    float u, v;
};

struct Route {
    const char* name;
    Pipeline pipeline;
    DWORD level;
    bool bTransformed;
    const char* shader = nullptr;  // that passes each vertex on
};

// A texture set beyond the vertex engine's keeps the shader on the host.
constexpr char kEngineShader[] = "vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT0, v7\n";
constexpr char kHostShader[] = "vs.1.1\n mov oPos, v0\n mov oD0, v5\n mov oT0, v7\n mov oT2, v0\n";
constexpr DWORD kShader = 1;

constexpr Route kRoutes[] = {
    {"HostPretransformed", Pipeline::Software, kDirectX7Level, false},
    {"HostTransformed", Pipeline::Software, kDirectX7Level, true},
    {"HostStream", Pipeline::Software, kDirectX8Level, true},
    {"EnginePretransformed", Pipeline::VertexEngine, kDirectX7Level, false},
    {"EnginePretransformedStream", Pipeline::VertexEngine, kDirectX8Level, false},
    {"EngineTransformed", Pipeline::VertexEngine, kDirectX7Level, true},
    {"EngineStream", Pipeline::VertexEngine, kDirectX8Level, true},
    {"EngineShader", Pipeline::VertexEngine, kDirectX8Level, true, kEngineShader},
    {"HostShader", Pipeline::VertexEngine, kDirectX8Level, true, kHostShader},
};

constexpr Route kHostPretransformedStream = {"HostPretransformedStream", Pipeline::Software, kDirectX8Level,
                                             false};

class TwoPassRig : public D3DRig {
public:
    explicit TwoPassRig(const Route& route, D3DRigConfig config = {})
        : D3DRig{WithRoute(std::move(config), route)},
          level_{route.level},
          bTransformed_{route.bTransformed} {
        MakeTexture(textures_[0], [](int u, int v) { return FirstTexel(u, v); });
        MakeTexture(textures_[1], [](int, int) { return kSecondTexel; });
        MakeTexture(textures_[2], [](int, int) { return kThirdTexel; });
        Send(StageCommands());
        if (route.shader) CreateShader(route.shader);
    }

    // Three stages, of which the last needs the second pass.
    Commands StageCommands() const {
        Commands commands;
        commands.State(D3DRENDERSTATE_LIGHTING, FALSE)
            .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
            .State(D3DRENDERSTATE_DITHERENABLE, FALSE)
            .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
            .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE)
            .State(D3DRENDERSTATE_ZFUNC, D3DCMP_LESS)
            .ColorOp(0, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE)
            .AlphaOp(0, D3DTOP_SELECTARG1)
            .ColorOp(1, D3DTOP_ADD)
            .AlphaOp(1, D3DTOP_SELECTARG2);
        for (int i = 0; i < 3; ++i)
            commands.Texture(i, **textures_[i]).StageState(i, D3DTSS_TEXCOORDINDEX, 0);
        return commands.AppendAll(kSubtractThird.Bytes());
    }

    // A quad over the area, whose depth passes the test once.
    void DrawQuad(const RECTL& area = kArea) {
        if (!bTransformed_) return DrawStrip(ScreenQuad{area, kDiffuse, 0.5f}, sizeof(ScreenVertex));
        const SIZEL size = Target().Size();
        const auto clipX = [&](float x) { return (x - 0.5f) * 2 / size.cx - 1; };
        const auto clipY = [&](float y) { return 1 - (y - 0.5f) * 2 / size.cy; };
        std::vector<ClipVertex> corners;
        for (int corner = 0; corner < 4; ++corner) {
            const bool right = corner % 2, bottom = corner / 2;
            corners.push_back({clipX(right ? area.right : area.left), clipY(bottom ? area.bottom : area.top),
                               0.5f, kDiffuse, right ? 1.0f : 0.0f, bottom ? 1.0f : 0.0f});
        }
        DrawStrip({D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1, corners}, sizeof(ClipVertex));
    }

    // By the commands of the device's level: DirectX 8 draws from streams.
    void DrawStrip(const sim::Vertices& vertices, DWORD cjStride) {
        if (level_ < kDirectX8Level) return Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), vertices);
        Send(Commands{}
                 .Shader(bShader_ ? kShader : vertices.format)
                 .UserStream(cjStride)
                 .DrawStream(D3DPT_TRIANGLESTRIP, 2),
             vertices);
    }

    void DrawPoints(const std::vector<ScreenVertex>& points) {
        const sim::Vertices vertices{D3DFVF_TLVERTEX, points};
        if (level_ < kDirectX8Level) return Send(Commands{}.Draw(D3DPT_POINTLIST, points.size()), vertices);
        Send(Commands{}
                 .Shader(D3DFVF_TLVERTEX)
                 .UserStream(sizeof(ScreenVertex))
                 .DrawStream(D3DPT_POINTLIST, points.size()),
             vertices);
    }

    void ClearAll() { Send(Commands{}.Viewport(Bounds()).Clear({.color = kBackground}, {Bounds()})); }

    // Each pixel of the area against its formula, and the pixels around it untouched.
    template <typename Formula>
    void ExpectArea(const RECTL& area, Formula formula) {
        const sim::Bitmap pixels = Pixels();
        int cWrong = 0;
        for (int y = area.top - 1; y <= area.bottom; ++y) {
            for (int x = area.left - 1; x <= area.right; ++x) {
                const bool bInside = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
                const D3DCOLOR expected =
                    bInside ? formula(FirstTexel((x - area.left) / 2, (y - area.top) / 2)) : kBackground;
                const D3DCOLOR actual = pixels.Get(x, y);
                if (!NearInColor(actual, expected) && ++cWrong <= 4)
                    ADD_FAILURE() << std::hex << "at " << std::dec << x << ", " << y << ": " << std::hex
                                  << actual << " for " << expected;
            }
        }
        EXPECT_EQ(cWrong, 0);
    }

private:
    static D3DRigConfig WithRoute(D3DRigConfig config, const Route& route) {
        config.pipeline = route.pipeline;
        config.level = route.level;
        return config;
    }

    void CreateShader(const char* text) {
        const sim::VsAssembly shader = sim::AssembleVertexShader(text);
        const sim::VsAssembly declaration =
            sim::AssembleVertexDeclaration("stream 0\n v0 float3\n v5 d3dcolor\n v7 float2\n");
        ASSERT_TRUE(shader && declaration) << shader.error << declaration.error;
        Send(Commands{}.CreateShader(kShader, declaration.tokens, shader.tokens));
        bShader_ = true;
    }

    template <typename Texel>
    void MakeTexture(std::optional<SurfaceChain>& texture, Texel texel) {
        texture.emplace(DirectDraw(), sim::SurfaceRequest{.caps = DDSCAPS_TEXTURE,
                                                          .size = {kTexels, kTexels},
                                                          .format = sim::format::kArgb8888});
        sim::Bitmap texels = (**texture).Read();
        for (int v = 0; v < kTexels; ++v)
            for (int u = 0; u < kTexels; ++u) texels.Set(u, v, texel(u, v));
        (**texture).Write(texels);
    }

    DWORD level_;
    bool bTransformed_;
    bool bShader_ = false;
    std::array<std::optional<SurfaceChain>, 3> textures_;
};

class TwoPassRoutes : public testing::TestWithParam<Route> {};

// The depth test is strict, so the second pass draws only where the first one did because it compares for
// equality and stores no depth again.
TEST_P(TwoPassRoutes, GiveTheFormulaOfThreeStagesAndLeaveTheContextAsItWas) {
    TwoPassRig rig{GetParam()};
    rig.ClearAll();
    rig.DrawQuad();
    ASSERT_TRUE(rig.Context().hw.dwModeWord & mode_word::kTwoPass) << "not drawn in two passes";
    rig.ExpectArea(kArea, ThreeStages);
    if (const char* const shader = GetParam().shader) {
        ASSERT_NE(rig.Context().shaders.pCurrentShader, nullptr);
        EXPECT_EQ(rig.Context().shaders.pCurrentShader->IsOnEngine(), shader == kEngineShader);
    }

    // A second batch finds the images as the first one had them before it began.
    const D3DContext& ctx = rig.Context();
    const RegisterImages images = ctx.hw;
    const TextureStages stages = ctx.stages;
    const RenderStates states = ctx.rs;
    rig.DrawQuad();
    EXPECT_TRUE(HaveSameBits(images, ctx.hw));
    EXPECT_TRUE(HaveSameBits(stages, ctx.stages));
    EXPECT_TRUE(HaveSameBits(states, ctx.rs));

    // One pass after two draws as on a fresh device.
    rig.Send(kDisableThird);
    ASSERT_FALSE(ctx.hw.dwModeWord & mode_word::kTwoPass);
    constexpr RECTL kOther{14, 4, 22, 12};
    rig.DrawQuad(kOther);
    rig.ExpectArea(kOther, TwoStages);
}

INSTANTIATE_TEST_SUITE_P(, TwoPassRoutes, testing::ValuesIn(kRoutes),
                         [](const auto& row) { return std::string{row.param.name}; });

// Points take the second pass's depth test too, and each samples the texel at its coordinates. From a
// stream, the host pipeline draws them as a point list, which sets the points' drawing control again for the
// second pass.
TEST(TwoPass, PointsAreDrawnInTwoPassesByEitherPipeline) {
    for (const Route& route : {kRoutes[0], kRoutes[3], kHostPretransformedStream, kRoutes[4]}) {
        SCOPED_TRACE(route.name);
        TwoPassRig rig{route};
        rig.ClearAll();
        std::vector<ScreenVertex> points;
        for (int v = 0; v < kTexels; ++v) {
            for (int u = 0; u < kTexels; ++u) {
                points.push_back({.x = static_cast<float>(kArea.left + 2 * u),
                                  .y = static_cast<float>(kArea.top + 2 * v),
                                  .z = 0.5f,
                                  .diffuse = kDiffuse,
                                  .u = (u + 0.5f) / kTexels,
                                  .v = (v + 0.5f) / kTexels});
            }
        }
        rig.DrawPoints(points);
        ASSERT_TRUE(rig.Context().hw.dwModeWord & mode_word::kTwoPass);
        const sim::Bitmap pixels = rig.Pixels();
        for (int v = 0; v < kTexels; ++v) {
            for (int u = 0; u < kTexels; ++u) {
                const D3DCOLOR actual = pixels.Get(kArea.left + 2 * u, kArea.top + 2 * v);
                EXPECT_PRED2(NearInColor, actual, ThreeStages(FirstTexel(u, v))) << std::hex << actual;
                EXPECT_EQ(pixels.Get(kArea.left + 2 * u + 1, kArea.top + 2 * v) & 0xFFFFFF,
                          kBackground & 0xFFFFFF);
            }
        }
    }
}

// The words by which the second pass reads a 640 by 480 target of 16-bit pixels texel for pixel, and the
// unit's places that make it sample at each pixel.
TEST(TwoPass, TheSecondPassReadsTheTargetByItsPowersOfTwo) {
    TwoPassRig rig{kRoutes[3], {.size = {640, 480}, .bitsPerPixel = 16, .depth = std::nullopt}};
    const D3DContext& ctx = rig.Context();
    ASSERT_EQ(ctx.target.dwRTPitchTexels, 640u);
    const Dwords packets = PacketsOf(rig, [&] { rig.DrawQuad(); });
    ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);

    constexpr DWORD kWidth = 0x09FC3E15, kHeight = 0x077C3E14;
    const auto sent = [&](const Dwords& words) {
        return std::search(packets.begin(), packets.end(), words.begin(), words.end()) != packets.end();
    };
    EXPECT_TRUE(sent({0xFEF6F9F1, 0x200, 0x400, kWidth, kHeight}));
    EXPECT_TRUE(sent({0xFCF4FDF5, 0x3A800000, 0x3B000000}));
    const DWORD dwTarget = ctx.hw.adwTargetImage[kTargetColorOrigin] & ~63u;
    EXPECT_TRUE(sent({0x898E8D8C, ctx.hw.dwTexCtlGlobal | 0x18050103, 0xFFFF, 0xFFFF, dwTarget}));
    EXPECT_TRUE(sent({0x969F8B8A, kWidth, kHeight}));
}

// Under anti-aliasing both passes draw into the larger buffer, and the second reads it there at the buffer's
// own pitch and rows: the frame filtered down shows the formula of the three stages, away from the edges of
// the texels, which the filter blends.
TEST(TwoPass, DrawsThroughTheAntiAliasingBuffer) {
    constexpr int kTexel = 8;
    constexpr RECTL kLarge{2, 2, 2 + kTexels * kTexel, 2 + kTexels * kTexel};
    for (const Route& route : {kRoutes[0], kRoutes[3]}) {
        SCOPED_TRACE(route.name);
        TwoPassRig rig{route, {.depth = std::nullopt, .options = {{u"AntiAlias", 3}}}};
        const SurfaceChain pages = rig.DirectDraw().CreatePrimary(2, DDSCAPS_3DDEVICE);
        const SIZEL screen = pages.Back().Size();
        const SurfaceChain depth{rig.DirectDraw(),
                                 sim::SurfaceRequest{DDSCAPS_ZBUFFER, screen, sim::format::kZ16}};
        ASSERT_TRUE(pages && depth);
        sim::D3DDevice device{rig.Direct3D(), pages.Back(), &*depth};
        ASSERT_TRUE(device);
        const RECTL all{0, 0, screen.cx, screen.cy};
        ASSERT_EQ(device.Send(Commands{rig.StageCommands()}
                                  .State(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT)
                                  .BeginScene()
                                  .Viewport(all)
                                  .Clear({.color = kBackground}, {all})),
                  sim::kDrawn);
        const D3DContext& ctx = *FindContext(device.Handle());
        ASSERT_EQ(ctx.antiAlias.dwAntiAliasResult, aa_mode::kBase | aa_mode::kTwoByTwo);
        ASSERT_EQ(device.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kLarge, kDiffuse, 0.5f}),
                  sim::kDrawn);
        ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);
        ASSERT_EQ(device.Send(Commands{}.EndScene()), sim::kDrawn);
        const sim::Bitmap pixels = pages.Back().Read();
        int cWrong = 0;
        for (int y = kLarge.top; y < kLarge.bottom; ++y) {
            for (int x = kLarge.left; x < kLarge.right; ++x) {
                const int u = x - kLarge.left, v = y - kLarge.top;
                if (u % kTexel == 0 || u % kTexel == kTexel - 1 || v % kTexel == 0 ||
                    v % kTexel == kTexel - 1)
                    continue;
                const D3DCOLOR expected = ThreeStages(FirstTexel(u / kTexel, v / kTexel));
                if (!NearInColor(pixels.Get(x, y), expected) && ++cWrong <= 4)
                    ADD_FAILURE() << "at " << x << ", " << y << ": " << std::hex << pixels.Get(x, y)
                                  << " for " << expected;
            }
        }
        EXPECT_EQ(cWrong, 0);
    }
}

// The phases as a front end calls them, one at a time.
class Phases {
public:
    explicit Phases(D3DContext& ctx) : ctx_{ctx} {}
    ~Phases() { MultiPassPhase(ctx_, area_, PassPhase::Restore); }

    void UpToSecondPass() {
        for (const PassPhase phase : {PassPhase::Save, PassPhase::SetUpFirst, PassPhase::SetUpSecond})
            MultiPassPhase(ctx_, area_, phase);
    }

private:
    D3DContext& ctx_;
    MultiPassSaveArea area_;
};

// Only where the first pass stored its depth does the second compare for equality, and store none.
TEST(TwoPass, TheSecondPassDrawsTheFirstPassPixelsWhereTheirDepthWasStored) {
    constexpr DWORD kDepthWrites = 0x70;
    const struct {
        DWORD zFunc;
        BOOL zWrite;
        bool bEqual;
    } kCases[] = {{D3DCMP_LESS, TRUE, true}, {D3DCMP_ALWAYS, TRUE, false}, {D3DCMP_LESS, FALSE, false}};
    TwoPassRig rig{kRoutes[0]};
    D3DContext& ctx = rig.Context();
    for (const auto& [zFunc, zWrite, bEqual] : kCases) {
        SCOPED_TRACE(testing::Message{} << "function " << zFunc << ", writes " << zWrite);
        rig.Send(Commands{}.State(D3DRENDERSTATE_ZFUNC, zFunc).State(D3DRENDERSTATE_ZWRITEENABLE, zWrite));
        rig.DrawQuad();
        ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);
        const DWORD adwBefore[] = {ctx.hw.dwTriDrawCtl, ctx.hw.dwPointDrawCtl};
        Phases phases{ctx};
        phases.UpToSecondPass();
        for (const auto& [dwBefore, dwAfter] :
             {std::pair{adwBefore[0], ctx.hw.dwTriDrawCtl}, std::pair{adwBefore[1], ctx.hw.dwPointDrawCtl}}) {
            const DWORD dwExpected = bEqual ? (dwBefore & ~0x700u) | 0x200 | kDepthWrites : dwBefore;
            EXPECT_EQ(dwAfter, dwExpected) << std::hex << dwBefore;
        }
    }
}

// A stage whose coordinate set is numbered past the eighth has no wrap word to save or to clear.
// Before the host draws the second pass of a point list from a stream, it sets the points' drawing control
// again, to the second pass's; DrawPrimitives2's own point runs leave that to the pass's set-up.
TEST(TwoPass, TheHostSetsThePointDrawingControlAgainForAStreamPointList) {
    for (const auto& [route, bSetAgain] :
         {std::pair{kRoutes[0], false}, std::pair{kHostPretransformedStream, true}}) {
        SCOPED_TRACE(route.name);
        TwoPassRig rig{route};
        D3DContext& ctx = rig.Context();
        const std::vector<ScreenVertex> points = {{.x = 4, .y = 4, .z = 0.5f, .diffuse = kDiffuse}};
        const Dwords packets = PacketsOf(rig, [&] { rig.DrawPoints(points); });
        ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);

        const DWORD dwFirstPass = ctx.hw.dwPointDrawCtl;
        DWORD dwSecondPass;
        {
            Phases phases{ctx};
            phases.UpToSecondPass();
            dwSecondPass = ctx.hw.dwPointDrawCtl;
        }
        ASSERT_NE(dwSecondPass, dwFirstPass);
        const Dwords packet = {PacketLayout<Reg::DrawControl>::kHeader, dwSecondPass};
        EXPECT_EQ(std::search(packets.begin(), packets.end(), packet.begin(), packet.end()) != packets.end(),
                  bSetAgain);
    }
}

TEST(TwoPass, ACoordinateSetPastTheLastHasNoWrapWord) {
    TwoPassRig rig{kRoutes[0]};
    D3DContext& ctx = rig.Context();
    rig.Send(
        Commands{}.StageState(1, D3DTSS_TEXCOORDINDEX, kTexCoordSets).State(D3DRENDERSTATE_WRAP0, D3DWRAP_U));
    rig.DrawQuad();
    ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);
    for (DWORD& dwWord : ctx.rs.afCullSign) dwWord = ~dwWord;  // whatever lies behind the wrap words
    const RenderStates before = ctx.rs;
    {
        Phases phases{ctx};
        phases.UpToSecondPass();
        EXPECT_TRUE(HaveSameBits(before, ctx.rs));
    }
    EXPECT_TRUE(HaveSameBits(before, ctx.rs));
    for (DWORD& dwWord : ctx.rs.afCullSign) dwWord = ~dwWord;
}

const sim::SurfaceRequest kBumpTexture{
    .caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = sim::format::kBumpDuDv};

// Stage 1's bump map perturbs stage 2's texture: the bump variant's order.
Commands BumpMapInSecondStage(const SurfaceChain& bump) {
    return Commands{}
        .Texture(1, *bump)
        .ColorOp(1, D3DTOP_BUMPENVMAP)
        .ColorOp(2, D3DTOP_MODULATE)
        .AlphaOp(2, D3DTOP_SELECTARG2);
}

// Stage 0's perturbs stage 1's, which leaves the plain order.
Commands BumpMapInFirstStage(const SurfaceChain& bump) {
    return Commands{}.Texture(0, *bump).ColorOp(0, D3DTOP_BUMPENVMAP).ColorOp(1, D3DTOP_MODULATE);
}

// A word of the first packet with that header.
DWORD WordAfter(const Dwords& packets, DWORD dwHeader, int iWord) {
    const auto at = std::ranges::find(packets, dwHeader);
    return at + iWord < packets.end() ? at[iWord] : 0xDEADBEEF;
}

// With bump mapping in two passes, a bump texture needs the buffer of the primary's size: at four bytes a
// pixel, else at two, else it is refused. It holds the buffer until the last of them goes.
TEST(TwoPassBuffer, ABumpTextureHasItAtFourOrTwoBytesAPixelOrIsRefused) {
    constexpr ULONG kAtTwoBytes = 320 * 240 * 2;
    const struct {
        std::optional<ULONG> cjLeft;
        ULONG cjPixel;
    } kCases[] = {{std::nullopt, 4}, {kAtTwoBytes + 0x4000, 2}, {kAtTwoBytes / 2, 0}};
    for (const auto& [cjLeft, cjPixel] : kCases) {
        SCOPED_TRACE(testing::Message{} << "bytes left " << cjLeft.value_or(0));
        D3DRig rig{{.options = {{u"BumpMulti", 1}}}};
        const SurfaceChain primary = rig.DirectDraw().CreatePrimary();
        ASSERT_TRUE(primary);
        if (cjLeft) LeaveVideoMemory(rig.Pdev(), *cjLeft);
        const OffscreenHeap& heap = rig.Pdev().offscreen.videoHeap;
        const ULONG cjFree = HeapGetFreeSpace(heap);
        const MultiPassBufferRecord& record = rig.Pdev().d3d.multiPass;
        {
            const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
            if (cjPixel == 0) {
                EXPECT_EQ(bump.Result(), sim::Refused(DDERR_OUTOFVIDEOMEMORY));
                EXPECT_EQ(record.dwBufWidth, 0u);
                EXPECT_EQ(record.dwBufState, PassBufferState::None);
                EXPECT_EQ(HeapGetFreeSpace(heap), cjFree);
                continue;
            }
            ASSERT_TRUE(bump);
            EXPECT_EQ(record.dwBufState, PassBufferState::OwnAllocation);
            EXPECT_EQ(record.dwBufBytesPerPixel, cjPixel);
            EXPECT_EQ(record.lBufPitch, static_cast<LONG>(320 * cjPixel));
            EXPECT_EQ(record.dwBufWidth, 320u);
            EXPECT_NE(record.dwBufferAddr, 0u);
            EXPECT_EQ(record.dwBufferAddr % 64, 0u);

            // A second one shares it.
            const SurfaceChain other = rig.DirectDraw().Create(kBumpTexture);
            ASSERT_TRUE(other);
            ASSERT_NE(record.pBufAllocation, nullptr);
            EXPECT_GE(record.pBufAllocation->cjSize, 240 * 320 * cjPixel);
        }
        EXPECT_EQ(record.dwBufState, PassBufferState::None);
        EXPECT_EQ(record.pBufAllocation, nullptr);
        EXPECT_EQ(HeapGetFreeSpace(heap), cjFree);
    }
}

// An exclusive client's triple-buffered chain lends the buffer: the surface that is neither drawn nor was
// drawn before. Taking it gives back a buffer of the driver's own.
TEST(TwoPassBuffer, ATripleBufferedChainLendsItsSpareSurface) {
    TwoPassRig rig{kRoutes[3], {.options = {{u"BumpMulti", 1}}}};
    const MultiPassBufferRecord& record = rig.Pdev().d3d.multiPass;
    const OffscreenHeap& heap = rig.Pdev().offscreen.videoHeap;
    std::optional<SurfaceChain> primary{std::in_place, rig.DirectDraw(),
                                        sim::SurfaceRequest{.caps = DDSCAPS_PRIMARYSURFACE}};
    ASSERT_TRUE(*primary);
    const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
    ASSERT_TRUE(bump);
    ASSERT_EQ(record.dwBufState, PassBufferState::OwnAllocation);
    const ULONG cjBuffer = record.pBufAllocation->cjSize;
    primary.reset();

    ASSERT_EQ(rig.DirectDraw().SetExclusive(true), sim::kDone);
    const SurfaceChain chain = rig.DirectDraw().CreatePrimary(3, DDSCAPS_3DDEVICE);
    ASSERT_TRUE(chain);
    ASSERT_TRUE(record.bTripleBuffer);
    ASSERT_EQ(record.dwChainCount, 3u);
    DWORD adwChain[3];
    for (int i = 0; i < 3; ++i) adwChain[i] = RecordOf(&chain[i])->ulChipAddr & ~63u;
    EXPECT_TRUE(std::ranges::equal(record.adwChainAddr, adwChain));

    sim::D3DDevice device{rig.Direct3D(), chain.Back(), nullptr};
    ASSERT_TRUE(device);
    ASSERT_EQ(device.Send(Commands{rig.StageCommands()}.BeginScene()), sim::kDrawn);
    const auto draw = [&] {
        ASSERT_EQ(device.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kArea, kDiffuse, 0.5f}),
                  sim::kDrawn);
    };

    // The first batch takes a surface that it does not draw into, and the own buffer goes.
    const ULONG cjFree = HeapGetFreeSpace(heap);
    draw();
    EXPECT_EQ(record.dwBufState, PassBufferState::ChainSurface);
    EXPECT_EQ(record.pBufAllocation, nullptr);
    EXPECT_GE(HeapGetFreeSpace(heap), cjFree + cjBuffer);
    EXPECT_EQ(record.dwBufferAddr, adwChain[0]);
    EXPECT_EQ(record.dwLastTarget, adwChain[1]);

    // Another into the same target takes the one that neither batch drew into.
    draw();
    EXPECT_EQ(record.dwBufferAddr, adwChain[2]);
    EXPECT_EQ(record.dwLastTarget, adwChain[1]);
    EXPECT_EQ(record.dwPrevTarget, kNoPassTarget);
}

// Bump textures that outlive the chain must not have their first pass drawn into its freed memory: the next
// batch takes a buffer of the driver's own.
TEST(TwoPassBuffer, AChainThatGoesLendsNoMore) {
    TwoPassRig rig{kRoutes[3], {.depth = std::nullopt, .options = {{u"BumpMulti", 1}}}};
    const MultiPassBufferRecord& record = rig.Pdev().d3d.multiPass;
    ASSERT_EQ(rig.DirectDraw().SetExclusive(true), sim::kDone);
    std::optional<SurfaceChain> chain{
        std::in_place, rig.DirectDraw(),
        sim::SurfaceRequest{.caps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_3DDEVICE, .count = 3}};
    const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
    ASSERT_TRUE(*chain && bump);
    rig.Send(BumpMapInSecondStage(bump));
    rig.DrawQuad();
    ASSERT_EQ(record.dwBufState, PassBufferState::ChainSurface);

    chain.reset();
    rig.DrawQuad();
    EXPECT_EQ(record.dwBufState, PassBufferState::OwnAllocation);
    ASSERT_NE(record.pBufAllocation, nullptr);
    EXPECT_EQ(record.dwBufferAddr, record.pBufAllocation->ulChipAddr & ~63u);
}

// A surface lent by a 16-bit chain holds a 32-bit target only when the target is half as wide: else the first
// pass would draw past the surface's end, and both passes use the target itself.
TEST(TwoPassBuffer, ALentSurfaceHoldsOnlyATargetOfItsChainsBytes) {
    for (const SIZEL size : {SIZEL{160, 240}, SIZEL{320, 240}}) {
        SCOPED_TRACE(testing::Message{} << "target " << size.cx << " by " << size.cy);
        TwoPassRig rig{kRoutes[3],
                       {.size = size,
                        .bitsPerPixel = 16,
                        .format = sim::format::kArgb8888,
                        .depth = std::nullopt,
                        .options = {{u"BumpMulti", 1}}}};
        ASSERT_EQ(rig.DirectDraw().SetExclusive(true), sim::kDone);
        const SurfaceChain chain = rig.DirectDraw().CreatePrimary(3, DDSCAPS_3DDEVICE);
        const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
        ASSERT_TRUE(chain && bump);
        const MultiPassBufferRecord& record = rig.Pdev().d3d.multiPass;
        ASSERT_EQ(record.dwChainCount, 3u);
        ASSERT_EQ(record.lChainPitch, chain[0].lpGbl->lPitch);
        rig.Send(BumpMapInSecondStage(bump));
        D3DContext& ctx = rig.Context();
        ASSERT_EQ(ctx.target.dwRTBytesPerPixel, 4u);
        const Dwords packets = PacketsOf(rig, [&] { rig.DrawQuad(); });
        ASSERT_EQ(record.dwBufState, PassBufferState::ChainSurface);

        const DWORD dwSurface = record.dwBufferAddr;
        const ULONG cjDrawn = ctx.target.dwRTPitchTexels * 4 * ctx.target.dwRTRows;
        const bool bFits = cjDrawn <= static_cast<ULONG>(record.lChainPitch) * record.dwChainHeight;
        EXPECT_EQ(bFits, size.cx == 160);
        const DWORD dwDrawn = bFits ? dwSurface : ctx.hw.adwTargetImage[kTargetColorOrigin] & ~63u;
        EXPECT_EQ(WordAfter(packets, 0xAE01BCBD, 4), dwDrawn) << std::hex << dwSurface;
        EXPECT_EQ(WordAfter(packets, 0x898E8D96, 4), dwDrawn);
    }
}

// Bump mapping draws its first pass into the buffer and samples it in the second, unless the target is
// larger than the buffer: then both passes use the target itself.
TEST(TwoPassBuffer, BumpMappingDrawsItsFirstPassIntoTheBufferWhereTheTargetFits) {
    for (const SIZEL size : {SIZEL{32, 32}, SIZEL{400, 300}}) {
        SCOPED_TRACE(testing::Message{} << "target " << size.cx << " by " << size.cy);
        TwoPassRig rig{kRoutes[3], {.size = size, .depth = std::nullopt, .options = {{u"BumpMulti", 1}}}};
        const SurfaceChain primary = rig.DirectDraw().CreatePrimary();
        const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
        ASSERT_TRUE(primary && bump);
        rig.Send(BumpMapInSecondStage(bump));
        D3DContext& ctx = rig.Context();
        const Dwords packets = PacketsOf(rig, [&] { rig.DrawQuad(); });
        constexpr DWORD kBumpPasses = mode_word::kTwoPass | mode_word::kBumpPassOrder;
        ASSERT_EQ(ctx.hw.dwModeWord & kBumpPasses, kBumpPasses);

        const MultiPassBufferRecord& record = rig.Pdev().d3d.multiPass;
        ASSERT_EQ(record.dwBufState, PassBufferState::OwnAllocation);
        const bool bFits = size.cx <= 320;
        const DWORD dwTarget = ctx.hw.adwTargetImage[kTargetColorOrigin];
        const DWORD dwDrawn = bFits ? record.dwBufferAddr : dwTarget & ~63u;
        EXPECT_EQ(WordAfter(packets, 0xAE01BCBD, 4), dwDrawn) << std::hex << dwTarget;
        EXPECT_EQ(WordAfter(packets, 0xAE01BCBD, 3) & 3, 2u) << "four bytes a pixel";
        EXPECT_EQ(WordAfter(packets, 0x898E8D96, 4), dwDrawn);
        EXPECT_EQ(WordAfter(packets, 0x0071AE01, 2), dwTarget);
    }
}

// A bump map in stage 0 leaves the plain order, whose first pass draws into the target: the second pass
// samples the target, whatever buffer there is.
TEST(TwoPassBuffer, ThePlainOrderSamplesTheTargetEvenWithABumpMapFirst) {
    TwoPassRig rig{kRoutes[3], {.depth = std::nullopt, .options = {{u"BumpMulti", 1}}}};
    const SurfaceChain primary = rig.DirectDraw().CreatePrimary();
    const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
    ASSERT_TRUE(primary && bump);
    rig.Send(BumpMapInFirstStage(bump));
    D3DContext& ctx = rig.Context();
    const Dwords packets = PacketsOf(rig, [&] { rig.DrawQuad(); });
    constexpr DWORD kBumpPasses = mode_word::kTwoPass | mode_word::kBumpPassOrder;
    ASSERT_EQ(ctx.hw.dwModeWord & kBumpPasses, kBumpPasses);
    ASSERT_EQ(rig.Pdev().d3d.multiPass.dwBufState, PassBufferState::OwnAllocation);

    const DWORD dwTarget = ctx.hw.adwTargetImage[kTargetColorOrigin] & ~63u;
    const auto sent = [&](const Dwords& words) {
        return std::search(packets.begin(), packets.end(), words.begin(), words.end()) != packets.end();
    };
    EXPECT_TRUE(sent({0x898E8D8C, ctx.hw.dwTexCtlGlobal | 0x18000106 | 32 << 9, 0xFFFF, 0xFFFF, dwTarget}));
}

// With the bump map in stage 0 the registers draw stages 0 and 1 first, and then stage 2 beside what they
// drew: the vertex engine must deliver the coordinates of those stages, not those of the bump variant's
// order.
TEST(TwoPassBuffer, TheVertexEngineTakesThePassesStagesWithABumpMapFirst) {
    TwoPassRig rig{kRoutes[5], {.depth = std::nullopt, .options = {{u"BumpMulti", 1}}}};
    const SurfaceChain primary = rig.DirectDraw().CreatePrimary();
    const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
    ASSERT_TRUE(primary && bump);
    // Each stage's coordinates differ from its neighbour's.
    rig.Send(BumpMapInFirstStage(bump)
                 .StageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION)
                 .StageState(2, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2));
    D3DContext& ctx = rig.Context();
    const RequestHistory& history = ctx.spClient.pInstance->History;
    const ULONG cFrom = history.cNoted;
    rig.DrawQuad();
    constexpr DWORD kBumpPasses = mode_word::kTwoPass | mode_word::kBumpPassOrder;
    ASSERT_EQ(ctx.hw.dwModeWord & kBumpPasses, kBumpPasses);
    ASSERT_FALSE(IsBumpVariant(ctx));

    const TextureKey* const aStage = ctx.ve.aStageKey;
    ASSERT_NE(aStage[0], aStage[1]);
    ASSERT_NE(aStage[1], aStage[2]);
    TextureKey buffer{};
    buffer.generation = TexGen::FirstPassBuffer;
    const std::array<TextureKey, kTextureUnits> kExpected[] = {{aStage[0], aStage[1]}, {buffer, aStage[2]}};
    ASSERT_EQ(history.cNoted - cFrom, std::size(kExpected));
    for (ULONG iPass = 0; iPass < std::size(kExpected); ++iPass) {
        SCOPED_TRACE(testing::Message{} << "pass " << iPass + 1);
        const StateKey& key = history.aNotes[(cFrom + iPass) % RequestHistory::kCapacity].key;
        EXPECT_EQ(key.aTexture[0], kExpected[iPass][0]);
        EXPECT_EQ(key.aTexture[1], kExpected[iPass][1]);
    }
}

// Under anti-aliasing both passes draw into its larger buffer, whose pitch the bump map's buffer does not
// have, and the second pass reads what the first one drew there.
TEST(TwoPassBuffer, UnderAntiAliasingBothPassesUseItsBuffer) {
    for (const bool bBump : {false, true}) {
        SCOPED_TRACE(bBump ? "bump variant" : "plain variant");
        TwoPassRig rig{kRoutes[3],
                       {.depth = std::nullopt, .options = {{u"BumpMulti", 1}, {u"AntiAlias", 3}}}};
        const SurfaceChain pages = rig.DirectDraw().CreatePrimary(2, DDSCAPS_3DDEVICE);
        const SurfaceChain depth{
            rig.DirectDraw(), sim::SurfaceRequest{DDSCAPS_ZBUFFER, pages.Back().Size(), sim::format::kZ16}};
        const SurfaceChain bump = rig.DirectDraw().Create(kBumpTexture);
        ASSERT_TRUE(pages && depth && bump);
        ASSERT_EQ(rig.Pdev().d3d.multiPass.dwBufState, PassBufferState::OwnAllocation);
        sim::D3DDevice device{rig.Direct3D(), pages.Back(), &*depth};
        ASSERT_TRUE(device);
        Commands states = rig.StageCommands().State(D3DRENDERSTATE_ANTIALIAS, D3DANTIALIAS_SORTINDEPENDENT);
        if (bBump) states.AppendAll(BumpMapInSecondStage(bump).Bytes());
        ASSERT_EQ(device.Send(states.BeginScene()), sim::kDrawn);
        const D3DContext& ctx = *FindContext(device.Handle());
        ASSERT_EQ(ctx.antiAlias.dwAntiAliasResult, aa_mode::kBase | aa_mode::kTwoByTwo);
        const Dwords packets = PacketsOf(rig, [&] {
            ASSERT_EQ(device.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{kArea, kDiffuse, 0.5f}),
                      sim::kDrawn);
        });
        ASSERT_TRUE(ctx.hw.dwModeWord & mode_word::kTwoPass);
        ASSERT_EQ(IsBumpVariant(ctx), bBump);

        const DWORD dwBuffer = rig.Pdev().d3d.antiAlias.dwAAColorAddr;
        const DWORD dwTarget = ctx.hw.adwTargetImage[kTargetColorOrigin];
        ASSERT_NE(dwBuffer & ~63u, dwTarget & ~63u);
        const DWORD dwPitch = rig.Pdev().d3d.antiAlias.dwAABufPitch;
        ULONG cReadsBuffer = 0, cReadsTarget = 0;
        for (auto at = packets.begin(); (at = std::find(at, packets.end(), 0x898E8D8C)) != packets.end();
             ++at) {
            if (packets.end() - at <= 4) break;
            if (at[4] == (dwBuffer & ~63u)) {
                ++cReadsBuffer;
                EXPECT_EQ(at[1] >> 9 & 0x7FF, dwPitch) << "read at the buffer's pitch";
            }
            cReadsTarget += at[4] == (dwTarget & ~63u);
        }
        EXPECT_EQ(cReadsTarget, 0u);
        const float fScale = 1.0f / NextPowerOfTwo(dwPitch);
        EXPECT_EQ(ctx.ve.constants.afFirstPassScale[0], fScale) << "the vertex engine's screen coordinates";
        if (!bBump) {
            EXPECT_EQ(cReadsBuffer, 1u) << "the plain second pass reads what the first drew";
            continue;
        }
        EXPECT_EQ(WordAfter(packets, 0xAE01BCBD, 4), dwBuffer & ~63u);
        EXPECT_EQ(WordAfter(packets, 0xAE01BCBD, 3) & 3, 2u) << "the target's four bytes a pixel";
        EXPECT_EQ(WordAfter(packets, 0x898E8D96, 4), dwBuffer & ~63u);
        EXPECT_EQ(WordAfter(packets, 0x0071AE01, 2), dwBuffer);
    }
}

}  // namespace
