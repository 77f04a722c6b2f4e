// The screen vertices that the software pipeline sends, against Direct3D's own formulas.
#include <cmath>
#include <cstring>

#include "d3d/context.h"
#include "host_vertex/process_vertices.h"
#include "host_vertex/texture_coords.h"
#include "host_vertex/vectors.h"
#include "tests/support/textured_rig.h"

namespace {

using sim::Commands;

constexpr int kVerticesPerState = 6;
constexpr double kColorStep = 1.0;

// One rig serves all states, so that each draw also shows that what the last one left does not matter.
void ExpectRandomStatesAgree(TexturedRig& rig, const reference::Choices& choices, std::uint32_t firstSeed) {
    for (std::uint32_t seed = firstSeed; seed < firstSeed + 40; ++seed) {
        Random random{seed};
        const reference::State state = reference::RandomState(random, rig.Bounds(), choices);
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);

        const std::vector<HwVertex> out = rig.DrawPoints(state, in);
        ASSERT_EQ(out.size(), in.size());
        for (int i = 0; i < kVerticesPerState; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i << ", format " << std::hex << state.format);
            ExpectVertex(out[i], state, reference::Evaluate(state, in[i]));
        }
        if (testing::Test::HasFailure()) break;
    }
}

TEST(SoftwareVertices, AgreeWithTheFormulasOfDirect3D) {
    TexturedRig rig;
    ExpectRandomStatesAgree(rig, {}, 1);
}

// Sizes are per vertex from DirectX 8 on, whose draws come another way: the records are processed here as a
// point drawer would. The size takes the place of r in the first set, which must not change what a
// projected set takes as q.
TEST(SoftwareVertices, AgreeWithTheFormulasOfDirect3DForSizedPoints) {
    TexturedRig rig;
    D3DContext& ctx = rig.Context();
    for (std::uint32_t seed = 100; seed < 140; ++seed) {
        Random random{seed};
        const reference::State state = reference::RandomState(random, rig.Bounds(), {.pointSizes = true});
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);
        rig.DrawPoints(state, in);

        const reference::VertexData data{state.format, in};
        SwTnLBatch& batch = ctx.sw.batch;
        batch.pVertices = reinterpret_cast<const BYTE*>(data.Dwords().data());
        for (int i = 0; i < kVerticesPerState; ++i) batch.pVertexArea[i].dwClipCode = VERTEX_PENDING;
        SwTnLVertex& unmarked = batch.pVertexArea[kVerticesPerState];
        unmarked = {};
        unmarked.sx = 1234;
        unmarked.dwClipCode = CLIP_FAR;
        batch.dwVertexCount = in.size() + 1;
        ctx.dwInterfaceLevel = kDirectX8Level;
        ctx.sw.params.dwVertexOps |= vertex_op::kPointSize;
        SwTnLProcessVertices(ctx);
        ctx.sw.params.dwVertexOps &= ~vertex_op::kPointSize;
        ctx.dwInterfaceLevel = kDirectX7Level;
        EXPECT_EQ(unmarked.sx, 1234);
        EXPECT_EQ(unmarked.dwClipCode, CLIP_FAR);

        for (int i = 0; i < kVerticesPerState; ++i) {
            SCOPED_TRACE(testing::Message() << "vertex " << i << ", format " << std::hex << state.format);
            const SwTnLVertex& record = batch.pVertexArea[i];
            HwVertex sent{};
            sent.x = record.sx;
            sent.y = record.sy;
            sent.z = record.sz;
            sent.rhw = record.rhw;
            sent.dwDiffuse = record.dwDiffuse;
            sent.dwSpecular = record.dwSpecular;
            for (int unit = 0; unit < 2; ++unit) {
                const auto [s, t, r, q] = record.afTex[unit];
                sent.aUnit[unit] = {s, t, r, q};
            }
            ExpectVertex(sent, state, reference::Evaluate(state, in[i]));
        }
        if (testing::Test::HasFailure()) break;
    }
}

