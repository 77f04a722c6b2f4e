// The setters of matrices, viewport, depth ranges and material: what each stores, and what it marks for
// the derivation and the uploads.
#include "d3d/transforms.h"

#include <utility>

#include "d3d/bits.h"
#include "d3d/context.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

// The fourth diagonal element stays 1 from the identity, so matrices made with different scales
// differ in exactly three elements.
D3DMATRIX Scaling(float scale) {
    D3DMATRIX matrix;
    MatrixIdentity(matrix);
    for (int i = 0; i < 3; ++i) matrix.m[i][i] = scale;
    return matrix;
}

// The setters' three dirty words are compared as one value, so a case fails on a mark too many as
// well as on one missing.
struct Marks {
    DWORD derive, upload, world;

    bool operator==(const Marks&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Marks& marks) {
    return out << std::hex << "derive " << marks.derive << ", upload " << marks.upload << ", world "
               << marks.world;
}

// Reads and clears in one step. A call before the setter throws away marks left by the rig or an
// earlier case; the call after it then returns only what that setter added.
Marks TakeMarks(D3DContext& ctx) {
    VertexEngineState& ve = ctx.ve;
    return {std::exchange(ve.dwDeriveDirty, 0), std::exchange(ve.dwVeDirty, 0),
            std::exchange(ve.dwWorldDirty, 0)};
}

TEST(Transforms, StoresEachTypeInItsSlotsAndMarksWhatFollowsFromIt) {
    const struct {
        DWORD type;
        // Every slot that must hold the matrix afterwards. D3DTS_WORLDMATRIX(n) is type 256 + n,
        // and its world mark is bit n: matrix 3 goes to slot 259 and marks 0x8. Matrix 31 takes
        // the top bit, so 32 and above are stored without a mark.
        std::vector<DWORD> slots;
        Marks marks;
    } cases[] = {
        {D3DTRANSFORMSTATE_WORLD, {1, 256}, {derive::kWorld, 0, 0x1}},
        {D3DTS_WORLDMATRIX(0), {256}, {derive::kWorld, 0, 0x1}},
        {D3DTRANSFORMSTATE_VIEW, {2}, {derive::kView, 0, 0}},
        {D3DTRANSFORMSTATE_PROJECTION, {3}, {derive::kProjection, 0, 0}},
        {D3DTRANSFORMSTATE_WORLD2, {5, 258}, {0, 0, 0x4}},
        {D3DTS_WORLDMATRIX(3), {259}, {0, 0, 0x8}},
        {D3DTS_WORLDMATRIX(31), {287}, {0, 0, 0x80000000}},
        {D3DTS_WORLDMATRIX(32), {288}, {0, 0, 0}},
        {511, {511}, {0, 0, 0}},
        {D3DTRANSFORMSTATE_TEXTURE0, {16}, {derive::kTextures, upload::kTextures, 0}},
        {D3DTRANSFORMSTATE_TEXTURE7, {23}, {derive::kTextures, upload::kTextures, 0}},
    };
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    const D3DMATRIX* const slots = ctx.transforms.aMatrixSlots;
    // Each case gets a scale of its own. The first two both write slot 256, and with equal
    // matrices the second would count as unchanged and mark nothing.
    float scale = 2;
    for (const auto& [type, stored, marks] : cases) {
        SCOPED_TRACE(testing::Message{} << "type " << type);
        const D3DMATRIX matrix = Scaling(scale++);
        TakeMarks(ctx);
        EXPECT_TRUE(SetTransformSlot(ctx, type, matrix));
        EXPECT_EQ(TakeMarks(ctx), marks);
        for (const DWORD slot : stored) EXPECT_TRUE(HaveSameBits(slots[slot], matrix)) << "slot " << slot;

        // Storing an equal matrix still succeeds, but must not cause another derivation or upload.
        EXPECT_TRUE(SetTransformSlot(ctx, type, matrix));
        EXPECT_EQ(TakeMarks(ctx), Marks{}) << "the same matrix again";
    }
    // Depends on the order of the cases: the first put scale 2 into slots 1 and 256, the second
    // put scale 3 into 256 alone, and no later case is expected in either.
    EXPECT_TRUE(HaveSameBits(slots[1], Scaling(2))) << "WORLDMATRIX(0) leaves the other name alone";
    EXPECT_TRUE(HaveSameBits(slots[256], Scaling(3)));
}

// Those below 256 would otherwise overwrite the products that are derived from the others.
TEST(Transforms, RefusesTypesThatNameNoTransformAndStoresNothing) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    // Includes the neighbours of the valid ranges: 24 follows the last texture transform, 23; 255
    // and 512 enclose the world matrices, 256 to 511.
    for (const DWORD type : {0u, 7u, 15u, 24u, 39u, 255u, 512u, 1023u, 0xFFFFFFFFu}) {
        // The whole array is copied, since a stray write could land in any slot, not just the one
        // the type would index.
        const std::vector<D3DMATRIX> before(std::begin(ctx.transforms.aMatrixSlots),
                                            std::end(ctx.transforms.aMatrixSlots));
        TakeMarks(ctx);
        EXPECT_FALSE(SetTransformSlot(ctx, type, Scaling(5))) << type;
        EXPECT_EQ(TakeMarks(ctx), Marks{}) << type;
        EXPECT_TRUE(std::ranges::equal(before, ctx.transforms.aMatrixSlots, HaveSameBits<D3DMATRIX>)) << type;
    }
}

