// The life of a context, and what becomes of it when its surfaces or its mode go.
#include "d3d/context.h"

#include "tests/support/d3d_rig.h"

namespace {

using sim::Commands;

const Commands kDrawQuad = Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2);
const ScreenQuad kQuad{{0, 0, 4, 4}};

TEST(D3DContext, TakesTheLowestHandleAndSharesOneStream) {
    D3DRig rig;
    rig.DestroyDevice();
    EXPECT_EQ(rig.Shared().pDirect3DStream, nullptr);
    const sim::LiveBlocks without = rig.miniport.Memory().Live();

    std::optional<sim::D3DDevice> first{std::in_place, rig.Direct3D(), rig.Target()};
    std::optional<sim::D3DDevice> second{std::in_place, rig.Direct3D(), rig.Target()};
    EXPECT_EQ(second->Handle(), 2u);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cChunks, 27u);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cjChunk, 0x20000u);

    first.emplace(rig.Direct3D(), rig.Target());
    EXPECT_EQ(first->Handle(), 1u);
    first.reset();
    EXPECT_EQ(second->Send(kDrawQuad, kQuad), sim::kDrawn);
    second.reset();
    EXPECT_EQ(rig.Shared().pDirect3DStream, nullptr);
    EXPECT_EQ(rig.miniport.Memory().Live(), without);
    EXPECT_EQ(rig.Pdev().d3d.cContexts, 0u);
}

TEST(D3DContext, RefusesHandlesThatNameNone) {
    D3DRig rig;
    const ULONG_PTR freed = sim::D3DDevice{rig.Direct3D(), rig.Target()}.Handle();
    for (ULONG_PTR handle : {ULONG_PTR{0}, freed, ~ULONG_PTR{0}}) {
        D3DNTHAL_CONTEXTDESTROYDATA destroy{handle, DD_OK};
        rig.Direct3D().Tables().context.ContextDestroy(&destroy);
        EXPECT_EQ(destroy.ddrval, D3DHAL_CONTEXT_BAD);

        D3DNTHAL_DRAWPRIMITIVES2DATA draw{};
        draw.dwhContext = handle;
        rig.Direct3D().Tables().drawing.DrawPrimitives2(&draw);
        EXPECT_EQ(draw.ddrval, D3DHAL_CONTEXT_BAD);
    }
}

TEST(D3DContext, LeavesNothingBehindWhicheverStepFails) {
    D3DRig rig;
    rig.DestroyDevice();
    const int poolBlocks = rig.engine.LivePoolBlocks();
    const sim::LiveBlocks miniportBlocks = rig.miniport.Memory().Live();

    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        std::optional<sim::D3DDevice> device{std::in_place, rig.Direct3D(), rig.Target(), rig.Depth(),
                                             sim::DeviceOptions{.sendDefaults = false}};
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        EXPECT_TRUE(*device || fired);
        EXPECT_EQ(device->Handle(), *device ? 1u : 0u);
        if (!*device) {
            EXPECT_EQ(device->Result(), step == 1 ? D3DHAL_OUTOFCONTEXTS : E_INVALIDARG);
        }
        device.reset();
        EXPECT_EQ(rig.engine.LivePoolBlocks(), poolBlocks);
        EXPECT_EQ(rig.miniport.Memory().Live(), miniportBlocks);
        EXPECT_EQ(rig.Pdev().d3d.cContexts, 0u);
        return fired;
    });
}

// More often than the pipeline builder has client slots.
TEST(D3DContext, ThatFailsLateGivesBackWhatItTook) {
    D3DRig rig;
    const auto unannounced = rig.DirectDraw().Create({.size = {8, 8}});
    const int poolBlocks = rig.engine.LivePoolBlocks();
    for (int attempt = 0; attempt < 16; ++attempt) {
        EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), *unannounced).Result(), E_INVALIDARG);
    }
    EXPECT_EQ(rig.engine.LivePoolBlocks(), poolBlocks);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cOpens, 1u);
    EXPECT_TRUE(sim::D3DDevice(rig.Direct3D(), rig.Target()));
}

TEST(D3DContext, FallsBackToTheRegisterWindowWithoutBusMemory) {
    D3DRig rig;
    rig.DestroyDevice();
    for (sim::MemoryKind kind : {sim::MemoryKind::Agp, sim::MemoryKind::Pci})
        rig.miniport.Memory().Limit(kind).blocks = 0;
    rig.RenewDevice();
    EXPECT_EQ(rig.Shared().pDirect3DStream->mode, ChannelMode::RegisterFile);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cjChunk, 0x8000u);
}

TEST(D3DContext, OfEitherHeadKeepsTheStreamAlive) {
    D3DRig rig;
    rig.Enable(1);
    sim::DirectDraw directDraw{rig.Head(1)};
    sim::Direct3D direct3d{directDraw};
    const auto target = direct3d.CreateTarget({8, 8});
    sim::D3DDevice device{direct3d, *target};
    ASSERT_TRUE(device);
    EXPECT_EQ(FindContext(device.Handle())->pCmdStream, rig.Context().pCmdStream);
    EXPECT_NE(FindContext(device.Handle())->pSurfaceTable, rig.Context().pSurfaceTable);

    rig.DestroyDevice();
    EXPECT_EQ(rig.Pdev(0).d3d.cContexts, 0u);
    EXPECT_EQ(rig.Pdev(1).d3d.cContexts, 1u);
    EXPECT_EQ(device.Send(kDrawQuad, kQuad), sim::kDrawn);
}

TEST(D3DContext, OutlivesAModeChangeWithoutItsSurfaces) {
    D3DRig rig;
    ASSERT_TRUE(rig.Head(0).ChangeMode({400, 300, 16}));
    EXPECT_EQ(rig.Context().pPDev, &rig.Pdev());
    EXPECT_EQ(rig.Pdev().d3d.cContexts, 1u);
    EXPECT_EQ(rig.Context().pSurfaceTable, nullptr);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.Send(
        Commands{kDrawQuad}.Texture(0, rig.Target()).Clear({}, {rig.Bounds()}).Header(D3DDP2OP_SETTEXLOD, 0),
        kQuad);
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(trace.primitives.empty());

    const auto target = rig.Direct3D().CreateTarget({8, 8});
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), *target).Send(kDrawQuad, kQuad), sim::kDrawn);
}

TEST(D3DContext, ForgetsSurfacesThatAreDestroyed) {
    D3DRig rig;
    const RenderTarget& bound = rig.Context().target;
    {
        const auto target = rig.Direct3D().CreateTarget({8, 8});
        {
            const auto depth = rig.Direct3D().CreateDepth({8, 8});
            rig.Send(Commands{}.RenderTarget(*target, *depth));
            EXPECT_NE(bound.pZRecord, nullptr);
        }
        EXPECT_EQ(bound.pZRecord, nullptr);
        EXPECT_FALSE(rig.Context().bSurfaceMissing);
    }
    EXPECT_EQ(bound.pRTRecord, nullptr);
    EXPECT_TRUE(rig.Context().bSurfaceMissing);

    // It would fail for want of a position, if it were not skipped.
    rig.Send(kDrawQuad, {D3DFVF_DIFFUSE, kQuad.corners});
}

}  // namespace
