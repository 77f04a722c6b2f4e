// The software pipeline's mirror of the Direct3D state, and the switch between it and the vertex engine.
#include <bit>

#include "d3d/context.h"
#include "host_vertex/sw_pipeline.h"
#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

const sim::RegistryBlockName kForceKey = {RegScope::Driver, u"DevAzAriv", u"ForceSwTnL"};

// A device that has not yet begun a scene.
struct FreshDevice {
    explicit FreshDevice(D3DRig& rig) : device{rig.Direct3D(), rig.Target(), rig.Depth()} {}

    D3DContext& Context() { return *FindContext(device.Handle()); }

    sim::D3DDevice device;
};

TEST(SoftwarePipelineSwitch, StartsOnAndThenFollowsTheRegistry) {
    struct Case {
        std::optional<BYTE> value;
        bool failRead;
        bool expected;
    };
    for (const Case& c :
         {Case{{}, false, false}, Case{0, false, false}, Case{7, false, true}, Case{1, true, false}}) {
        SCOPED_TRACE(testing::Message()
                     << "value " << (c.value ? *c.value : -1) << ", failed " << c.failRead);
        D3DRig rig;
        rig.miniport.Registry().blocks.erase(kForceKey);
        if (c.value) rig.miniport.Registry().blocks[kForceKey] = {*c.value, 0, 0, 0};
        FreshDevice fresh{rig};
        EXPECT_TRUE(fresh.Context().bSwTnL);

        if (c.failRead) rig.failures.FailStep(1);
        EXPECT_EQ(fresh.device.Send(Commands{}.BeginScene()), sim::kDrawn);
        rig.failures.FailStep(0);
        EXPECT_EQ(fresh.Context().bSwTnL, c.expected);
        EXPECT_FALSE(fresh.Context().bRecheckSwTnL);
    }
}

TEST(SoftwarePipelineSwitch, ChangesNothingWhenTheValueStaysTheSame) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    ASSERT_TRUE(ctx.bSwTnL);
    ctx.hw.dwHwDirty = 0;
    ctx.ve.dwDeriveDirty = 0;
    ReadForceSwTnL(ctx);
    EXPECT_TRUE(ctx.bSwTnL);
    EXPECT_EQ(ctx.hw.dwHwDirty, 0u);
    EXPECT_EQ(ctx.ve.dwDeriveDirty, 0u);

    rig.UsePipeline(Pipeline::VertexEngine);
    ReadForceSwTnL(ctx);
    EXPECT_FALSE(ctx.bSwTnL);
    EXPECT_EQ(ctx.hw.dwHwDirty, HWDIRTY_ALL);
    EXPECT_EQ(ctx.ve.dwDeriveDirty, 0x7FFu);
}

// The switch costs one registry read for each beginning and end of a scene, and a draw none.
TEST(SoftwarePipelineSwitch, ReadsTheRegistryOncePerSceneCapture) {
    D3DRig rig;
    rig.counters = {};
    rig.Send(Commands{}.EndScene());
    EXPECT_EQ(rig.counters.ioControls, 1);
    rig.Send(Commands{}
                 .BeginScene()
                 .Clear({}, {rig.Bounds()})
                 .Draw(D3DPT_TRIANGLESTRIP, 2)
                 .EndScene()
                 .BeginScene(),
             ScreenQuad{rig.Bounds()});
    EXPECT_EQ(rig.counters.ioControls, 4);
}

// Without its areas the pipeline would drop every draw and report success.
TEST(SoftwarePipelineSwitch, StaysOffWithoutTheAreas) {
    D3DRig rig;
    rig.DestroyDevice();
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        std::optional<FreshDevice> fresh;
        fresh.emplace(rig);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        if (!fresh->device) return fired;

        D3DContext& ctx = fresh->Context();
        EXPECT_EQ(ctx.bSwTnL, ctx.sw.batch.bReady) << "step " << step;
        EXPECT_EQ(fresh->device.Send(Commands{}.BeginScene()), sim::kDrawn);
        EXPECT_EQ(ctx.bSwTnL, ctx.sw.batch.bReady) << "step " << step;
        return fired;
    });
}

D3DLIGHT7 NumberedLight(float number) {
    D3DLIGHT7 light{};
    light.dltType = D3DLIGHT_DIRECTIONAL;
    light.dcvDiffuse = {number, 0, 0, 1};
    return light;
}

TEST(SoftwareLightMirror, HoldsEightActiveLightsAtMost) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    SwTnLState& state = ctx.sw.state;
    for (DWORD i = 0; i < 9; ++i) SwTnLSetLight(ctx, i, D3DHAL_SETLIGHT_ENABLE, nullptr);
    for (DWORD i = 0; i < kMaxDrawnLights; ++i) EXPECT_EQ(state.adwActiveLight[i], i);
    EXPECT_EQ(state.dwLightEnable, 0xFFu);

    state.dwLightDirty = 0;
    SwTnLSetLight(ctx, 3, D3DHAL_SETLIGHT_ENABLE, nullptr);
    EXPECT_EQ(state.dwLightDirty, 0u);

    SwTnLSetLight(ctx, 2, D3DHAL_SETLIGHT_DISABLE, nullptr);
    EXPECT_EQ(state.adwActiveLight[2], 0xFFFFFFFFu);
    EXPECT_EQ(state.dwLightEnable, 0xFBu);
    EXPECT_EQ(state.dwLightDirty, 0x4u);

    // Data for a light that is not on waits for it.
    const D3DLIGHT7 light20 = NumberedLight(20);
    SwTnLSetLight(ctx, 20, D3DHAL_SETLIGHT_DATA, &light20);
    EXPECT_EQ(state.dwLightDirty, 0x4u);
    SwTnLSetLight(ctx, 20, D3DHAL_SETLIGHT_ENABLE, nullptr);
    EXPECT_EQ(state.adwActiveLight[2], 20u);
    EXPECT_EQ(state.pLights[20].dcvDiffuse.r, 20);
    state.dwLightDirty = 0;
    SwTnLSetLight(ctx, 20, D3DHAL_SETLIGHT_DATA, &light20);
    EXPECT_EQ(state.dwLightDirty, 0x4u);
}