TEST(Transforms, ClipsTheViewportToTheTargetAndRederivesOnAnyChange) {
    D3DRig rig{{.size = {16, 12}}};
    D3DContext& ctx = rig.Context();
    const DWORD pitch = ctx.target.dwRTPitchTexels;
    const struct {
        D3DHAL_DP2VIEWPORTINFO viewport;
        // The last column lies in the high half of clipX and the first in the low half, both
        // inclusive: x 4 and width 8 give 11 and 4. Rows are given as texel offsets, so y 2 and
        // height 6 give 2 and 7 times the pitch. A viewport wholly outside the 16 by 12 target
        // collapses onto its last column and row, 15 and 11.
        DWORD clipX, clipTop, clipBottom;
    } cases[] = {
        {{4, 2, 8, 6}, 11 << 16 | 4, 2 * pitch, 7 * pitch},
        {{0, 0, 100, 100}, 15 << 16 | 0, 0, 11 * pitch},
        {{20, 30, 5, 5}, 15 << 16 | 15, 11 * pitch, 11 * pitch},
    };
    for (const auto& [viewport, clipX, clipTop, clipBottom] : cases) {
        TakeMarks(ctx);
        ctx.sw.state.dwDirty = 0;
        SetViewportInfo(ctx, viewport);
        EXPECT_EQ(ctx.hw.dwClipXImage, clipX);
        EXPECT_EQ(ctx.hw.dwClipTopImage, clipTop);
        EXPECT_EQ(ctx.hw.dwClipBottomImage, clipBottom);
        EXPECT_EQ(ctx.hw.dwHwDirty & HWDIRTY_TARGET, 0u) << "the clip registers wait for a draw";
        EXPECT_EQ(TakeMarks(ctx).derive, derive::kViewport);
        EXPECT_EQ(ctx.sw.state.dwDirty, sw_dirty::kViewport | sw_dirty::kTarget);
        EXPECT_TRUE(ctx.sw.state.viewport == viewport);
    }

    // Once derived, the same viewport costs nothing; while the clip ranges are scaled it is derived again.
    ctx.ve.dwDeriveDirty = derive::kViewport;
    // The loop's TakeMarks cleared the viewport's mark, so it is set by hand for this call to have
    // something to derive.
    DeriveTransformConstants(ctx);
    const D3DHAL_DP2VIEWPORTINFO last = cases[2].viewport;
    TakeMarks(ctx);
    ctx.sw.state.dwDirty = 0;
    SetViewportInfo(ctx, last);
    EXPECT_EQ(TakeMarks(ctx), Marks{});
    // Changes the derived range behind the setter's back. The viewport itself is the same, so only
    // the derivation is marked and the software pipeline's state stays clean.
    ctx.ve.constants.viewportArea.x.fMax *= 2;
    SetViewportInfo(ctx, last);
    EXPECT_EQ(TakeMarks(ctx).derive, derive::kViewport);
    EXPECT_EQ(ctx.sw.state.dwDirty, 0u);
}

