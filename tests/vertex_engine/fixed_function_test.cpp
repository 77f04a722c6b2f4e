// The vertices that the vertex engine's programs make of fixed-function states, against Direct3D's own
// formulas: the chip runs the microcode that the driver composed, and nothing else decides a vertex.
#include <cmath>

#include "core/stream_writer.h"
#include "d3d/context.h"
#include "tests/support/pictures.h"
#include "tests/support/textured_rig.h"
#include "vertex_engine/caches.h"
#include "vertex_engine/composition.h"
#include "vertex_engine/instance_record.h"
#include "vertex_engine/pipeline.h"

namespace {

constexpr int kVerticesPerState = 5;

// The engine's depth range is a step short of the buffer's, so that the far plane stays inside it.
constexpr double kDepthTolerance = 1.5;

D3DRigConfig EngineConfig(bool optimizer) {
    return {.pipeline = Pipeline::VertexEngine, .options = {{u"Optimizer", optimizer}}};
}

// One rig serves all states, so that each also shows that what the one before left does not matter. A trap
// piece or a missing entry stops the chip, and so the test.
void ExpectEngineAgrees(TexturedRig& rig, const reference::Choices& choices, std::uint32_t firstSeed,
                        int states) {
    for (std::uint32_t seed = firstSeed; seed < firstSeed + states; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random{seed};
        const reference::State state = reference::RandomState(random, rig.Bounds(), choices);
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);

        const std::vector<HwVertex> out = rig.DrawPoints(state, in);
        ASSERT_FALSE(rig.Context().bSwTnL);
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < kVerticesPerState; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i << ", format " << std::hex << state.format);
            ExpectVertex(out[i], state, reference::Evaluate(state, in[i]), kDepthTolerance);
        }
        if (testing::Test::HasFailure()) break;
    }
}

TEST(EngineVertices, AgreeWithTheFormulasOfDirect3D) {
    for (const bool optimizer : {false, true}) {
        SCOPED_TRACE(optimizer ? "optimized" : "plain");
        TexturedRig rig{EngineConfig(optimizer)};
        ExpectEngineAgrees(rig, {.mostLights = 8, .squaredFog = true}, 1, 30);
    }
}

// Sizes from the render states, their limits and the distance scale, and from the vertices. Without
// blending, since a size behind blend weights travels in the place of the texture coordinates.
TEST(EngineVertices, AgreeForPointsWithASize) {
    TexturedRig rig{EngineConfig(true)};
    ExpectEngineAgrees(rig, {.mostLights = 8, .mostBlendWeights = 0, .squaredFog = true, .pointSizes = true},
                       100, 30);
}

// Sizes in the vertices count although the render state keeps its default of one pixel, and the vertices
// are read past them.
TEST(EngineVertices, AgreeForPointsThatBringTheirOwnSizes) {
    TexturedRig rig{EngineConfig(true)};
    for (std::uint32_t seed = 200; seed < 210; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random{seed};
        reference::State state = reference::RandomState(
            random, rig.Bounds(), {.mostLights = 8, .mostBlendWeights = 0, .pointSizes = true});
        state.format |= D3DFVF_PSIZE;
        state.points.size = 1;
        state.points.scale = false;
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);

        const std::vector<HwVertex> out = rig.DrawPoints(state, in);
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < kVerticesPerState; ++i)
            ExpectVertex(out[i], state, reference::Evaluate(state, in[i]), kDepthTolerance);
        if (testing::Test::HasFailure()) break;
    }
}

// What a colour stage was before it was merged.
struct MergedColour {
    ULONG cWords;
    USHORT flFlags;
};

