// Clipping in the software pipeline: what reaches the chip lies inside every boundary that the clip codes
// name, the guard band lets whole primitives through, and a clipped mesh covers each pixel exactly once.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"
#include "tests/support/setup_vertices.h"

namespace {

using sim::Commands;
using sim::Float4;

constexpr DWORD kFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

struct WorldVertex {
    float x;
    float y;
    float z;
    D3DCOLOR diffuse = 0xFF101010;
};

// Every test draws on a target of 32 by 32 pixels through this projection: w is the depth, and the frustum's
// sides are the planes x = ±z and y = ±z.
constexpr float kTargetSize = 32;
constexpr float kNear = 0.5f;
constexpr float kFar = 10;
constexpr D3DMATRIX kProjection = {
    {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, kFar / (kFar - kNear), 1}, {0, 0, -kNear* kFar / (kFar - kNear), 0}}};

constexpr Float4 kUserPlanes[] = {{1, 0.3f, 0, 0.4f}, {-0.2f, -1, 0.1f, 1.2f}};

struct World {
    double x, y, z;
};

// Undoes the projection and the viewport.
World WorldOf(const HwVertex& vertex) {
    const double w = 1 / static_cast<double>(vertex.rhw);
    const double half = kTargetSize / 2;
    return {(vertex.x - half) / half * w, (half - vertex.y) / half * w, w};
}

double Distance(const Float4& plane, const World& world) {
    return plane[0] * world.x + plane[1] * world.y + plane[2] * world.z + plane[3];
}

struct ClipConfig {
    bool bGuardBand;
    bool bUserPlanes;
};