TEST(Transforms, KeepsTheDepthRangesForBothPipelinesAndMarksOnlyChanges) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    TakeMarks(ctx);
    ctx.sw.state.dwDirty = 0;
    rig.Send(Commands{}.ZRange(0.25f, 0.75f).WInfo(0.5f, 8));
    // The vertex engine's range is scaled to 65535, so 0.25 becomes 16383.75, while the software
    // pipeline keeps the plain 0.25.
    EXPECT_EQ(ctx.ve.constants.depth.z.fMin, 0.25f * 65535);
    EXPECT_EQ(ctx.ve.constants.depth.z.fMax, 0.75f * 65535);
    // The largest value is the reciprocal of the near w: 1 / 0.5 = 2.
    EXPECT_EQ(ctx.ve.constants.depth.w.fMax, 2.0f);
    EXPECT_EQ(ctx.sw.state.fMinZ, 0.25f);
    EXPECT_EQ(ctx.sw.state.fMaxZ, 0.75f);
    EXPECT_EQ(TakeMarks(ctx).derive & derive::kViewport, derive::kViewport);
    EXPECT_EQ(ctx.sw.state.dwDirty & (sw_dirty::kViewport | sw_dirty::kFog),
              sw_dirty::kViewport | sw_dirty::kFog);

    ctx.sw.state.dwDirty = 0;
    SetZRange(ctx, {0.25f, 0.75f});
    SetWInfo(ctx, {0.5f, 8});
    EXPECT_EQ(TakeMarks(ctx), Marks{});
    EXPECT_EQ(ctx.sw.state.dwDirty, 0u);

    // The software pipeline's copy follows even when the other one has not changed.
    ctx.sw.state.fMaxZ = 1;
    // The engine's constants already match these values; only the software copy, altered just
    // above, is out of step, so only its viewport mark is set.
    SetZRange(ctx, {0.25f, 0.75f});
    EXPECT_EQ(ctx.sw.state.fMaxZ, 0.75f);
    EXPECT_EQ(ctx.sw.state.dwDirty, sw_dirty::kViewport);
}

TEST(Transforms, StagesTheMaterialAndClassifiesItsPower) {
    const struct {
        float power;
        // Only exactly 0 and exactly 1 have classes of their own; a fraction such as 0.5 falls
        // under Other just as 40 does.
        PowerClass power_class;
    } cases[] = {
        {0, PowerClass::Zero}, {1, PowerClass::One}, {0.5f, PowerClass::Other}, {40, PowerClass::Other}};
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    for (const auto& [power, power_class] : cases) {
        D3DMATERIAL7 material{};
        // All sixteen components differ, so a swapped colour or channel cannot go unnoticed.
        material.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
        material.ambient = {0.5f, 0.6f, 0.7f, 0.8f};
        material.specular = {0.9f, 1.0f, 1.1f, 1.2f};
        material.emissive = {1.3f, 1.4f, 1.5f, 1.6f};
        material.power = power;
        TakeMarks(ctx);
        SetMaterial(ctx, material);

        const MaterialBlock& block = ctx.ve.constants.material;
        EXPECT_EQ(block.afDiffuse, (Vector4{0.1f, 0.2f, 0.3f, 0.4f}));
        EXPECT_EQ(block.afAmbient, (Vector4{0.5f, 0.6f, 0.7f, 0.8f}));
        EXPECT_EQ(block.afSpecular, (Vector4{0.9f, 1.0f, 1.1f, 1.2f}));
        EXPECT_EQ(block.afEmissive, (Vector4{1.3f, 1.4f, 1.5f, 1.6f}));
        EXPECT_EQ(block.afPower[3], power);
        EXPECT_EQ(ctx.ve.keyA.power, power_class) << power;
        EXPECT_EQ(TakeMarks(ctx).upload, upload::kMaterial);
    }
}

}  // namespace
