// What the vertex engine's constants cost in the stream, and that an unchanged state asks for no program.
#include "d3d/vertex_constants.h"

#include "chip/vertex_packets.h"
#include "core/stream_writer.h"
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/fixed_function.h"
#include "vertex_engine/instance_record.h"

namespace {

// Room asked for before a measured upload, so that it stays in one chunk. A switch of chunks
// midway would leave the start and end pointers in different buffers, and their difference would
// mean nothing.
constexpr ULONG kMostConstantBytes = 119808;

// A lit state with a fog and as many spot lights as are ever drawn, which pack the most.
reference::State CostlyState(const RECTL& bounds) {
    reference::State state{.format = D3DFVF_XYZ | D3DFVF_NORMAL,
                           .viewport = bounds,
                           .lighting = true,
                           .fog = {.mode = D3DFOG_LINEAR, .start = 2, .end = 8}};
    // Row 3 holds the translation, so a point at the origin lands at view depth 5, between the
    // fog's start of 2 and end of 8.
    state.view.m[3][2] = 5;
    state.projection = reference::Perspective(1.5f, 1, 10);
    D3DLIGHT7 spot{};
    spot.dltType = D3DLIGHT_SPOT;
    spot.dcvDiffuse = spot.dcvSpecular = {1, 1, 1, 1};
    spot.dvPosition = {0, 0, -3};
    spot.dvDirection = {0, 0, 1};
    spot.dvRange = 10;
    spot.dvFalloff = 2;
    spot.dvAttenuation0 = 1;
    spot.dvAttenuation1 = 0.5f;
    spot.dvTheta = 0.5f;
    spot.dvPhi = 1;
    // Every slot gets the same spot, so the last one can stand for all when the fixture checks the
    // key.
    state.lights.assign(kMaxDrawnLights, spot);
    return state;
}

class ConstantCosts : public testing::Test {
protected:
    // One real draw fills ctx.ve.keyA, which the tests then copy or compare against. The checks
    // make sure that the draw took the hardware path and kept all the lights; otherwise the counts
    // below would describe a cheaper state.
    ConstantCosts() {
        rig.Send(CostlyState(rig.Bounds()).ToCommands().Draw(D3DPT_POINTLIST, 1), Point());
        EXPECT_FALSE(ctx.bSwTnL);
        EXPECT_EQ(ctx.ve.keyA.aLight[kMaxDrawnLights - 1].type, LightType::Spot);
    }

    static sim::Vertices Point() {
        // A position at the origin, then a normal towards negative z, where the spots stand at z =
        // -3.
        static constexpr float kPoint[] = {0, 0, 0, 0, 0, -1};
        sim::Vertices vertices{D3DFVF_XYZ | D3DFVF_NORMAL, kPoint};
        vertices.count = 1;
        return vertices;
    }

    // The dwords that the uploads write for so much dirty state, and no more.
    ULONG UploadDwords(const StateKey& key, DWORD dwVeDirty, DWORD dwBlendUploadMask = 0) {
        // Both masks are overwritten, not added to, so dirt left from an earlier draw or upload is
        // not counted.
        ctx.ve.dwVeDirty = dwVeDirty;
        ctx.ve.dwBlendUploadMask = dwBlendUploadMask;
        StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
        out.EnsureRoom(kMostConstantBytes);
        // Taken only after EnsureRoom, which may itself move the writer to another chunk.
        const ULONG* const pulStart = out.Position();
        UploadVertexConstants(out, ctx, key, {});
        const ULONG cDwords = out.Position() - pulStart;
        out.Submit();
        EXPECT_EQ(ctx.ve.dwVeDirty & dwVeDirty, 0u);
        EXPECT_EQ(ctx.ve.dwBlendUploadMask, 0u);
        return cDwords;
    }