TEST(SoftwareLightMirror, GrowsToTheLightsCreatedUpToAThousand) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    SwTnLState& state = ctx.sw.state;
    EXPECT_EQ(state.dwLightCapacity, 64u);
    const D3DLIGHT7 light63 = NumberedLight(63);
    SwTnLSetLight(ctx, 63, D3DHAL_SETLIGHT_DATA, &light63);

    SwTnLCreateLight(ctx, 1001);
    SwTnLSetLight(ctx, 1001, D3DHAL_SETLIGHT_ENABLE, nullptr);
    EXPECT_EQ(state.dwLightCapacity, 64u);
    EXPECT_EQ(state.dwLightEnable, 0u);

    rig.failures.FailStep(1);
    SwTnLCreateLight(ctx, 64);
    EXPECT_TRUE(rig.failures.Fired());
    rig.failures.FailStep(0);
    EXPECT_EQ(state.dwLightCapacity, 64u);

    SwTnLCreateLight(ctx, 1000);
    EXPECT_EQ(state.dwLightCapacity, 1024u);
    EXPECT_EQ(state.pLights[63].dcvDiffuse.r, 63);
    const D3DLIGHT7 light1000 = NumberedLight(1000);
    SwTnLSetLight(ctx, 1000, D3DHAL_SETLIGHT_DATA, &light1000);
    EXPECT_EQ(state.pLights[1000].dcvDiffuse.r, 1000);
}

TEST(SoftwareTransformMirror, StoresEachTypeWhereValidationLooks) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    SwTnLState& state = ctx.sw.state;
    D3DMATRIX matrix = sim::kIdentity;
    matrix.m[2][3] = std::bit_cast<float>(0x3F7FFFFFu);
    SwTnLSetTransform(ctx, D3DTRANSFORMSTATE_PROJECTION, matrix);
    EXPECT_EQ(state.amatTransform[D3DTRANSFORMSTATE_PROJECTION].m[2][3], 1.0f);
    state.dwTransformDirty = 0;
    SwTnLSetTransform(ctx, D3DTRANSFORMSTATE_VIEW, matrix);
    EXPECT_EQ(state.dwTransformDirty, 1u << (D3DTRANSFORMSTATE_VIEW - 1));
    EXPECT_EQ(std::bit_cast<DWORD>(state.amatTransform[D3DTRANSFORMSTATE_VIEW].m[2][3]), 0x3F7FFFFFu);

    state.dwWorldDirty = state.dwTransformDirty = 0;
    struct Case {
        DWORD type;
        ULONG world;
    };
    for (const auto [type, world] : {Case{D3DTRANSFORMSTATE_WORLD, 0}, Case{D3DTRANSFORMSTATE_WORLD2, 2},
                                     Case{D3DTS_WORLDMATRIX(3), 3}, Case{D3DTS_WORLDMATRIX(31), 31}}) {
        matrix.m[3][0] = type;
        SwTnLSetTransform(ctx, type, matrix);
        EXPECT_EQ(state.amatWorld[world].m[3][0], type);
        EXPECT_TRUE(state.dwWorldDirty & 1u << world);
    }
    EXPECT_EQ(state.dwTransformDirty, 0u);

    const auto before = std::to_array(state.amatTransform);
    SwTnLSetTransform(ctx, D3DTS_WORLDMATRIX(32), matrix);
    SwTnLSetTransform(ctx, 100, matrix);
    EXPECT_EQ(std::memcmp(before.data(), state.amatTransform, sizeof(before)), 0);
    EXPECT_EQ(state.dwTransformDirty, 0u);
}

TEST(SoftwareVertexFormat, DecodesOffsetsInOrder) {
    D3DRig rig;
    D3DContext& ctx = rig.Context();
    ctx.sw.state.dwVertexFormat =
        D3DFVF_XYZB3 | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2 | D3DFVF_TEXCOORDSIZE3(1);
    ctx.sw.state.dwDirty |= 0x1;
    EXPECT_EQ(SwTnLDecodeFVF(ctx), 60u);
    const FvfLayout& format = ctx.sw.format;
    EXPECT_EQ(format.cBetas, 3u);
    EXPECT_EQ(format.iNormal * 4, 24u);
    EXPECT_EQ(format.iDiffuse * 4, 36u);
    EXPECT_EQ(format.aiTexSet[0] * 4, 40u);
    EXPECT_EQ(format.aiTexSet[1] * 4, 48u);
    EXPECT_EQ(format.acTexComponents[1], 3u);

    // Until the format is marked changed, the last decode stands.
    ctx.sw.state.dwDirty = 0;
    ctx.sw.state.dwVertexFormat = D3DFVF_XYZRHW;
    EXPECT_EQ(SwTnLDecodeFVF(ctx), 60u);
    ctx.sw.state.dwDirty = 0x1;
    EXPECT_EQ(SwTnLDecodeFVF(ctx), 16u);
    EXPECT_TRUE(format.bTransformed);
    EXPECT_EQ(format.cBetas, 0u);
}

}  // namespace