// Exactly, to the bit: the same final state gives the same vertices, whatever came before it.
TEST(SoftwareVertices, DependOnTheFinalStateAlone) {
    TexturedRig rig;
    for (std::uint32_t seed = 200; seed < 216; ++seed) {
        Random random{seed};
        for (int i = 0; i < 3; ++i) {
            const reference::State before = reference::RandomState(random, rig.Bounds());
            rig.DrawPoints(before, {reference::RandomVertex(random, before)});
        }
        const reference::State state = reference::RandomState(random, rig.Bounds());
        std::vector<reference::Vertex> in = reference::RandomVertices(random, state, kVerticesPerState);
        std::vector<HwVertex> after = rig.DrawPoints(state, in);
        rig.Renew();
        std::vector<HwVertex> fresh = rig.DrawPoints(state, in);
        ASSERT_EQ(after.size(), fresh.size());

        // The second unit's r is never written.
        for (auto* pVertices : {&after, &fresh}) {
            for (HwVertex& vertex : *pVertices) vertex.aUnit[1].r = 0;
        }
        EXPECT_EQ(std::memcmp(after.data(), fresh.data(), after.size() * sizeof(HwVertex)), 0);
    }
}

// A vertex in front of the eye, whose normal faces it.
reference::State LitState(DWORD format) {
    reference::State state{.format = format | D3DFVF_NORMAL | D3DFVF_TEX1, .lighting = true};
    state.view.m[3][2] = 5;
    state.projection = reference::Perspective(1.5f, 1, 10);
    return state;
}

D3DLIGHT7 FrontLight(DWORD type) {
    return {.dltType = type,
            .dcvDiffuse = {0.75f, 0.5f, 0.25f, 1},
            .dcvSpecular = {0.5f, 0.5f, 0.5f, 1},
            .dcvAmbient = {0.25f, 0.125f, 0, 1},
            .dvPosition = {0.5f, 0.5f, -3},
            .dvDirection = {-0.1f, -0.1f, 1},
            .dvRange = 100,
            .dvFalloff = 1,
            .dvAttenuation0 = 1,
            .dvAttenuation1 = 0,
            .dvAttenuation2 = 0,
            .dvTheta = 1,
            .dvPhi = 2};
}