class ClippedScene {
public:
    explicit ClippedScene(const ClipConfig& config, DWORD fillMode = D3DFILL_SOLID)
        : rig{{.options = {{u"GuardBand", config.bGuardBand}}}} {
        Commands setup;
        setup
            .States({{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
                     {D3DRENDERSTATE_ZENABLE, FALSE},
                     {D3DRENDERSTATE_LIGHTING, FALSE},
                     {D3DRENDERSTATE_FILLMODE, fillMode},
                     {D3DRENDERSTATE_CLIPPLANEENABLE, config.bUserPlanes ? 0x3u : 0}})
            .Transform(D3DTRANSFORMSTATE_WORLD, sim::kIdentity)
            .Transform(D3DTRANSFORMSTATE_VIEW, sim::kIdentity)
            .Transform(D3DTRANSFORMSTATE_PROJECTION, kProjection);
        for (DWORD i = 0; i < std::size(kUserPlanes); ++i) setup.ClipPlane(i, kUserPlanes[i]);
        rig.Send(setup);
    }

    D3DRig rig;
    SetupVertexRecorder recorder{*rig.Context().pCmdStream};
};

// What a boundary allows, with room for single-precision rounding.
void ExpectInside(const HwVertex& vertex, const ClipConfig& config) {
    constexpr double kSlack = 1e-3;
    const double limit = config.bGuardBand ? 2048 : kTargetSize;
    const double low = config.bGuardBand ? -2048 : 0;
    EXPECT_GT(vertex.rhw, 0);
    EXPECT_GE(vertex.x, low - kSlack);
    EXPECT_LE(vertex.x, limit + kSlack);
    EXPECT_GE(vertex.y, low - kSlack);
    EXPECT_LE(vertex.y, limit + kSlack);
    EXPECT_GE(vertex.z, -kSlack * kDepthScale);
    EXPECT_LE(vertex.z, (1 + kSlack) * kDepthScale);
    if (!config.bUserPlanes) return;
    const World world = WorldOf(vertex);
    for (const Float4& plane : kUserPlanes) EXPECT_GE(Distance(plane, world), -kSlack * world.z);
}

WorldVertex RandomVertex(Random& random) {
    const auto between = [&](int low, int high) {
        return static_cast<float>(random.Between(low, high)) / 100;
    };
    const float spread = random.OneIn(4) ? 300 : 1;
    return {between(-300, 300) * spread, between(-300, 300) * spread, between(-200, 1200)};
}

TEST(HostClipping, SendsOnlyWhatLiesInsideEveryBoundary) {
    const ClipConfig configs[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const ClipConfig& config : configs) {
        SCOPED_TRACE(testing::Message{} << "guard band " << config.bGuardBand << ", user planes "
                                        << config.bUserPlanes);
        ClippedScene scene{config};
        Random random{61};
        std::vector<WorldVertex> vertices(600);
        for (WorldVertex& vertex : vertices) vertex = RandomVertex(random);

        struct Draw {
            Commands commands;
            ULONG cSlot;
            ULONG cUsed;
        };
        const Draw draws[] = {
            {Commands{}.Draw(D3DPT_TRIANGLELIST, 200), 3, 3},
            {Commands{}.Draw(D3DPT_LINELIST, 300), 2, 2},
            {Commands{}.Draw(D3DPT_POINTLIST, 600), 1, 1},
        };
        for (const Draw& draw : draws) {
            scene.recorder.Clear();
            scene.rig.Send(draw.commands, {kFormat, vertices});
            const std::vector<HwVertex> sent = scene.recorder.SlotVertices(draw.cSlot, draw.cUsed);
            EXPECT_FALSE(sent.empty());
            for (const HwVertex& vertex : sent) ExpectInside(vertex, config);
        }
    }
}

// Each user plane cuts at its own coefficients, whichever it is: what is sent lies on its inner side, and
// some of it on the plane itself.
TEST(HostClipping, CutsAtEachUserPlaneByItsOwnCoefficients) {
    constexpr Float4 kPlanes[kUserClipPlanes] = {{1, 0.3f, 0, 0.4f},    {-0.2f, -1, 0.1f, 1.2f},
                                                 {0.6f, -1, 0.2f, 0},   {-1, -0.4f, 0.3f, 0.2f},
                                                 {0.2f, 0.9f, 0, 0.5f}, {0, 0, -1, 4}};
    ClippedScene scene{{false, false}};
    Commands planes;
    for (DWORD i = 0; i < kUserClipPlanes; ++i) planes.ClipPlane(i, kPlanes[i]);
    scene.rig.Send(planes);
    Random random{64};
    std::vector<WorldVertex> vertices(300);
    for (WorldVertex& vertex : vertices) vertex = RandomVertex(random);

    for (DWORD i = 0; i < kUserClipPlanes; ++i) {
        SCOPED_TRACE(testing::Message{} << "plane " << i);
        scene.rig.Send(Commands{}.State(D3DRENDERSTATE_CLIPPLANEENABLE, 1u << i));
        for (const auto& [draw, cSlot] : {std::pair{Commands{}.Draw(D3DPT_TRIANGLELIST, 100), 3u},
                                          std::pair{Commands{}.Draw(D3DPT_LINELIST, 150), 2u}}) {
            scene.recorder.Clear();
            scene.rig.Send(draw, {kFormat, vertices});
            int cOnPlane = 0;
            for (const HwVertex& vertex : scene.recorder.SlotVertices(cSlot, cSlot)) {
                const World world = WorldOf(vertex);
                const double distance = Distance(kPlanes[i], world);
                EXPECT_GE(distance, -1e-3 * world.z);
                cOnPlane += std::abs(distance) <= 1e-3 * world.z;
            }
            EXPECT_GT(cOnPlane, 0) << "slots of " << cSlot;
        }
    }
}

// Pixels by their four corners against a set of half-planes: inside all of them, or wholly outside one.
enum class Coverage { Inside, Outside, Edge };

template <typename Tests>
Coverage CoverageOf(int x, int y, const Tests& tests) {
    bool bAllInside = true;
    for (const auto& test : tests) {
        int cInside = 0;
        for (const int corner : {0, 1, 2, 3}) cInside += test(x + corner % 2, y + corner / 2);
        if (cInside == 0) return Coverage::Outside;
        bAllInside = bAllInside && cInside == 4;
    }
    return bAllInside ? Coverage::Inside : Coverage::Edge;
}

constexpr D3DCOLOR kStep = 0x101010;

void ExpectCoveredOnce(const sim::Bitmap& pixels, const auto& coverageAt) {
    int cInside = 0;
    for (int y = 0; y < kTargetSize; ++y) {
        for (int x = 0; x < kTargetSize; ++x) {
            const D3DCOLOR color = pixels.Get(x, y) & 0xFFFFFF;
            const Coverage coverage = coverageAt(x, y);
            cInside += coverage == Coverage::Inside;
            const bool bRight = coverage == Coverage::Inside    ? color == kStep
                                : coverage == Coverage::Outside ? color == 0
                                                                : color == 0 || color == kStep;
            EXPECT_TRUE(bRight) << std::hex << color << " at " << std::dec << x << ", " << y << " ("
                                << static_cast<int>(coverage) << ")";
        }
    }
    EXPECT_GT(cInside, 100);
}

void UseAdditiveBlending(D3DRig& rig) {
    rig.Send(Commands{}
                 .States({{D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
                          {D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE},
                          {D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE}})
                 .Clear({.flags = D3DCLEAR_TARGET}, {rig.Bounds()}));
}

// Two triangles for each cell of a grid of columns by rows, with a random diagonal.
std::vector<WORD> GridTriangles(int cColumns, int cRows, Random& random) {
    std::vector<WORD> indices;
    for (int row = 0; row < cRows; ++row) {
        for (int column = 0; column < cColumns; ++column) {
            const auto at = [&](int dx, int dy) {
                return static_cast<WORD>((row + dy) * (cColumns + 1) + column + dx);
            };
            if (random.OneIn(2)) {
                indices.insert(indices.end(), {at(0, 0), at(1, 0), at(1, 1), at(0, 0), at(1, 1), at(0, 1)});
            } else {
                indices.insert(indices.end(), {at(0, 0), at(1, 0), at(0, 1), at(1, 0), at(1, 1), at(0, 1)});
            }
        }
    }
    return indices;
}

// A square mesh on the slanted plane z = 2 + 0.8 y, which passes behind the eye: cut by the near plane, the
// frustum's sides and the user planes, and blended additively, each pixel shows it at most once.
TEST(HostClipping, CoversEachPixelOfAClippedMeshOnce) {
    constexpr int kCells = 8;
    constexpr float kHalfSide = 2.5f;
    const auto planeZ = [](double y) { return 2 + 0.8 * y; };
    for (const ClipConfig& config : {ClipConfig{false, true}, ClipConfig{true, true}}) {
        SCOPED_TRACE(testing::Message{} << "guard band " << config.bGuardBand);
        ClippedScene scene{config};
        UseAdditiveBlending(scene.rig);

        Random random{62};
        std::vector<WorldVertex> vertices;
        const float cell = 2 * kHalfSide / kCells;
        for (int row = 0; row <= kCells; ++row) {
            for (int column = 0; column <= kCells; ++column) {
                const bool bInner = row % kCells != 0 && column % kCells != 0;
                const auto jitter = [&] { return bInner ? random.Between(-20, 20) * cell / 100 : 0.0f; };
                const float x = -kHalfSide + column * cell + jitter();
                const float y = -kHalfSide + row * cell + jitter();
                vertices.push_back({x, y, static_cast<float>(planeZ(y))});
            }
        }
        scene.rig.Send(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST, GridTriangles(kCells, kCells, random)),
                       {kFormat, vertices});

        // Where the ray through a point of the screen meets the plane.
        const auto hit = [&](int px, int py) -> std::optional<World> {
            const double dx = px / (kTargetSize / 2) - 1;
            const double dy = 1 - py / (kTargetSize / 2);
            const double denominator = 1 - 0.8 * dy;
            if (denominator <= 0) return std::nullopt;
            const double z = 2 / denominator;
            return World{dx * z, dy * z, z};
        };
        const auto side = [&](auto inside) {
            return [=](int px, int py) {
                const auto world = hit(px, py);
                return world && inside(*world);
            };
        };
        using Boundary = std::function<bool(int, int)>;
        const std::vector<Boundary> tests = {
            side([&](const World& p) { return p.z >= kNear && p.z <= kFar; }),
            side([&](const World& p) { return std::abs(p.x) <= kHalfSide; }),
            side([&](const World& p) { return std::abs(p.y) <= kHalfSide; }),
            side([&](const World& p) { return Distance(kUserPlanes[0], p) >= 0; }),
            side([&](const World& p) { return Distance(kUserPlanes[1], p) >= 0; }),
        };
        ExpectCoveredOnce(scene.rig.Pixels(), [&](int x, int y) { return CoverageOf(x, y, tests); });
    }
}

// Screen vertices are cut only beyond the guard band, and then at the viewport's edge: at its left and right
// edges where they reach beyond it across, at its top and bottom where they reach beyond it down. The
// viewport's four edges differ, so that each cut shows which edge it was made at.
TEST(HostClipping, CutsScreenVerticesBeyondTheGuardBandAtTheViewport) {
    constexpr RECTL kView = {4, 2, 28, 30};
    const float across[] = {-3000, 5.3f, 10.7f, 17.2f, 25.9f, 2100};
    const float along[] = {-1000, 7.4f, 15.1f, 21.8f, 1500};
    for (const bool bDown : {false, true}) {
        SCOPED_TRACE(bDown ? "cut at the top and the bottom" : "cut at the left and the right");
        D3DRig rig{{.options = {{u"GuardBand", 1}}}};
        rig.Send(Commands{}
                     .States({{D3DRENDERSTATE_CULLMODE, D3DCULL_NONE}, {D3DRENDERSTATE_ZENABLE, FALSE}})
                     .Viewport(kView));
        UseAdditiveBlending(rig);
        SetupVertexRecorder recorder{*rig.Context().pCmdStream};

        std::vector<ScreenVertex> vertices;
        for (const float b : along) {
            for (const float a : across) {
                vertices.push_back(
                    {.x = bDown ? b : a, .y = bDown ? a : b, .z = 0.5f, .diffuse = 0xFF101010});
            }
        }
        Random random{63};
        rig.Send(Commands{}.DrawIndexed(D3DPT_TRIANGLELIST,
                                        GridTriangles(std::size(across) - 1, std::size(along) - 1, random)),
                 {D3DFVF_TLVERTEX, vertices});

        std::vector<float> cut;
        std::vector<float> whole;
        for (const HwVertex& vertex : recorder.SlotVertices(3, 3)) {
            cut.push_back(bDown ? vertex.y : vertex.x);
            whole.push_back(bDown ? vertex.x : vertex.y);
        }
        EXPECT_EQ(std::ranges::min(whole), -1000) << "sent whole inside the guard band";
        EXPECT_EQ(std::ranges::max(whole), 1500);
        const float fLow = bDown ? kView.top : kView.left;
        const float fHigh = bDown ? kView.bottom : kView.right;
        const auto near = [&](float edge) {
            return std::ranges::count_if(cut,
                                         [&](float position) { return std::abs(position - edge) < 1e-3f; });
        };
        EXPECT_GT(near(fLow), 0) << "cut at the first edge";
        EXPECT_GT(near(fHigh), 0) << "cut at the second edge";
        EXPECT_GE(std::ranges::min(cut), fLow);
        EXPECT_LE(std::ranges::max(cut), fHigh);
        ExpectCoveredOnce(rig.Pixels(), [&](int x, int y) {
            const bool bInside = x >= kView.left && x < kView.right && y >= kView.top && y < kView.bottom;
            return bInside ? Coverage::Inside : Coverage::Edge;
        });
    }
}

// A line of screen vertices is sent whole while it stays in the guard band, cut at the viewport where it
// reaches beyond, with the colour of the point where it is cut, and dropped when it misses the viewport.
TEST(HostClipping, CutsScreenLinesBeyondTheGuardBandAtTheViewport) {
    D3DRig rig{{.options = {{u"GuardBand", 1}}}};
    rig.Send(Commands{}.States({{D3DRENDERSTATE_ZENABLE, FALSE}}));
    SetupVertexRecorder recorder{*rig.Context().pCmdStream};
    const auto sent = [&](float x0, float x1) {
        recorder.Clear();
        const std::vector<ScreenVertex> line = {{.x = x0, .y = 8, .z = 0.5f, .diffuse = 0xFF000000},
                                                {.x = x1, .y = 8, .z = 0.5f, .diffuse = 0xFF0000FF}};
        rig.Send(Commands{}.Draw(D3DPT_LINELIST, 1), {D3DFVF_TLVERTEX, line});
        return recorder.SlotVertices(2, 2);
    };

    const std::vector<HwVertex> inside = sent(-100, 100);
    ASSERT_EQ(inside.size(), 2u);
    EXPECT_EQ(inside[0].x, -100);
    EXPECT_EQ(inside[1].x, 100);

    const std::vector<HwVertex> cut = sent(-3000, 3000);
    ASSERT_EQ(cut.size(), 2u);
    for (const HwVertex& end : cut) {
        SCOPED_TRACE(end.x);
        EXPECT_TRUE(std::abs(end.x) < 1e-3f || std::abs(end.x - kTargetSize) < 1e-3f);
        EXPECT_EQ(end.y, 8);
        EXPECT_NEAR(end.dwDiffuse & 0xFF, 128, 2) << "the colour halfway along";
    }
    EXPECT_NE(cut[0].x, cut[1].x);

    EXPECT_TRUE(sent(-3000, -2500).empty());
}

// Edges made by the cut, and the diagonals of what remains, stay hidden.
TEST(HostClipping, ShowsOnlyTheTrianglesOwnEdgesInWireframe) {
    ClippedScene scene{{false, false}, D3DFILL_WIREFRAME};
    const std::vector<WorldVertex> vertices = {{-1, -1, 2}, {1, -1, 2}, {0, 1, 0.1f}};
    scene.rig.Send(Commands{}.Draw(D3DPT_TRIANGLELIST, 1), {kFormat, vertices});
    const auto slots = scene.recorder.Slots(3);
    // The cut leaves a quadrilateral from the cut on the third edge round to the cut on the second.
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0][1].x, 8);
    EXPECT_EQ(slots[1][0].x, 8);
    EXPECT_EQ(slots[1][1].x, 24);
    EXPECT_EQ(slots[2][0].x, 24);
    for (const auto& slot : slots) {
        ExpectInside(slot[0], {});
        ExpectInside(slot[1], {});
    }
}