// Puts in place, for the key of the last draw, the transform and colour stages of a level merged as the
// builder would store them, so that the next draw must take that program.
void PlaceMergedProgram(D3DContext& ctx, ULONG level, bool optimize, MergedColour& colour) {
    const SoftPipeClient& client = ctx.spClient;
    CompositionScratch& scratch = client.pInstance->scratch;
    const StateKey& key = ctx.ve.keyA;
    const StageSources sources{*client.pRecordTable, nullptr, optimize};
    SP_ResetPipelines(client);
    ClearScratch(scratch);
    Composite* const pMerged =
        SP_ComposeStage(scratch, sources, SP_MakeSubKey(RecordKind::TransformStage, key, level), level);
    ASSERT_NE(pMerged, nullptr);
    const Composite* const pColour =
        SP_ComposeStage(scratch, sources, SP_MakeSubKey(RecordKind::ColourStage, key, level), level);
    ASSERT_NE(pColour, nullptr);
    colour = {pColour->wCodeDwords, pColour->wFlags};
    ASSERT_TRUE(SP_MergeComposites(scratch, *pMerged, *pColour));
    SetSubKey(*pMerged, SP_MakeSubKey(RecordKind::MergedStages, key, level));
    const CachedRecord* const pStored = SP_FindOrStoreRecord(client, *pMerged, nullptr);
    ASSERT_NE(pStored, nullptr);
    ASSERT_EQ(pStored->dwLevel, level);
    ctx.ve.dwVeDirty |= upload::kProgram;
}

// The optimizer works only on a colour stage that is merged at the last level, which no state of the
// library's own pieces is long enough to need.
void PlaceInterleavedProgram(D3DContext& ctx) {
    MergedColour colour{};
    PlaceMergedProgram(ctx, kLastLevel, true, colour);
    ASSERT_TRUE(colour.flFlags & record_flag::kInterleaved);

    CompositionScratch& scratch = ctx.spClient.pInstance->scratch;
    ClearScratch(scratch);
    const Composite* const pPlain =
        SP_ComposeStage(scratch, {*ctx.spClient.pRecordTable, nullptr, false},
                        SP_MakeSubKey(RecordKind::ColourStage, ctx.ve.keyA, kLastLevel), kLastLevel);
    ASSERT_NE(pPlain, nullptr);
    ASSERT_LT(colour.cWords, pPlain->wCodeDwords);
}

TEST(EngineVertices, AgreeWhenTheOptimizerHasInterleavedTheLights) {
    TexturedRig rig{EngineConfig(true)};
    D3DContext& ctx = rig.Context();
    int cInterleaved = 0;
    for (std::uint32_t seed = 500; cInterleaved < 12; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random{seed};
        const reference::State state =
            reference::RandomState(random, rig.Bounds(), {.mostLights = 8, .squaredFog = true});
        if (!state.lighting || state.lights.size() < 2) continue;
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);
        rig.DrawPoints(state, in);
        ASSERT_FALSE(ctx.bSwTnL);

        PlaceInterleavedProgram(ctx);
        const std::vector<HwVertex> out = rig.DrawPoints(sim::Commands{}, state.format, in);
        ASSERT_EQ(SP_LookupRecord(ctx.spClient, SP_MakeSubKey(RecordKind::ColourStage, ctx.ve.keyA, 0)),
                  nullptr);
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < kVerticesPerState; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            ExpectVertex(out[i], state, reference::Evaluate(state, in[i]), kDepthTolerance);
        }
        ++cInterleaved;
        if (testing::Test::HasFailure()) break;
    }
}

// Planes far enough out to keep every vertex, which the program must test without moving any.
sim::Commands KeepingPlanes(Random& random, int count) {
    sim::Commands commands;
    for (int i = 0; i < count; ++i) {
        const float angle = reference::RandomFloat(random, 0, 6.28f);
        commands.ClipPlane(i, {std::cos(angle), std::sin(angle), reference::RandomFloat(random, -1, 1), 50});
    }
    return commands.State(D3DRENDERSTATE_CLIPPLANEENABLE, (1u << count) - 1);
}

// The vertex whose reference lies where `actual` is, or -1.
int MatchingVertex(const HwVertex& actual, const std::vector<reference::Result>& expected) {
    for (int i = 0; i < std::ssize(expected); ++i) {
        if (std::abs(actual.x - expected[i].screen[0]) < 1e-2 &&
            std::abs(actual.y - expected[i].screen[1]) < 1e-2)
            return i;
    }
    return -1;
}