// A term that the vertex colours replace counts, however black the material's own term.
TEST(SoftwareLighting, TakesTermsFromVertexColoursOverABlackMaterial) {
    TexturedRig rig;
    reference::State state = LitState(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    state.material.power = 4;
    state.lights = {FrontLight(D3DLIGHT_DIRECTIONAL), FrontLight(D3DLIGHT_POINT)};
    const reference::Vertex vertex{.diffuse = 0x80C0A060, .specular = 0x40E0E0E0};
    for (const auto& [diffuse, specular, ambient] :
         {std::array{D3DMCS_COLOR1, D3DMCS_COLOR2, D3DMCS_MATERIAL},
          std::array{D3DMCS_MATERIAL, D3DMCS_COLOR1, D3DMCS_COLOR2},
          std::array{D3DMCS_COLOR2, D3DMCS_MATERIAL, D3DMCS_COLOR1}}) {
        state.diffuseSource = diffuse;
        state.specularSource = specular;
        state.ambientSource = ambient;
        const reference::Result expected = reference::Evaluate(state, vertex);
        ASSERT_GT(expected.diffuse[0] + expected.specular[0], 0.1);
        const std::vector<HwVertex> out = rig.DrawPoints(state, {vertex});
        ASSERT_EQ(out.size(), 1u);
        ExpectVertex(out[0], state, expected);
    }
}

// A light takes over the slot of another; nothing of the first may remain.
TEST(SoftwareLighting, PreparesALightWithoutTheValuesOfItsSlotBefore) {
    TexturedRig rig;
    reference::State state = LitState(D3DFVF_XYZ);
    state.material = {.diffuse = {1, 1, 1, 1},
                      .ambient = {1, 1, 1, 1},
                      .specular = {1, 1, 1, 1},
                      .emissive = {},
                      .power = 8};
    const reference::Vertex vertex{};

    D3DLIGHT7 black = FrontLight(D3DLIGHT_DIRECTIONAL);
    black.dcvAmbient = black.dcvSpecular = {};
    D3DLIGHT7 unattenuated = FrontLight(D3DLIGHT_POINT);
    unattenuated.dvAttenuation0 = 0;
    D3DLIGHT7 noCone = FrontLight(D3DLIGHT_SPOT);
    noCone.dvTheta = noCone.dvPhi = 0;
    struct Case {
        D3DLIGHT7 light;
        bool addsNothing;
    };
    for (const auto& [light, addsNothing] :
         {Case{black, false}, Case{unattenuated, true}, Case{noCone, true}}) {
        state.lights = {FrontLight(D3DLIGHT_SPOT)};
        rig.DrawPoints(state, {vertex});
        state.lights = {light};
        reference::State expectedState = state;
        if (addsNothing) expectedState.lights.clear();
        const std::vector<HwVertex> out = rig.DrawPoints(state, {vertex});
        ASSERT_EQ(out.size(), 1u);
        ExpectVertex(out[0], expectedState, reference::Evaluate(expectedState, vertex));
    }
}

// A texture whose sides are no powers of two is stored padded to them; its coordinates reach only the part
// in use, after their transform.
TEST(SoftwareVertices, ScaleCoordinatesToTheUsedPartOfAPaddedTexture) {
    TexturedRig rig{{}, {3, 5}};
    reference::State state = LitState(D3DFVF_XYZ);
    state.lighting = false;
    state.stages[0].transformFlags = D3DTTFF_COUNT2;
    state.stages[0].matrix.m[2][0] = 0.5f;
    const reference::Vertex vertex{.coords = {sim::Float4{0.25f, 0.5f}}};
    const std::vector<HwVertex> out = rig.DrawPoints(state, {vertex});
    ASSERT_EQ(out.size(), 1u);
    const reference::Vector coords = reference::Evaluate(state, vertex).coords[0];
    EXPECT_FLOAT_EQ(out[0].aUnit[0].s, coords[0] * 3 / 4);
    EXPECT_FLOAT_EQ(out[0].aUnit[0].t, coords[1] * 5 / 8);
}

// The record of a vertex goes from batch to batch; what one batch gave it must not show in the next.
TEST(SoftwareVertices, StartUnlitVerticesWithoutColoursWhiteAndUnfogged) {
    TexturedRig rig;
    reference::State state{.format = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1};
    state.view.m[3][2] = 5;
    rig.DrawPoints(state, {reference::Vertex{.diffuse = 0x10203040, .specular = 0x50607080}});
    state.format = D3DFVF_XYZ | D3DFVF_TEX1;
    rig.DrawPoints(state, {reference::Vertex{}});
    const SwTnLVertex& record = rig.Context().sw.batch.pVertexArea[0];
    EXPECT_EQ(record.dwDiffuse, 0xFFFFFFFFu);
    EXPECT_EQ(record.dwSpecular, 0xFF000000u);
}

// Table fog takes the depth of a vertex on the scale of the fog's limits, and takes w once the application
// has given limits for w.
TEST(SoftwareFog, TakesTableFogFromDepthOrFromW) {
    TexturedRig rig;
    const ScreenVertex vertex{.x = 4, .y = 4, .z = 0.25f, .rhw = 0.5f, .specular = 0x00102030};
    const auto fogByte = [&](const Commands& commands) {
        rig.chip.RunUntilIdle();
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.Send(Commands{commands}.Draw(D3DPT_POINTLIST, 1), {D3DFVF_TLVERTEX, std::array{vertex}});
        rig.chip.RunUntilIdle();
        EXPECT_EQ(trace.primitives.size(), 1u);
        return trace.primitives.empty() ? -1 : int(trace.primitives[0][0].dwSpecular >> 24);
    };
    const Commands linear = Commands{}
                                .State(D3DRENDERSTATE_FOGENABLE, TRUE)
                                .State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_LINEAR)
                                .FloatState(D3DRENDERSTATE_FOGSTART, 0)
                                .FloatState(D3DRENDERSTATE_FOGEND, 1);
    EXPECT_EQ(fogByte(linear), 191);  // (1 - 0.25) x 255
    EXPECT_EQ(fogByte(Commands{}.WInfo(1, 10).FloatState(D3DRENDERSTATE_FOGEND, 10)), 204);  // (10 - 2) / 10
    EXPECT_EQ(fogByte(Commands{}.WInfo(1, 1).FloatState(D3DRENDERSTATE_FOGEND, 1)), 191);

    // Without table fog a pre-transformed vertex keeps its own fog.
    EXPECT_EQ(fogByte(Commands{}.State(D3DRENDERSTATE_FOGTABLEMODE, D3DFOG_NONE)), 0);

    // The exponential formulas take the same depths; the squared one squares the depth, but not the density.
    constexpr float kDensity = 0.5f;
    for (const auto& [wFar, depth] : {std::pair{1.0f, 0.25}, std::pair{10.0f, 2.0}}) {
        for (const DWORD dwMode : {D3DFOG_EXP, D3DFOG_EXP2}) {
            SCOPED_TRACE(testing::Message{} << "mode " << dwMode << ", depth " << depth);
            const double factor = std::exp(-kDensity * (dwMode == D3DFOG_EXP2 ? depth * depth : depth));
            EXPECT_NEAR(fogByte(Commands{}
                                    .WInfo(1, wFar)
                                    .State(D3DRENDERSTATE_FOGTABLEMODE, dwMode)
                                    .FloatState(D3DRENDERSTATE_FOGDENSITY, kDensity)),
                        factor * 255, kColorStep);
        }
    }
}