    // Whether the uploads for so much dirty state began a new chunk, when so many bytes were left.
    bool ChangesChunk(const StateKey& key, DWORD dwVeDirty, ULONG cjLeft) {
        CommandStream& stream = *ctx.pCmdStream;
        StreamWriter out{stream, stream_tag::kVertexEngine};
        out.EnsureRoom(cjLeft);
        // Leaves exactly cjLeft bytes: for 160 the pointers stand 40 dwords before the end. Both
        // move together, so the skipped dwords don't count as written but unsubmitted.
        stream.pulWrite = stream.pulUnsubmitted = stream.pulEnd - cjLeft / sizeof(ULONG);
        const StreamChunk* const pBefore = stream.pCurrent;
        ctx.ve.dwVeDirty = dwVeDirty;
        UploadVertexConstants(out, ctx, key, {});
        EXPECT_EQ(ctx.ve.dwVeDirty & dwVeDirty, 0u);
        // Read before Submit, so that only the upload can account for a change.
        const bool bChanged = stream.pCurrent != pBefore;
        out.Submit();
        return bChanged;
    }

    D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
    D3DContext& ctx = rig.Context();
};

TEST_F(ConstantCosts, AreThoseOfTheirBlocks) {
    StateKey key = ctx.ve.keyA;
    ASSERT_EQ(key.transform, TransformKind::World);
    EXPECT_EQ(UploadDwords(key, 0), 0u);
    EXPECT_EQ(UploadDwords(key, upload::kWorld), 89u);
    EXPECT_EQ(UploadDwords(key, upload::kMaterial), 29u);
    EXPECT_EQ(UploadDwords(key, upload::kLights | upload::kFog), 265u);

    const struct {
        TransformKind kind;
        ULONG cMatrices;
    } blends[] = {{TransformKind::Blend2, 2},
                  {TransformKind::Blend3, 3},
                  {TransformKind::Blend4, 4},
                  {TransformKind::Indexed1, kBlendMatrices},
                  {TransformKind::Indexed4, kBlendMatrices}};
    // All matrices are marked dirty, yet a plain blend writes just those it uses: Blend2 costs 10
    // + 28 * 2 = 66 dwords. The indexed kinds write the whole palette, however many weights they
    // have.
    for (const auto& [kind, cMatrices] : blends) {
        key.transform = kind;
        EXPECT_EQ(UploadDwords(key, 0, kAllMatrices), 10 + 28 * cMatrices) << int(kind);
    }
    // Nothing is written for a host shader, but UploadDwords still expects the blend mask to be
    // cleared.
    key.transform = TransformKind::HostShader;
    EXPECT_EQ(UploadDwords(key, 0, kAllMatrices), 0u);
}

// Each group is written after one test for room with its own margin, which is far more than it takes.
TEST_F(ConstantCosts, EachGroupNeedsItsOwnMarginOfRoom) {
    StateKey key = ctx.ve.keyA;
    // Without lights and fog in the key, the row for that group would not exercise its upload.
    ASSERT_TRUE(key.bLighting && key.fog != FogKind::None);
    const struct {
        const char* pszGroup;
        DWORD dwVeDirty;
        BYTE cClipPlanes;
        ULONG cjMargin;
    } groups[] = {
        {"control words", upload::kCoordWord | upload::kCulling, 0, 160},
        {"clip ranges", upload::kClipRanges, 0, 640},
        {"world block", upload::kWorld, 0, 6400},
        {"lights and fog", upload::kLights | upload::kFog, 0, 17408},
        {"frustum planes", upload::kClipPlanes, 0, 1856},
        {"six user planes", upload::kClipPlanes, 6, 4 * (64 * 12 + 80)},
    };
    // The step that pins each margin from below: the world block must stay with 6400 bytes left
    // and move on with 6368.
    constexpr ULONG kLine = 32;
    for (const auto& group : groups) {
        // The last two rows share a dirty bit and differ only in this count, which selects the
        // larger margin of 3392 bytes for six user planes.
        key.cClipPlanes = group.cClipPlanes;
        EXPECT_FALSE(ChangesChunk(key, group.dwVeDirty, group.cjMargin)) << group.pszGroup;
        EXPECT_TRUE(ChangesChunk(key, group.dwVeDirty, group.cjMargin - kLine)) << group.pszGroup;
    }
}

TEST_F(ConstantCosts, NoProgramIsAskedForWhileTheKeyStaysTheSame) {
    // Taken after the fixture's draw, whose own request is thus left out.
    const ULONG cRequests = ctx.spClient.pInstance->History.cNoted;
    const reference::State state = CostlyState(rig.Bounds());
    rig.Send(sim::Commands{}.Draw(D3DPT_POINTLIST, 1).Draw(D3DPT_POINTLIST, 1), Point());
    // A new world matrix changes constants but not the key, so it must cost an upload and no
    // request.
    rig.Send(sim::Commands{}.Transform(D3DTRANSFORMSTATE_WORLD, state.view).Draw(D3DPT_POINTLIST, 1),
             Point());
    EXPECT_EQ(ctx.spClient.pInstance->History.cNoted, cRequests);

    // Turning specular off does change the key, and exactly one request must follow.
    rig.Send(sim::Commands{}.State(D3DRENDERSTATE_SPECULARENABLE, FALSE).Draw(D3DPT_POINTLIST, 1), Point());
    EXPECT_EQ(ctx.spClient.pInstance->History.cNoted, cRequests + 1);
}

// The fog vector that goes behind the lights: a fog that ends before 1.2 goes by the screen's depth, whose
// range is 65535 times that of z.
TEST(FogVector, IsScaledToTheDepthUnlessTheFogEndsBeyondIt) {
    constexpr ULONG kLightsAndFog = 0x14C;
    constexpr float kInverseOfE = 0.36787945f;
    const struct {
        reference::Fog fog;
        Vector4 afExpected;
    } cases[] = {
        {{.mode = D3DFOG_LINEAR, .start = 2, .end = 100}, {0, 0, 100, 2}},
        {{.mode = D3DFOG_LINEAR, .start = 0.5f, .end = 1}, {0, 0, 65535, 0.5f * 65535}},
        {{.mode = D3DFOG_EXP, .end = 100, .density = 0.5f}, {0, 0, kInverseOfE, 0.5f}},
        {{.mode = D3DFOG_EXP2, .end = 1, .density = 0.25f}, {0, 0, kInverseOfE, 0.25f * 65535}},
    };
    // Linear fog stores its end, then its start. An end of 100 leaves 100 and 2 as they are; an
    // end of 1 lies below 1.2, so 1 and 0.5 become 65535 and 32767.5.
    for (const auto& [fog, afExpected] : cases) {
        SCOPED_TRACE(testing::Message{} << "mode " << fog.mode << " end " << fog.end);
        D3DRig rig{{.pipeline = Pipeline::VertexEngine}};
        D3DContext& ctx = rig.Context();
        const reference::State state{.format = D3DFVF_XYZ, .viewport = rig.Bounds(), .fog = fog};
        static constexpr float kPoint[] = {0, 0, 0};
        sim::Vertices point{D3DFVF_XYZ, kPoint};
        point.count = 1;
        rig.Send(state.ToCommands().Draw(D3DPT_POINTLIST, 1), point);
        ASSERT_FALSE(ctx.bSwTnL);

        // With the fog bit alone, the fog's packet is all that is written and starts at pul[0].
        ctx.ve.dwVeDirty = upload::kFog;
        StreamWriter out{*ctx.pCmdStream, stream_tag::kVertexEngine};
        out.EnsureRoom(kMostConstantBytes);
        const ULONG* const pul = out.Position();
        UploadVertexConstants(out, ctx, ctx.ve.keyA, {});
        // Stops the case here on a wrong size, since the lines below read up to pul[8]. The header
        // counts the 8 dwords after itself, which makes 9.
        ASSERT_EQ(out.Position() - pul, 9);
        EXPECT_EQ(pul[0], VePacketHeader(VePacket::Constants, 8));
        EXPECT_EQ(pul[1], kLightsAndFog);
        EXPECT_EQ(pul[2], 0u);  // one vector
        for (ULONG i = 0; i < 4; ++i) EXPECT_EQ(FloatFromBits(pul[5 + i]), afExpected[i]) << i;
        out.Submit();
    }
}

}  // namespace