// Every vertex that reaches the setup engine is one of the batch's, and every one of the batch's arrives.
void ExpectTheBatchsVertices(const std::vector<std::vector<HwVertex>>& primitives,
                             const reference::State& state, const std::vector<reference::Result>& expected) {
    std::vector<bool> seen(expected.size());
    for (const std::vector<HwVertex>& primitive : primitives) {
        for (const HwVertex& vertex : primitive) {
            const int i = MatchingVertex(vertex, expected);
            ASSERT_GE(i, 0) << "a vertex at " << vertex.x << ", " << vertex.y;
            seen[i] = true;
            SCOPED_TRACE(testing::Message() << "vertex " << i);
            ExpectVertex(vertex, state, expected[i], kDepthTolerance);
        }
    }
    EXPECT_EQ(std::ranges::count(seen, true), std::ssize(expected));
}

// Triangles drawn solid, as lines or as points, behind user planes: every vertex that reaches the setup
// engine is one of the batch's, as the reference has it. Flat shading gives a primitive the colours of
// its first vertex, so colours are compared only with Gouraud shading.
TEST(EngineVertices, AgreeForTrianglesInEachFillModeBehindUserPlanes) {
    constexpr int kTriangles = 2;
    TexturedRig rig{EngineConfig(true)};
    for (std::uint32_t seed = 300; seed < 324; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random{seed};
        const reference::State state =
            reference::RandomState(random, rig.Bounds(), {.mostLights = 8, .squaredFog = true});
        const DWORD fill = random.OneOf<DWORD>({D3DFILL_SOLID, D3DFILL_WIREFRAME, D3DFILL_POINT});
        const DWORD shade = random.OneOf<DWORD>({D3DSHADE_GOURAUD, D3DSHADE_FLAT});
        std::vector<reference::Vertex> in;
        std::vector<reference::Result> expected;
        for (int i = 0; i < 3 * kTriangles; ++i) {
            in.push_back(reference::RandomVertex(random, state));
            expected.push_back(reference::Evaluate(state, in.back()));
            if (shade == D3DSHADE_FLAT) expected.back().borderline = true;
        }
        const sim::Commands commands = state.ToCommands()
                                           .AppendAll(KeepingPlanes(random, random.Between(0, 6)).Bytes())
                                           .State(D3DRENDERSTATE_FILLMODE, fill)
                                           .State(D3DRENDERSTATE_SHADEMODE, shade)
                                           .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                                           .Draw(D3DPT_TRIANGLELIST, kTriangles);
        const auto primitives = rig.Primitives(commands, reference::VertexData{state.format, in});
        ASSERT_FALSE(rig.Context().bSwTnL);

        SCOPED_TRACE(testing::Message() << "fill " << fill << ", shade " << shade);
        ExpectTheBatchsVertices(primitives, state, expected);
        if (testing::Test::HasFailure()) break;
    }
}