// Vertex fog takes the depth in the eye's space, or with range fog the distance from the eye, in each of the
// three formulas; the squared one squares the distance, but not the density.
TEST(SoftwareFog, TakesVertexFogFromTheEyesDepthOrDistance) {
    TexturedRig rig;
    reference::State state = LitState(D3DFVF_XYZ);
    state.lighting = false;
    const reference::Vertex vertex{.position = {2, -2, 0}};  // 5 before the eye
    constexpr float kStart = 2, kEnd = 8, kDensity = 0.1f;
    for (const bool range : {false, true}) {
        const double d = range ? std::sqrt(2 * 2 + 2 * 2 + 5 * 5) : 5;
        const std::pair<DWORD, double> kFormulas[] = {
            {D3DFOG_EXP, std::exp(-kDensity * d)},
            {D3DFOG_EXP2, std::exp(-kDensity * d * d)},
            {D3DFOG_LINEAR, (kEnd - d) / (kEnd - kStart)},
        };
        for (const auto& [dwMode, factor] : kFormulas) {
            SCOPED_TRACE(testing::Message{} << "mode " << dwMode << (range ? ", range" : ""));
            state.fog = {.mode = dwMode, .range = range, .start = kStart, .end = kEnd, .density = kDensity};
            const std::vector<HwVertex> out = rig.DrawPoints(state, {vertex});
            ASSERT_EQ(out.size(), 1u);
            EXPECT_NEAR(out[0].dwSpecular >> 24, factor * 255, kColorStep);
        }
    }
}

// Where the pipeline keeps its own reading of Direct3D: squared fog does not square the density, a spot
// without falloff fades linearly, and light that arrives at less than 1/256 of its strength adds nothing.
TEST(SoftwareLighting, KeepsItsOwnReadingsOfFogAndLight) {
    TexturedRig rig;
    const auto diffuseRed = [](const std::vector<HwVertex>& out) { return out.at(0).dwDiffuse >> 16 & 0xFF; };
    reference::State state = LitState(D3DFVF_XYZ);
    state.material = {.diffuse = {1, 1, 1, 1}, .ambient = {}, .specular = {}, .emissive = {}, .power = 1};

    // The vertex is 5 before the eye.
    state.fog = {.mode = D3DFOG_EXP2, .density = 0.1f};
    const std::vector<HwVertex> fogged = rig.DrawPoints(state, {reference::Vertex{}});
    EXPECT_NEAR(fogged.at(0).dwSpecular >> 24, std::exp(-0.1 * 5 * 5) * 255, kColorStep);
    state.fog = {};

    D3DLIGHT7 spot = FrontLight(D3DLIGHT_SPOT);
    spot.dcvDiffuse = {1, 1, 1, 1};
    spot.dvPosition = {0, 0, -3};
    spot.dvDirection = {0.2f, 0, 1};
    spot.dvFalloff = 0;
    spot.dvTheta = 0.2f;
    spot.dvPhi = 0.6f;
    state.lights = {spot};
    const double cosine = 1 / std::sqrt(1.04);
    const double linear = (cosine - std::cos(0.3)) / (std::cos(0.1) - std::cos(0.3));
    EXPECT_NEAR(diffuseRed(rig.DrawPoints(state, {reference::Vertex{}})), linear * 255, kColorStep);

    D3DLIGHT7 faint = FrontLight(D3DLIGHT_POINT);
    faint.dcvDiffuse = {200, 200, 200, 1};
    faint.dvPosition = {0, 0, -3};
    faint.dvAttenuation0 = 300;
    state.lights = {faint};
    EXPECT_EQ(diffuseRed(rig.DrawPoints(state, {reference::Vertex{}})), 0u);
    faint.dvAttenuation0 = 250;
    state.lights = {faint};
    EXPECT_NEAR(diffuseRed(rig.DrawPoints(state, {reference::Vertex{}})), 200.0 / 250 * 255, kColorStep);
}