// Screen positions behind the eye mean nothing, so such a triangle is culled by the winding of what the near
// plane leaves of it, here the opposite of that of its projected corners.
TEST(HostClipping, CullsATriangleThroughTheNearPlaneByItsPieces) {
    const std::vector<WorldVertex> vertices = {{-1, -1, 2}, {1, -1, 2}, {0, 1, -1}};
    for (const auto& [dwCullMode, cPieces] : {std::pair{D3DCULL_CW, 2u}, std::pair{D3DCULL_CCW, 0u}}) {
        ClippedScene scene{{false, false}};
        scene.rig.Send(Commands{}.State(D3DRENDERSTATE_CULLMODE, dwCullMode).Draw(D3DPT_TRIANGLELIST, 1),
                       {kFormat, vertices});
        EXPECT_EQ(scene.recorder.Slots(3).size(), cPieces) << "cull mode " << dwCullMode;
    }
}

// A cut vertex takes the fog of its edge, and otherwise the colours of the inside end; flat shading then
// sends the first vertex's colours with each vertex's own fog.
TEST(HostClipping, GivesCutVerticesTheFogOfTheirEdge) {
    struct ColoredVertex {
        float x, y, z;
        D3DCOLOR diffuse;
        D3DCOLOR specular;
    };
    const std::vector<ColoredVertex> vertices = {{-1, -1, 2, 0xFF102030, 0x00112233},
                                                 {1, -1, 2, 0xFF405060, 0x80445566},
                                                 {0, 1, 0.1f, 0xFF708090, 0xFF778899}};
    for (const DWORD dwShade : {D3DSHADE_FLAT, D3DSHADE_GOURAUD}) {
        ClippedScene scene{{false, false}};
        scene.rig.Send(Commands{}.State(D3DRENDERSTATE_SHADEMODE, dwShade).Draw(D3DPT_TRIANGLELIST, 1),
                       {kFormat | D3DFVF_SPECULAR, vertices});
        const std::vector<HwVertex> sent = scene.recorder.SlotVertices(3, 3);
        ASSERT_EQ(sent.size(), 6u);
        for (const HwVertex& vertex : sent) {
            const BYTE jFog = vertex.dwSpecular >> 24;
            const bool bCut = vertex.y < 24;  // the two corners in front lie on the row y = 24
            const BYTE jEnd = vertex.x < 16 ? 0x00 : 0x80;
            EXPECT_TRUE(bCut ? jFog > jEnd : jFog == jEnd)
                << vertex.x << ", " << vertex.y << ": " << int{jFog};
            if (dwShade == D3DSHADE_FLAT) {
                EXPECT_EQ(vertex.dwDiffuse, 0xFF102030u);
                EXPECT_EQ(vertex.dwSpecular & 0xFFFFFF, 0x112233u);
            } else if (bCut) {
                EXPECT_NE(vertex.dwDiffuse, 0xFF102030u);
                EXPECT_NE(vertex.dwDiffuse, 0xFF405060u);
            }
        }
    }
}

}  // namespace