// Each level leaves out more of the transform stage, down to the entries of one kind of primitive. A program
// merged at any level still draws its state's points, lines and triangles right, behind user planes or not.
TEST(EngineVertices, AgreeWithTheMergedProgramOfEveryLevel) {
    TexturedRig rig{EngineConfig(false)};
    D3DContext& ctx = rig.Context();
    const struct {
        DWORD type;
        int count, vertices;
    } draws[] = {{D3DPT_POINTLIST, 4, 4}, {D3DPT_LINELIST, 2, 4}, {D3DPT_TRIANGLELIST, 2, 6}};
    for (std::uint32_t seed = 600; seed < 612; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Random random{seed};
        const reference::State state = reference::RandomState(random, rig.Bounds(), {.mostLights = 8});
        const auto& [type, count, vertices] = draws[seed % std::size(draws)];
        std::vector<reference::Vertex> in;
        std::vector<reference::Result> expected;
        for (int i = 0; i < vertices; ++i) {
            in.push_back(reference::RandomVertex(random, state));
            expected.push_back(reference::Evaluate(state, in.back()));
        }
        const reference::VertexData data{state.format, in};
        rig.Primitives(state.ToCommands()
                           .AppendAll(KeepingPlanes(random, seed % 2 ? random.Between(1, 6) : 0).Bytes())
                           .State(D3DRENDERSTATE_SHADEMODE, D3DSHADE_GOURAUD)
                           .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                           .Draw(type, count),
                       data);
        ASSERT_FALSE(ctx.bSwTnL);

        for (ULONG level = 0; level <= kLastLevel; ++level) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", primitive " << type);
            MergedColour colour{};
            PlaceMergedProgram(ctx, level, false, colour);
            const auto primitives = rig.Primitives(sim::Commands{}.Draw(type, count), data);
            ASSERT_EQ(
                SP_LookupRecord(ctx.spClient, SP_MakeSubKey(RecordKind::TransformStage, ctx.ve.keyA, 0)),
                nullptr);
            ExpectTheBatchsVertices(primitives, state, expected);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Blending over more matrices than before, with the worlds unchanged, and after another context had the
// engine: both need matrices that were never sent or have since been overwritten.
TEST(EngineVertices, BlendWithEveryMatrixAfterMoreWeightsAndAfterAnotherContext) {
    TexturedRig rig{EngineConfig(false)};
    Random random{7};
    reference::State state = reference::RandomState(random, rig.Bounds(), {.mostLights = 0, .fog = false});
    state.format = (state.format & ~D3DFVF_POSITION_MASK) | D3DFVF_XYZB3;
    state.blendWeights = 0;
    state.indexedBlend = false;
    state.worlds.resize(4);
    for (D3DMATRIX& world : state.worlds) world = reference::RandomState(random, rig.Bounds()).worlds[0];
    std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);
    const auto expectAgrees = [&](const std::vector<HwVertex>& out) {
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < kVerticesPerState; ++i)
            ExpectVertex(out[i], state, reference::Evaluate(state, in[i]), kDepthTolerance);
    };
    expectAgrees(rig.DrawPoints(state, in));

    for (const DWORD weights : {1, 3}) {
        SCOPED_TRACE(testing::Message() << weights << " weights");
        state.blendWeights = weights;
        expectAgrees(
            rig.DrawPoints(sim::Commands{}.State(D3DRENDERSTATE_VERTEXBLEND, weights), state.format, in));
    }

    reference::State other = state;
    for (D3DMATRIX& world : other.worlds) world = reference::RandomState(random, rig.Bounds()).worlds[0];
    sim::D3DDevice device{rig.Direct3D(), rig.Target(), rig.Depth()};
    ASSERT_EQ(device.Send(sim::Commands{}.BeginScene()), sim::kDrawn);
    ASSERT_EQ(device.Send(other.ToCommands().Draw(D3DPT_POINTLIST, in.size()),
                          reference::VertexData{other.format, in}),
              sim::kDrawn);
    ASSERT_FALSE(FindContext(device.Handle())->bSwTnL);
    ASSERT_EQ(FindContext(device.Handle())->pCmdStream, rig.Context().pCmdStream);
    SCOPED_TRACE("after another context");
    expectAgrees(rig.DrawPoints(sim::Commands{}, state.format, in));
}

constexpr int kGrid = 7;
constexpr D3DCOLOR kBackground = 0x303030;

// A bumpy square in front of the eye, lit from three sides and fogged towards its back.
reference::State SceneState(const RECTL& bounds) {
    reference::State state{.format = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE,
                           .viewport = bounds,
                           .lighting = true,
                           .diffuseSource = D3DMCS_COLOR1,
                           .ambient = 0x00202020,
                           .material = {.diffuse = {1, 1, 1, 1},
                                        .ambient = {0.5f, 0.5f, 0.5f, 1},
                                        .specular = {0.6f, 0.6f, 0.6f, 1},
                                        .emissive = {},
                                        .power = 6},
                           .fog = {.mode = D3DFOG_LINEAR, .start = 4.5f, .end = 7}};
    state.view = sim::kIdentity;
    state.view.m[3][2] = 5;
    state.projection = reference::Perspective(1.5f, 1, 10);
    D3DLIGHT7 base{};
    base.dcvDiffuse = {0.8f, 0.6f, 0.4f, 1};
    base.dcvSpecular = {0.5f, 0.5f, 0.5f, 1};
    base.dvRange = 100;
    base.dvFalloff = 1;
    base.dvAttenuation0 = 1;
    base.dvTheta = 0.4f;
    base.dvPhi = 1.2f;
    D3DLIGHT7 directional = base, point = base, spot = base;
    directional.dltType = D3DLIGHT_DIRECTIONAL;
    directional.dvDirection = {0.3f, -0.4f, 1};
    point.dltType = D3DLIGHT_POINT;
    point.dcvDiffuse = {0.2f, 0.5f, 0.9f, 1};
    point.dvPosition = {-1.5f, 1, -2};
    point.dvAttenuation1 = 0.2f;
    spot.dltType = D3DLIGHT_SPOT;
    spot.dvPosition = {1, 1, -3};
    spot.dvDirection = {-0.3f, -0.3f, 1};
    state.lights = {directional, point, spot};
    return state;
}