// The list is rebuilt only for what it depends on; the lights themselves are prepared again for each batch.
TEST(SoftwareLighting, KeepsItsOperationListUntilAnInputChanges) {
    TexturedRig rig;
    reference::State state = LitState(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    state.diffuseSource = D3DMCS_COLOR1;
    state.specularSource = D3DMCS_COLOR2;
    state.material = {.diffuse = {1, 1, 1, 1},
                      .ambient = {1, 1, 1, 1},
                      .specular = {1, 1, 1, 1},
                      .emissive = {},
                      .power = 8};
    state.fog = {.mode = D3DFOG_LINEAR};
    state.lights.assign(kMaxDrawnLights, FrontLight(D3DLIGHT_SPOT));
    state.lights[0].dvAttenuation2 = 0.5f;
    const std::vector<reference::Vertex> in = {reference::Vertex{}};
    rig.DrawPoints(state, in);

    SwTnLLighting& lighting = rig.Context().sw.lighting;
    EXPECT_LE(lighting.cOps, 45u);
    EXPECT_LE(lighting.cOps, std::size(lighting.aOpList));
    const SwTnLOp* const pMark = &lighting.aOpList[1];
    const auto mark = [&] { lighting.aOpList[0].pNext = pMark; };
    const auto rebuiltAfter = [&](const Commands& commands, DWORD format) {
        rig.DrawPoints(commands, format, in);
        return lighting.aOpList[0].pNext != pMark;
    };

    mark();
    lighting.aLightWork[7].vDiffuse = {};
    EXPECT_FALSE(rebuiltAfter({}, state.format));
    EXPECT_EQ(lighting.aLightWork[7].vDiffuse[0], 0.75f);

    D3DLIGHT7 light = state.lights[3];
    light.dvPosition.x += 1;
    D3DMATERIAL7 material = state.material;
    material.power = 2;
    EXPECT_FALSE(rebuiltAfter(Commands{}.LightData(3, light).Material(material), state.format))
        << "same terms";

    light.dcvSpecular = {};
    EXPECT_TRUE(rebuiltAfter(Commands{}.LightData(3, light), state.format)) << "a light lost its highlight";

    mark();
    material.ambient = {};
    EXPECT_TRUE(rebuiltAfter(Commands{}.Material(material), state.format)) << "the material lost a term";

    mark();
    EXPECT_FALSE(rebuiltAfter({}, state.format)) << "a change of terms is used once";
    EXPECT_TRUE(rebuiltAfter({}, state.format & ~D3DFVF_NORMAL)) << "the normal went";

    mark();
    const DWORD dwWithoutNormal = state.format & ~D3DFVF_NORMAL;
    EXPECT_TRUE(rebuiltAfter(Commands{}.State(D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_EXP), dwWithoutNormal))
        << "another fog";
}

// Unlit vertices, and light that cannot reach or has nothing to give, cost no operations.
TEST(SoftwareLighting, ListsOnlyTheWorkThatTheStateNeeds) {
    TexturedRig rig;
    D3DLIGHT7 diffuseAndSpecular = FrontLight(D3DLIGHT_DIRECTIONAL);
    diffuseAndSpecular.dcvAmbient = {};
    D3DLIGHT7 noRange = FrontLight(D3DLIGHT_POINT);
    noRange.dvRange = 0;
    D3DLIGHT7 black = FrontLight(D3DLIGHT_SPOT);
    black.dcvAmbient = black.dcvDiffuse = black.dcvSpecular = {};
    const D3DMATERIAL7 shiny = {
        .diffuse = {1, 1, 1, 1}, .ambient = {}, .specular = {1, 1, 1, 1}, .emissive = {}, .power = 8};
    const D3DMATERIAL7 matt = {
        .diffuse = {1, 1, 1, 1}, .ambient = {1, 1, 1, 1}, .specular = {}, .emissive = {}, .power = 8};
    struct Case {
        const char* name;
        bool lighting;
        D3DMATERIAL7 material;
        std::vector<D3DLIGHT7> lights;
        ULONG ops;
    };
    const Case cases[] = {
        {"unlit", false, shiny, {diffuseAndSpecular}, 2},
        {"set-up, diffuse, specular, end", true, shiny, {diffuseAndSpecular}, 4},
        {"no highlight without a specular material", true, matt, {diffuseAndSpecular}, 3},
        {"no range", true, shiny, {noRange}, 2},
        {"black light", true, matt, {black}, 4},
        {"attenuation, spot, ambient, diffuse", true, matt, {FrontLight(D3DLIGHT_SPOT)}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reference::State state = LitState(D3DFVF_XYZ);
        state.lighting = c.lighting;
        state.material = c.material;
        state.lights = c.lights;
        rig.DrawPoints(state, {reference::Vertex{}});
        const SwTnLLighting& lighting = rig.Context().sw.lighting;
        EXPECT_EQ(lighting.cOps, c.ops);
    }

    // A diffuse operation goes past the light's highlight when the vertex faces away.
    const SwTnLLighting& lighting = rig.Context().sw.lighting;
    reference::State state = LitState(D3DFVF_XYZ);
    state.material = shiny;
    state.lights = {diffuseAndSpecular};
    rig.DrawPoints(state, {reference::Vertex{}});
    EXPECT_EQ(lighting.aOpList[1].pNext, &lighting.aOpList[3]);
    EXPECT_EQ(lighting.aOpList[1].pLight, &lighting.aLightWork[0]);
    EXPECT_EQ(lighting.aOpList[2].pLight, &lighting.aLightWork[0]);
}

TEST(SoftwareTextureWrap, TakesTheShortWayRoundATriangle) {
    TexturedRig rig;
    rig.Send(Commands{}.State(D3DRENDERSTATE_WRAP0, D3DWRAP_U));
    D3DContext& ctx = rig.Context();
    ctx.sw.pipe.dwPipeFlags |= PIPE_TEX0;
    ctx.sw.params.aTexSet[0].iCoordSet = 0;
    struct Case {
        std::array<float, 3> before;
        std::array<float, 3> after;
    };
    for (const auto& [before, after] : {
             Case{{0, 0, 0.7f}, {1, 1, 0.7f}},
             Case{{0, 0.2f, 0.7f}, {0, 0.2f, 0.7f}},
             Case{{0, 0.7f, 0}, {1, 0.7f, 1}},
             Case{{0.8f, 0.1f, 0.2f}, {0.8f, 1.1f, 1.2f}},
             Case{{0, 0.6f, 1.2f}, {1, 1.6f, 1.2f}},
             Case{{1.2f, 0.6f, 0}, {2.2f, 1.6f, 1}},
         }) {
        std::array<SwTnLVertex, 3> corners{};
        for (int i = 0; i < 3; ++i) {
            corners[i].afTex[0][0] = before[i];
            corners[i].afTex[0][1] = 0.25f * i;
        }
        SwTnLWrapTexCoords(ctx, corners);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(corners[i].afTex[0][0], after[i]) << before[0] << " " << before[1] << " " << before[2];
            EXPECT_EQ(corners[i].afTex[0][1], 0.25f * i);
        }
    }
}

// A difference is rounded to a single before its sign is taken: a vertex on a boundary is inside.
TEST(SoftwareClipCodes, SetABitOnlyBeyondTheBoundary) {
    struct Case {
        float a;
        float b;
        DWORD below;
    };
    for (const auto [a, b, below] : {Case{1, 1, 0}, Case{-0.0f, 0, 1}, Case{0, 0, 0}, Case{0.5f, 0.75f, 1},
                                     Case{1e-30f, 0, 0}, Case{-1e-30f, 0, 1}}) {
        EXPECT_EQ(SwTnLClipBitBelow(a, b, CLIP_NEAR), below ? CLIP_NEAR : 0u) << a << " " << b;
        EXPECT_EQ(SwTnLClipBitAbove(b, a, CLIP_FAR), below ? CLIP_FAR : 0u) << a << " " << b;
    }
}

}  // namespace