std::vector<reference::Vertex> SceneVertices() {
    std::vector<reference::Vertex> vertices;
    for (int row = 0; row < kGrid; ++row) {
        for (int column = 0; column < kGrid; ++column) {
            const float x = 5.6f * column / (kGrid - 1) - 2.8f;
            const float y = 2.8f - 5.6f * row / (kGrid - 1);
            const float z = 0.3f * std::sin(2 * x) * std::cos(2 * y);
            const float dx = 0.6f * std::cos(2 * x) * std::cos(2 * y);
            const float dy = -0.6f * std::sin(2 * x) * std::sin(2 * y);
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            const BYTE shade = 0x80 + 0x10 * ((row + column) % 8);
            vertices.push_back({.position = {x, y, z},
                                .normal = {dx / length, dy / length, -1 / length},
                                .diffuse = D3DCOLOR(0xFF000000 | shade << 16 | 0xC0 << 8 | (0x180 - shade))});
        }
    }
    return vertices;
}

std::vector<WORD> SceneIndices() {
    std::vector<WORD> indices;
    for (int row = 0; row + 1 < kGrid; ++row) {
        for (int column = 0; column + 1 < kGrid; ++column) {
            const WORD corner = row * kGrid + column;
            for (const int offset : {0, 1, kGrid, 1, kGrid + 1, kGrid})
                indices.push_back(WORD(corner + offset));
        }
    }
    return indices;
}

sim::Picture DrawScene(Pipeline pipeline, DWORD fill, DWORD shade) {
    D3DRig rig{{.pipeline = pipeline}};
    EXPECT_EQ(rig.Context().bSwTnL, pipeline == Pipeline::Software);
    const reference::State state = SceneState(rig.Bounds());
    rig.Send(state.ToCommands()
                 .State(D3DRENDERSTATE_FILLMODE, fill)
                 .State(D3DRENDERSTATE_SHADEMODE, shade)
                 .State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE)
                 .Clear({.color = kBackground}, {rig.Bounds()})
                 .DrawIndexed(D3DPT_TRIANGLELIST, SceneIndices()),
             reference::VertexData{state.format, SceneVertices()});
    return rig.Pixels().ToPicture();
}

TEST(EngineScene, LooksAsThroughTheSoftwarePipeline) {
    constexpr int kTolerance = 12;
    for (const DWORD fill : {D3DFILL_SOLID, D3DFILL_WIREFRAME}) {
        for (const DWORD shade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
            SCOPED_TRACE(testing::Message() << "fill " << fill << ", shade " << shade);
            const sim::Picture expected = DrawScene(Pipeline::Software, fill, shade);
            EXPECT_GT(std::ranges::count_if(expected.pixels,
                                            [](std::uint32_t pixel) { return pixel != kBackground; }),
                      std::ssize(expected.pixels) / 8);
            EXPECT_TRUE(SamePicture(expected, DrawScene(Pipeline::VertexEngine, fill, shade), kTolerance));
        }
    }
}

// The entries that the model never enters by itself: a variant that transforms only the newest one or two
// vertices leaves the older banks as the primitive before left them, and lights those banks too when its
// vertices were hit but not lit. Each is entered here in the place of the triangle's or the line's entry.
struct ReuseEntry {
    ULONG iControl;   // of the entry vector
    ULONG iReplaced;  // the entry that the primitive takes
    int cNew;         // banks whose vertices are transformed
    int cLit;
};

constexpr ULONG kTriangleControl = 40;
constexpr ULONG kLineControl = 48;
constexpr ReuseEntry kReuseEntries[] = {
    {44, kTriangleControl, 3, 3},  // 13, the triangle's own
    {45, kTriangleControl, 2, 2},  // 14, two vertices
    {46, kTriangleControl, 1, 1},  // 15, one vertex
    {42, kTriangleControl, 1, 3},  // 11, one vertex, all hit
    {41, kTriangleControl, 2, 3},  // 10, two vertices, all hit
    {49, kLineControl, 1, 2},      // 18, a line's one vertex, both hit
};

// The entry vector of the program that the builder holds for the context's key.
std::vector<ULONG> EntryVector(const D3DContext& ctx) {
    std::span<const ULONG> program;
    EXPECT_EQ(SP_GetPipeline(ctx.spClient, ctx.ve.keyA, program), NO_ERROR);
    for (std::size_t i = 0; i + 2 < program.size(); ++i) {
        if (program[i] == 0x0014008F && program[i + 1] == 32)
            return {program.begin() + i + 2, program.begin() + i + 2 + 19};
    }
    ADD_FAILURE() << "no entry vector";
    return std::vector<ULONG>(19);
}

// Sets one word of the entry vector, as a program's packets do.
void PointEntry(D3DContext& ctx, ULONG iControl, ULONG address) {
    StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
    out.Reserve(3).Copy(std::array<ULONG, 3>{0x0002008F, iControl, address});
    out.Submit();
}

// What the program left of one primitive's vertices, bank by bank.
std::vector<sim::TransformedVertex> Transformed(TexturedRig& rig, DWORD format, DWORD type,
                                                const std::vector<reference::Vertex>& vertices) {
    rig.chip.RunUntilIdle();
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.Send(sim::Commands{}.Draw(type, 1), reference::VertexData{format, vertices});
    rig.chip.RunUntilIdle();
    EXPECT_EQ(trace.transformed.size(), 1u);
    return trace.transformed.empty() ? std::vector<sim::TransformedVertex>{} : trace.transformed[0];
}

TEST(EngineVertices, VariantsForVerticesThatWereThereBeforeTransformOnlyTheNewOnes) {
    TexturedRig rig{{.pipeline = Pipeline::VertexEngine, .options = {{u"AGP", 0}}}};
    D3DContext& ctx = rig.Context();
    const reference::State state = SceneState(rig.Bounds());
    Random random{31};
    std::vector<reference::Vertex> vertices = reference::RandomVertices(random, state, 5);
    const reference::Vertex &a = vertices[0], &b = vertices[1], &c = vertices[2], &d = vertices[3],
                            &e = vertices[4];
    // Elsewhere, but with the normal and colour of the vertex that the bank held.
    const auto moved = [](reference::Vertex vertex) {
        vertex.position.x = -vertex.position.x;
        vertex.position.y += 0.1f;
        return vertex;
    };
    rig.Send(state.ToCommands());

    for (const ReuseEntry& entry : kReuseEntries) {
        SCOPED_TRACE(testing::Message() << "control word " << entry.iControl);
        const bool bLine = entry.iReplaced == kLineControl;
        const DWORD type = bLine ? D3DPT_LINELIST : D3DPT_TRIANGLELIST;
        const auto corners = [&](std::vector<reference::Vertex> all) {
            all.resize(bLine ? 2 : 3);
            return all;
        };
        const std::vector<sim::TransformedVertex> fresh =
            Transformed(rig, state.format, type, corners({d, e, c}));
        const std::vector<sim::TransformedVertex> before =
            Transformed(rig, state.format, type, corners({a, b, c}));
        const std::vector<ULONG> entries = EntryVector(ctx);
        ASSERT_NE(entries[entry.iControl - 32], 0u) << "the program has no such entry";

        PointEntry(ctx, entry.iReplaced, entries[entry.iControl - 32]);
        const std::vector<sim::TransformedVertex> reused =
            Transformed(rig, state.format, type,
                        corners({d, entry.cNew > 1 ? e : moved(b), entry.cNew > 2 ? c : moved(c)}));
        PointEntry(ctx, entry.iReplaced, entries[entry.iReplaced - 32]);

        ASSERT_EQ(reused.size(), before.size());
        for (int bank = 0; bank < std::ssize(reused); ++bank) {
            SCOPED_TRACE(testing::Message() << "bank " << bank);
            const sim::TransformedVertex& expected = bank < entry.cNew ? fresh[bank] : before[bank];
            EXPECT_EQ(reused[bank].screen, expected.screen);
            if (bank < entry.cLit) {
                EXPECT_EQ(reused[bank].diffuse, expected.diffuse);
                EXPECT_EQ(reused[bank].specular, expected.specular);
            }
        }
        if (testing::Test::HasFailure()) break;
    }
}

// The places of a strip's or a fan's triangle in the order of the split lists: each keeps the first one's
// winding, and begins with the vertex whose colours flat shading takes.
int StripCorner(int k, int corner) {
    return k + (k % 2 && corner ? 3 - corner : corner);
}

int FanCorner(int k, int corner) {
    return corner == 2 ? 0 : k + 1 + corner;
}

// Strips and fans, plain and indexed, as the engine assembles them: the triangles in that order in either
// shade mode, and under flat shading every vertex of a triangle with the colours of its first vertex, but
// its own fog.
TEST(EngineVertices, StripsAndFansKeepTheirOrderAndTakeFlatColoursFromTheFirstVertex) {
    constexpr int kTriangles = 4;
    TexturedRig rig{{.pipeline = Pipeline::VertexEngine}};
    reference::State state = SceneState(rig.Bounds());
    state.format |= D3DFVF_SPECULAR;
    state.specularSource = D3DMCS_COLOR2;
    state.fog = {.mode = D3DFOG_LINEAR, .start = 4, .end = 6.5f};
    Random random{47};
    std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kTriangles + 2);
    const reference::VertexData data{state.format, in};
    const std::vector<WORD> indices = {5, 0, 3, 1, 4, 2};
    const struct {
        DWORD type;
        bool bIndexed;
        int (*corner)(int k, int corner);
    } kCases[] = {
        {D3DPT_TRIANGLESTRIP, false, StripCorner},
        {D3DPT_TRIANGLESTRIP, true, StripCorner},
        {D3DPT_TRIANGLEFAN, false, FanCorner},
        {D3DPT_TRIANGLEFAN, true, FanCorner},
    };
    rig.Send(state.ToCommands().State(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
    for (const auto& test : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << test.type << (test.bIndexed ? " indexed" : ""));
        const sim::Commands draw = test.bIndexed ? sim::Commands{}.DrawIndexed(test.type, indices)
                                                 : sim::Commands{}.Draw(test.type, kTriangles);
        std::vector<std::vector<HwVertex>> shaded[2];
        for (const DWORD shade : {D3DSHADE_GOURAUD, D3DSHADE_FLAT}) {
            rig.Send(sim::Commands{}.State(D3DRENDERSTATE_SHADEMODE, shade));
            shaded[shade == D3DSHADE_FLAT] = rig.Primitives(draw, data);
        }
        ASSERT_FALSE(rig.Context().bSwTnL);
        const auto& [smooth, flat] = shaded;
        ASSERT_EQ(smooth.size(), std::size_t{kTriangles});
        ASSERT_EQ(flat.size(), smooth.size());

        const auto near = [](D3DCOLOR a, D3DCOLOR b, int shift) {
            return std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) <= 1;
        };
        for (int k = 0; k < kTriangles; ++k) {
            for (int corner = 0; corner < 3; ++corner) {
                SCOPED_TRACE(testing::Message() << "triangle " << k << ", corner " << corner);
                const int place = test.corner(k, corner);
                const reference::Result expected =
                    reference::Evaluate(state, in[test.bIndexed ? indices[place] : place]);
                const HwVertex& own = smooth[k][corner];
                const HwVertex& actual = flat[k][corner];
                EXPECT_NEAR(own.x, expected.screen[0], 1e-2);
                EXPECT_NEAR(own.y, expected.screen[1], 1e-2);
                EXPECT_EQ(actual.x, own.x);
                EXPECT_EQ(actual.y, own.y);
                const HwVertex& first = smooth[k][0];
                for (const int shift : {0, 8, 16, 24}) {
                    EXPECT_TRUE(near(actual.dwDiffuse, first.dwDiffuse, shift))
                        << std::hex << actual.dwDiffuse;
                    const D3DCOLOR specularFrom = shift == 24 ? own.dwSpecular : first.dwSpecular;
                    EXPECT_TRUE(near(actual.dwSpecular, specularFrom, shift))
                        << std::hex << actual.dwSpecular;
                }
            }
        }
    }
}

}  // namespace
