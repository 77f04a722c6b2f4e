// The life of a context, and what becomes of it when its surfaces or its mode go.
#include "d3d/context.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <list>
#include <memory>
#include <ostream>

#include "d3d/engine_attachment.h"
#include "platform/mirror_record.h"
#include "tests/support/d3d_rig.h"
#include "vertex_engine/global_instance.h"
#include "vertex_engine/instance_record.h"

namespace {

using sim::Commands;

const Commands kDrawQuad = Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2);
// Covers the top left 4 by 4 pixels, so a test that reads pixel (2, 2) looks inside it.
const ScreenQuad kQuad{{0, 0, 4, 4}};

TEST(D3DContext, TakesTheLowestHandleAndSharesOneStream) {
    D3DRig rig;
    // The rig brings a device of its own. It has to go first, so that the stream is closed and the
    // baseline below holds no context's memory.
    rig.DestroyDevice();
    EXPECT_EQ(rig.Shared().pDirect3DStream, nullptr);
    const sim::LiveBlocks without = rig.miniport.Memory().Live();

    std::optional<sim::D3DDevice> first{std::in_place, rig.Direct3D(), rig.Target()};
    std::optional<sim::D3DDevice> second{std::in_place, rig.Direct3D(), rig.Target()};
    EXPECT_EQ(second->Handle(), 2u);
    // 27 chunks of 0x20000 bytes make 0x360000 bytes for the whole stream.
    EXPECT_EQ(rig.Shared().pDirect3DStream->cChunks, 27u);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cjChunk, 0x20000u);

    // emplace destroys the old device before it makes the new one, so handle 1 is free again and
    // is the lowest.
    first.emplace(rig.Direct3D(), rig.Target());
    EXPECT_EQ(first->Handle(), 1u);
    first.reset();
    // The first device is gone, and the stream has to stay usable for the second.
    EXPECT_EQ(second->Send(kDrawQuad, kQuad), sim::kDrawn);
    second.reset();
    EXPECT_EQ(rig.Shared().pDirect3DStream, nullptr);
    EXPECT_EQ(rig.miniport.Memory().Live(), without);
    EXPECT_EQ(rig.Pdev().d3d.cContexts, 0u);
}

TEST(D3DContext, RefusesHandlesThatNameNone) {
    D3DRig rig;
    // The temporary device dies at the end of this statement, which leaves a handle that was valid
    // once.
    const ULONG_PTR freed = sim::D3DDevice{rig.Direct3D(), rig.Target()}.Handle();
    for (ULONG_PTR handle : {ULONG_PTR{0}, freed, ~ULONG_PTR{0}}) {
        // The entry points are called directly, because a sim::D3DDevice would supply a valid
        // handle. The refusal comes back in ddrval.
        D3DNTHAL_CONTEXTDESTROYDATA destroy{handle, DD_OK};
        rig.Direct3D().Tables().context.ContextDestroy(&destroy);
        EXPECT_EQ(destroy.ddrval, D3DHAL_CONTEXT_BAD);

        D3DNTHAL_DRAWPRIMITIVES2DATA draw{};
        draw.dwhContext = handle;
        rig.Direct3D().Tables().drawing.DrawPrimitives2(&draw);
        EXPECT_EQ(draw.ddrval, D3DHAL_CONTEXT_BAD);
    }
}

// A context of head 1, beside the rig's of head 0.
struct OtherHead {
    explicit OtherHead(D3DRig& rig) : directDraw{EnabledHead(rig)} {}

    // Enabling the head inside the initializer makes sure that it is on before DirectDraw is
    // opened on it.
    static sim::Display& EnabledHead(D3DRig& rig) {
        rig.Enable(1);
        return rig.Head(1);
    }

    // The members depend on each other in this order: DirectDraw, Direct3D, target, device. They
    // are made from the top down and destroyed in reverse, so the context goes before its target.
    sim::DirectDraw directDraw;
    sim::Direct3D direct3d{directDraw};
    sim::SurfaceChain target = direct3d.CreateTarget({8, 8});
    sim::D3DDevice device{direct3d, *target};
};

// What contexts hold of the machine and of what they share.
struct Holdings {
    // Live allocations of the engine's pool. Count and bytes are both kept, so that a block
    // replaced by one of another size is noticed too.
    int poolBlocks;
    std::uint64_t poolBytes;
    sim::LiveBlocks miniportBlocks;
    ULONG streamOpens;  // 0 without a stream
    ULONG clients;      // of the pipeline builder
    ULONG vertexEngineUsers;
    DWORD contexts;  // in the table
    // Indexed by head; a head that is not enabled counts as 0.
    std::array<ULONG, 2> headContexts;

    // Compares every field, so one EXPECT_EQ finds a leak of any of these kinds.
    bool operator==(const Holdings&) const = default;
};

// The test framework prints a failed comparison with this operator; without it a mismatch would
// show only raw bytes.
std::ostream& operator<<(std::ostream& out, const Holdings& h) {
    const sim::LiveBlocks& m = h.miniportBlocks;
    return out << "{pool " << h.poolBlocks << " blocks, " << h.poolBytes << " bytes; miniport " << m.pci
               << " pci, " << m.agp << " agp, " << m.locked << " locked, " << m.plain
               << " plain; stream opens " << h.streamOpens << ", clients " << h.clients
               << ", vertex-engine users " << h.vertexEngineUsers << ", contexts " << h.contexts << " ("
               << h.headContexts[0] << " + " << h.headContexts[1] << ")}";
}

Holdings HoldingsOf(Rig& rig) {
    const CommandStream* const stream = rig.Shared().pDirect3DStream;
    // Asking for the builder does not add a client, so taking the holdings does not change them.
    // The result is null while there is no builder, and its counts are then 0.
    const SoftPipeClient* const builder = SP_OpenGlobal();
    const auto contextsOf = [&](int head) {
        // The state of a head is read only while the head is enabled.
        return rig.Head(head).IsEnabled() ? rig.Pdev(head).d3d.cContexts : 0;
    };
    // The values follow the order of the fields in Holdings, which has to be kept when a field is
    // added.
    return {rig.engine.LivePoolBlocks(),
            rig.engine.LivePoolBytes(),
            rig.miniport.Memory().Live(),
            stream ? stream->cOpens : 0,
            builder ? builder->pInstance->dwClients : 0,
            VertexEngineUsers(),
            ContextTable() ? ContextTable()->dwUsed : 0,
            {contextsOf(0), contextsOf(1)}};
}

// Fails each step of making a context on the rig's target in turn; each failure must leave the holdings as
// they were, and a success must add one context.
void FailEachStepOfAContext(D3DRig& rig) {
    const Holdings before = HoldingsOf(rig);
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        // Without the default states nothing more is sent once the context is made, so the failure
        // falls within its creation.
        std::optional<sim::D3DDevice> device{std::in_place, rig.Direct3D(), rig.Target(), rig.Depth(),
                                             sim::DeviceOptions{.sendDefaults = false}};
        // Read before the failure is disarmed. Disarming in turn comes before the teardown, which
        // must not fail by accident.
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        // Creation may succeed although a step failed, where the driver can do without it. It may
        // not fail without a cause.
        EXPECT_TRUE(*device || fired);
        if (*device) {
            EXPECT_EQ(HoldingsOf(rig).contexts, before.contexts + 1);
            EXPECT_EQ(HoldingsOf(rig).clients, before.clients + 1);
        } else {
            // A failure in the first step is reported as running out of contexts, and one in a
            // later step as an invalid argument.
            EXPECT_EQ(device->Result(), step == 1 ? D3DHAL_OUTOFCONTEXTS : E_INVALIDARG);
            EXPECT_EQ(device->Handle(), 0u);
            // Checked before the reset, so that the failed creation itself has to have cleaned up
            // and not the destruction of the device.
            EXPECT_EQ(HoldingsOf(rig), before);
        }
        device.reset();
        EXPECT_EQ(HoldingsOf(rig), before);
        // True while the step still exists; the first step that is not reached lets the loop end.
        return fired;
    });
}

TEST(D3DContext, LeavesNothingBehindWhicheverStepFails) {
    D3DRig rig;
    // With no context left, each attempt has to make what contexts share as well, and those steps
    // are made to fail too.
    rig.DestroyDevice();
    ASSERT_EQ(HoldingsOf(rig).contexts, 0u);
    FailEachStepOfAContext(rig);
    EXPECT_EQ(rig.Shared().pDirect3DStream, nullptr);
    // Handle 1 is free, so no failed attempt has kept a place in the table.
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), rig.Target()).Handle(), 1u);
}

// The other head's context keeps the stream and a client slot of the builder.
TEST(D3DContext, LeavesTheOtherHeadsContextAsItWasWhicheverStepFails) {
    D3DRig rig;
    rig.DestroyDevice();
    OtherHead other{rig};
    ASSERT_TRUE(other.device);
    // The other context alone holds the stream, so a failed attempt that closed it once too often
    // would take it away from that context.
    ASSERT_EQ(HoldingsOf(rig).streamOpens, 1u);

    FailEachStepOfAContext(rig);
    // Drawing shows that the shared parts still work, which equal counts alone would not prove.
    EXPECT_EQ(other.device.Send(Commands{}.BeginScene().Draw(D3DPT_TRIANGLESTRIP, 2), kQuad), sim::kDrawn);
    EXPECT_EQ(FindContext(other.device.Handle())->pCmdStream, rig.Shared().pDirect3DStream);
}

// A mirrored second view learns that Direct3D has drawn, and finds it drawing no more once the call returns.
TEST(D3DContext, MarksTheMirroredViewWhetherOrNotItIsMade) {
    D3DRig rig;
    MirrorRecord mirror{};
    mirror.ppdev = &rig.Pdev();
    rig.Pdev().pMirrorState = &mirror;
    // The driver has not been told of this surface for Direct3D, so a context on it fails. That
    // gives the case of a context that is not made.
    const auto unannounced = rig.DirectDraw().Create({.size = {8, 8}});
    for (sim::DdSurface* target : {&rig.Target(), &*unannounced}) {
        // Reset for each target, so that the second pass cannot succeed on the mark left by the
        // first.
        mirror.bDrawn = FALSE;
        const sim::D3DDevice device{rig.Direct3D(), *target};
        EXPECT_EQ(bool(device), target == &rig.Target());
        EXPECT_EQ((std::array{mirror.bDrawing, mirror.bDrawn}), (std::array<BOOL, 2>{FALSE, TRUE}));
    }
    // The record is a local declared after the rig and dies before it. The driver has to let go of
    // it first, or the rig's teardown could follow a dangling pointer.
    rig.Pdev().pMirrorState = nullptr;
}

// More often than the pipeline builder has client slots.
TEST(D3DContext, ThatFailsLateGivesBackWhatItTook) {
    D3DRig rig;
    const auto unannounced = rig.DirectDraw().Create({.size = {8, 8}});
    const int poolBlocks = rig.engine.LivePoolBlocks();
    // The builder has fifteen client slots, and the rig's own context holds one. If each failure
    // kept a slot, they would run out within these 16 attempts.
    for (int attempt = 0; attempt < 16; ++attempt) {
        EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), *unannounced).Result(), E_INVALIDARG);
    }
    EXPECT_EQ(rig.engine.LivePoolBlocks(), poolBlocks);
    // The one open that is left belongs to the rig's own context.
    EXPECT_EQ(rig.Shared().pDirect3DStream->cOpens, 1u);
    // A good target still works afterwards, so a client slot is free.
    EXPECT_TRUE(sim::D3DDevice(rig.Direct3D(), rig.Target()));
}

TEST(D3DContext, FallsBackToTheRegisterWindowWithoutBusMemory) {
    D3DRig rig;
    // The stream already has its memory while a context lives. Only after the last one has gone
    // does the next context allocate again and meet the limits below.
    rig.DestroyDevice();
    for (sim::MemoryKind kind : {sim::MemoryKind::Agp, sim::MemoryKind::Pci})
        rig.miniport.Memory().Limit(kind).blocks = 0;
    rig.RenewDevice();
    // Without either kind of bus memory the stream is still made, in register mode and with chunks
    // of 0x8000 bytes in place of 0x20000.
    EXPECT_EQ(rig.Shared().pDirect3DStream->mode, ChannelMode::RegisterFile);
    EXPECT_EQ(rig.Shared().pDirect3DStream->cjChunk, 0x8000u);
}

TEST(D3DContext, OfEitherHeadKeepsTheStreamAlive) {
    D3DRig rig;
    OtherHead other{rig};
    sim::D3DDevice& device = other.device;
    ASSERT_TRUE(device);
    EXPECT_EQ(FindContext(device.Handle())->pCmdStream, rig.Context().pCmdStream);
    // The stream is shared between the heads, but each DirectDraw object has its own surface
    // table.
    EXPECT_NE(FindContext(device.Handle())->pSurfaceTable, rig.Context().pSurfaceTable);

    // The context of head 0 goes first here, although its head was enabled first; the one left has
    // to keep the stream.
    rig.DestroyDevice();
    EXPECT_EQ(rig.Pdev(0).d3d.cContexts, 0u);
    EXPECT_EQ(rig.Pdev(1).d3d.cContexts, 1u);
    EXPECT_EQ(device.Send(kDrawQuad, kQuad), sim::kDrawn);
}

TEST(D3DContext, OutlivesAModeChangeWithoutItsSurfaces) {
    D3DRig rig;
    ASSERT_TRUE(rig.Head(0).ChangeMode({400, 300, 16}));
    // The context stays attached to its device and stays counted, and only its surface table goes.
    EXPECT_EQ(rig.Context().pPDev, &rig.Pdev());
    EXPECT_EQ(rig.Pdev().d3d.cContexts, 1u);
    EXPECT_EQ(rig.Context().pSurfaceTable, nullptr);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    // Commands that would need a surface, namely a texture, a clear and a draw, have to be taken
    // without a fault and reach the chip as no primitive. The last header announces 0 commands.
    rig.Send(
        Commands{kDrawQuad}.Texture(0, rig.Target()).Clear({}, {rig.Bounds()}).Header(D3DDP2OP_SETTEXLOD, 0),
        kQuad);
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(trace.primitives.empty());

    // Surfaces made after the change work with a new context, so the old one has not spoiled
    // anything shared.
    const auto target = rig.Direct3D().CreateTarget({8, 8});
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), *target).Send(kDrawQuad, kQuad), sim::kDrawn);
}

TEST(D3DContext, ForgetsSurfacesThatAreDestroyed) {
    D3DRig rig;
    // A reference, so each check below sees the binding as it is after the scope before it has
    // ended.
    const RenderTarget& bound = rig.Context().target;
    {
        const auto target = rig.Direct3D().CreateTarget({8, 8});
        {
            // The inner scope ends the z buffer while the target lives on, and the outer one then
            // ends the target. The driver is sent no command in between to unbind them.
            const auto depth = rig.Direct3D().CreateDepth({8, 8});
            rig.Send(Commands{}.RenderTarget(*target, *depth));
            EXPECT_NE(bound.pZRecord, nullptr);
        }
        EXPECT_EQ(bound.pZRecord, nullptr);
        // A context can draw without a z buffer, so losing it does not count as a missing surface.
        // Losing the target does.
        EXPECT_FALSE(rig.Context().bSurfaceMissing);
    }
    EXPECT_EQ(bound.pRTRecord, nullptr);
    EXPECT_TRUE(rig.Context().bSurfaceMissing);

    // It would fail for want of a position, if it were not skipped.
    rig.Send(kDrawQuad, {D3DFVF_DIFFUSE, kQuad.corners});
}

// Each context takes one of the pipeline builder's fifteen client slots.
TEST(D3DContext, AreNoMoreThanThePipelineBuilderHasClientSlots) {
    D3DRig rig;
    std::list<sim::D3DDevice> devices;
    while (devices.size() < 14) ASSERT_TRUE(devices.emplace_back(rig.Direct3D(), rig.Target()));
    const Holdings full = HoldingsOf(rig);
    // 14 devices and the rig's own context.
    EXPECT_EQ(full.clients, 15u);
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), rig.Target()).Result(), E_INVALIDARG);
    // The attempt that finds no slot must give back the parts that it had taken before.
    EXPECT_EQ(HoldingsOf(rig), full);

    // Freeing any one context makes room for exactly one more.
    devices.pop_front();
    EXPECT_TRUE(sim::D3DDevice(rig.Direct3D(), rig.Target()));
}

// The software pipeline's vertices, its marks and its lights; nothing more to draw.
TEST(D3DContext, TakesItsRecordTheLightsAndThePipelineAreasOnly) {
    D3DRig rig;
    const Holdings before = HoldingsOf(rig);
    // The rig's own context already holds the shared parts, so the difference shows what one more
    // context costs by itself.
    sim::D3DDevice second{rig.Direct3D(), rig.Target(), rig.Depth()};
    ASSERT_TRUE(second);

    // Extra bytes of each 16-byte aligned block; two of the pipeline's areas are such blocks.
    constexpr std::uint64_t kAlignedBlockSlack = 24;
    // 8 MB, 64 KB and 6656 bytes, plus 2 * 24 of slack, make 8,460,848 bytes. A change to the size
    // of an area has to be made here as well.
    constexpr std::uint64_t kPipelineBytes = (8u << 20) + (64u << 10) + 6656 + 2 * kAlignedBlockSlack;
    const std::uint64_t chipLights = 256 * sizeof(D3DLightRecord);
    const std::uint64_t paletteTable = sizeof(HandleSlots) + 16 * sizeof(void*);
    const Holdings with = HoldingsOf(rig);
    EXPECT_EQ(with.poolBytes - before.poolBytes,
              sizeof(D3DContext) + kPipelineBytes + chipLights + paletteTable);
    EXPECT_EQ(with.poolBlocks - before.poolBlocks, 7);
    // No AGP, PCI or other miniport memory is taken for a second context.
    EXPECT_EQ(with.miniportBlocks, before.miniportBlocks);

    // A scene and two draws come after the measurement, to show that nothing is allocated late, at
    // the first use.
    EXPECT_EQ(second.Send(Commands{kDrawQuad}.BeginScene(), kQuad), sim::kDrawn);
    EXPECT_EQ(second.Send(kDrawQuad, kQuad), sim::kDrawn);
    EXPECT_EQ(HoldingsOf(rig), with);
}

// The surface enable found no memory for the builder. A context makes it only where it may take AGP memory.
TEST(D3DContext, MakesThePipelineBuilderOnlyOnAnAgpBoard) {
    const struct {
        ChannelMode channel;
        // Without a value the registry entry is not written, and the builder uses its default
        // size.
        std::optional<ULONG> agpOption;  // of the builder
        ULONG pages;                     // 0 for no builder, and no context
    } cases[] = {
        {ChannelMode::AgpBusMaster, std::nullopt, 384},
        {ChannelMode::AgpBusMaster, 0, 128},
        {ChannelMode::PciBusMaster, std::nullopt, 0},
    };
    for (const auto& [channel, agpOption, pages] : cases) {
        SCOPED_TRACE(testing::Message{} << "pages " << pages);
        Rig rig{{.channel = channel}};
        // While the registry refuses writes, enabling the head leaves no builder behind, which the
        // assertion below confirms. Writing is allowed again before the context is made, so that
        // the context can make the builder itself.
        rig.miniport.Registry().readOnly = true;
        rig.Enable(0);
        rig.miniport.Registry().readOnly = false;
        ASSERT_EQ(SP_OpenGlobal(), nullptr);
        if (agpOption)
            rig.miniport.Registry().blocks[{RegScope::Driver, u"SoftPipe", u"AGP"}] = {BYTE(*agpOption), 0, 0,
                                                                                       0};

        sim::DirectDraw directDraw{rig.Head(0)};
        sim::Direct3D direct3d{directDraw};
        const auto target = direct3d.CreateTarget({8, 8});
        // Taken after the target is made, so that only what the context adds is counted.
        const sim::LiveBlocks without = rig.miniport.Memory().Live();
        std::optional<sim::D3DDevice> device{std::in_place, direct3d, *target};
        EXPECT_EQ(device->Result(), pages ? DD_OK : E_INVALIDARG);
        const SoftPipeClient* const builder = SP_OpenGlobal();
        ASSERT_EQ(builder != nullptr, pages != 0);
        if (!builder) {
            // The context that failed for want of a builder has closed the stream again.
            EXPECT_EQ(HoldingsOf(rig).streamOpens, 0u);
            continue;
        }
        // 384 pages are 1,572,864 bytes and 128 pages are 524,288.
        EXPECT_EQ(builder->pInstance->heap.memory.cjSize, pages * 4096);

        // The program memory stays with the builder for the next context.
        device.reset();
        // One AGP block more than before: the builder keeps its memory when its last client goes,
        // while the stream's is given back.
        EXPECT_EQ(rig.miniport.Memory().Live().agp, without.agp + 1);
        EXPECT_EQ(SP_OpenGlobal(), builder);
        EXPECT_TRUE(sim::D3DDevice(direct3d, *target));
    }
}

// The program is kept too, for a chip that loses it at a mode change.
TEST(D3DContext, OnlyTheBuildersFirstClientStartsTheVertexEngine) {
    D3DRig rig;
    rig.DestroyDevice();
    ULONG& flCaps = rig.Shared().info.flCaps;
    // With the flag cleared, the driver takes the program for lost and has to load it again.
    flCaps &= ~info_caps::kStartupProgramLoaded;
    const ULONG programBus = SP_OpenGlobal()->pInstance->heap.memory.ulBusAddress;
    // The load is recognized by its first words, which include the bus address of the builder's
    // memory.
    const std::vector<std::uint32_t> programStart{0x0002008F, 0, programBus, 0x0009008F, 32};
    // Picks the startup registers out of the direct writes. Their order is kept, because the check
    // below compares the sequence as well.
    const auto presets = [](const sim::ChipTrace& trace) {
        std::vector<sim::RegisterWrite> writes;
        std::ranges::copy_if(trace.direct, std::back_inserter(writes), [](const sim::RegisterWrite& write) {
            return write.reg >= Reg::VertexStartupPreset0 && write.reg <= Reg::ProgramMemorySetup;
        });
        return writes;
    };
    // Looks for the words as one unbroken run within all that the chip has fetched.
    const auto sendsProgram = [&](const sim::ChipTrace& trace) {
        const auto& fetched = trace.fetched;
        return std::search(fetched.begin(), fetched.end(), programStart.begin(), programStart.end()) !=
               fetched.end();
    };

    const sim::ChipTrace& first = rig.chip.StartTrace();
    // Kept alive to the end of the test, so that the context made later is a second client and not
    // a first one again.
    const sim::D3DDevice device{rig.Direct3D(), rig.Target()};
    // The chip has to fetch the stream before the trace can show the program.
    rig.chip.RunUntilIdle();
    EXPECT_EQ(presets(first), (std::vector<sim::RegisterWrite>{{Reg::VertexStartupPreset0, 1},
                                                               {Reg::VertexStartupPreset1, 0},
                                                               {Reg::ProgramMemorySetup, kProgramMemoryOn}}));
    EXPECT_TRUE(sendsProgram(first));
    EXPECT_TRUE(flCaps & info_caps::kStartupProgramLoaded);

    const sim::ChipTrace& second = rig.chip.StartTrace();
    EXPECT_TRUE(sim::D3DDevice(rig.Direct3D(), rig.Target()));
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(presets(second).empty());
    EXPECT_FALSE(sendsProgram(second));
}

// Without a count of the instances to lower, the builder refuses the detach; the context goes all the same.
TEST(D3DContext, GoesWhollyWhenTheBuilderRefusesToLetItGo) {
    D3DRig rig;
    rig.DestroyDevice();
    const Holdings before = HoldingsOf(rig);
    std::optional<sim::D3DDevice> device{std::in_place, rig.Direct3D(), rig.Target(), rig.Depth()};
    // Index 300 lies above the 256 chip lights that a context starts with, so there is more to
    // give back than for an untouched context.
    EXPECT_EQ(device->Send(Commands{}.CreateLight(300).EnableLight(300)), sim::kDrawn);

    auto& values = rig.miniport.Registry().blocks;
    const sim::RegistryBlockName instanceCount{RegScope::Driver, u"SoftPipe", u"Cntr"};
    // The value has to exist beforehand, or removing it would not bring about the refusal.
    ASSERT_EQ(values.erase(instanceCount), 1u);
    device.reset();
    // A successful detach would have written the count again. Its absence shows that the refusal
    // did take place.
    EXPECT_FALSE(values.contains(instanceCount)) << "the detach was not refused";
    EXPECT_EQ(HoldingsOf(rig), before);
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), rig.Target()).Handle(), 1u);
}

// Once the z buffer is destroyed or unbound, the chip may write the target alone.
TEST(D3DContext, WritesNoDepthsWithoutItsZBuffer) {
    D3DRig rig;
    // Depth writes are turned on with a test that passes for every pixel, so nothing but the
    // missing z buffer can stop the chip from writing depths. The states stay set for all three
    // draws.
    const Commands depthTested = Commands{}
                                     .State(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE)
                                     .State(D3DRENDERSTATE_ZWRITEENABLE, TRUE)
                                     .State(D3DRENDERSTATE_ZFUNC, D3DCMP_ALWAYS);
    const auto drawQuad = [&](D3DCOLOR color) {
        rig.Send(Commands{}.Draw(D3DPT_TRIANGLESTRIP, 2), ScreenQuad{rig.Bounds(), color});
        EXPECT_EQ(rig.Pixels().Get(16, 16), color);
    };
    {
        // Ends with its scope while it is still bound, which is the first way to lose a z buffer.
        const auto depth = rig.Direct3D().CreateDepth(rig.Target().Size());
        rig.Send(Commands{depthTested}.RenderTarget(rig.Target(), *depth));
        drawQuad(0xFFFF0000);
    }
    EXPECT_EQ(rig.Context().target.pZRecord, nullptr);

    // The first draw may still be writing depths rightly, so it has to finish before the limits
    // are set.
    rig.chip.RunUntilIdle();
    const sim::DdSurface& target = rig.Target();
    // Only the target's bytes are allowed from here on, so a depth write to the old address would
    // be caught.
    rig.chip.ConfineDrawing({{static_cast<std::uint32_t>(target.Memory() - rig.Pdev().pFrameBuffer),
                              static_cast<std::uint32_t>(target.Pitch() * target.Size().cy)}});
    drawQuad(0xFF00FF00);
    // The second way to lose it: the rig's own z buffer is bound and then unbound by naming the
    // target alone.
    rig.Send(Commands{}.RenderTarget(rig.Target(), *rig.Depth()).RenderTarget(rig.Target()));
    drawQuad(0xFF0000FF);
}

// A z buffer that the chip cannot reach is refused, when the context is made and later.
TEST(D3DContext, RefusesAZBufferThatTheChipCannotReach) {
    D3DRig rig;
    // Has the right size and format; only its place in system memory makes it unfit.
    const sim::SurfaceChain depth{rig.DirectDraw(),
                                  {.caps = DDSCAPS_ZBUFFER | DDSCAPS_SYSTEMMEMORY,
                                   .size = rig.Target().Size(),
                                   .format = sim::format::kZ16}};
    ASSERT_TRUE(depth);
    // The driver does have a record of the surface, so the refusals below are not due to an
    // unknown handle.
    ASSERT_NE(rig.Context().FindSurface(depth->Handle()), nullptr);
    EXPECT_EQ(sim::D3DDevice(rig.Direct3D(), rig.Target(), &*depth).Result(), E_INVALIDARG);
    EXPECT_EQ(rig.Device().Send(Commands{}.RenderTarget(rig.Target(), *depth)).code, E_INVALIDARG);
    // The refused command leaves the earlier z buffer bound.
    EXPECT_EQ(rig.Context().target.pZRecord, rig.Context().FindSurface(rig.Depth()->Handle()));
}

// A client's DirectDraw object may go before its context. The context draws nothing from then on.
TEST(D3DContext, ForgetsTheSurfacesOfADirectDrawObjectThatGoes) {
    D3DRig rig;
    const auto texture = rig.Direct3D().CreateTexture({8, 8});
    rig.Send(Commands{}.Texture(0, *texture));
    // Makes sure that there is a binding to lose.
    ASSERT_NE(rig.Context().stages.apStageTexRecord[0], nullptr);

    rig.DirectDraw().DestroyLocal();
    const D3DContext& ctx = rig.Context();
    EXPECT_EQ(ctx.pSurfaceTable, nullptr);
    EXPECT_EQ((std::array<const void*, 3>{ctx.target.pRTRecord, ctx.target.pZRecord,
                                          ctx.stages.apStageTexRecord[0]}),
              (std::array<const void*, 3>{}));
    // The handles are cleared as well as the records. A handle left behind would be bound again if
    // a surface were announced under it, as it is for surfaces named early.
    EXPECT_EQ((std::array{ctx.target.dwRTHandle, ctx.target.dwZHandle, ctx.stages.adwStageTexHandle[0]}),
              (std::array<DWORD, 3>{}));
    EXPECT_TRUE(ctx.bSurfaceMissing);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    // Neither the texture command nor the draws may fail or reach the chip, although the handle
    // was valid before.
    rig.Send(Commands{kDrawQuad}.Texture(0, *texture).Draw(D3DPT_TRIANGLESTRIP, 2), kQuad);
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(trace.primitives.empty());
}

// A key given to a bound texture takes effect at the next draw, though the runtime binds nothing again.
TEST(D3DContext, RebindsATextureWhoseColorKeyChanges) {
    D3DRig rig;
    constexpr D3DCOLOR kKey = 0xFF0000FF;
    constexpr D3DCOLOR kCleared = 0xFF00FF00;
    const auto texture = rig.Direct3D().CreateTexture({8, 8});
    // Every texel has the key's color, so with keying in effect the quad vanishes as a whole.
    sim::Paint(*texture, [](int, int) { return sim::Pixel{kKey}; });
    // Clears first, so that the pixel shows either the texture or the cleared color and not what
    // an earlier call drew.
    const auto drawn = [&] {
        rig.Send(Commands{}.Clear({D3DCLEAR_TARGET, kCleared}, {rig.Bounds()}).Draw(D3DPT_TRIANGLESTRIP, 2),
                 kQuad);
        return rig.Pixels().Get(2, 2) | 0xFF000000;  // the target has no alpha
    };
    // Keying is enabled while the texture has no key yet, so the quad still appears.
    rig.Send(Commands{}.Texture(0, *texture).State(D3DRENDERSTATE_COLORKEYENABLE, TRUE));
    EXPECT_EQ(drawn(), kKey);

    ASSERT_EQ(texture->SetColorKey(kKey), sim::kDone);
    // The texture stays bound through the change, and the driver itself has to renew what it
    // derived from the key.
    EXPECT_EQ(rig.Context().stages.apStageTexRecord[0], rig.Context().FindSurface(texture->Handle()));
    EXPECT_EQ(drawn(), kCleared);
}

// A z buffer and a texture that the context names before the runtime announces them are taken when it does.
TEST(D3DContext, TakesSurfacesThatItNamedBeforeTheyWereAnnounced) {
    D3DRig rig;
    // The request leaves out the announcement to Direct3D, so the surfaces exist while the driver
    // has no record of them.
    const auto unannounced = [&](DWORD caps, SIZEL size, const DDPIXELFORMAT& format) {
        return std::make_unique<sim::SurfaceChain>(
            rig.DirectDraw(),
            sim::SurfaceRequest{.caps = caps, .size = size, .format = format, .direct3d = false});
    };
    const auto depth = unannounced(DDSCAPS_ZBUFFER, rig.Target().Size(), sim::format::kZ16);
    const auto texture = unannounced(DDSCAPS_TEXTURE, {8, 8}, sim::format::kArgb8888);
    ASSERT_TRUE(*depth && *texture);
    // Naming them is not an error. The context keeps the handles and leaves the records empty.
    rig.Send(Commands{}.RenderTarget(rig.Target(), **depth).Texture(1, **texture));
    const D3DContext& ctx = rig.Context();
    EXPECT_EQ(ctx.target.pZRecord, nullptr);
    EXPECT_EQ(ctx.stages.apStageTexRecord[1], nullptr);

    for (const auto* chain : {depth.get(), texture.get()}) {
        DD_CREATESURFACEEXDATA announce{0, rig.DirectDraw().Local(), &**chain, DD_OK};
        // The announcement that the runtime would make. No further command is sent to the context,
        // so the binding has to come from this call.
        rig.DirectDraw().Call(rig.DirectDraw().Tables().miscellaneous2.CreateSurfaceEx, announce);
        ASSERT_EQ(announce.ddRVal, DD_OK);
    }
    const D3DSurfaceRecord* const depthRecord = ctx.FindSurface((*depth)->Handle());
    const D3DSurfaceRecord* const textureRecord = ctx.FindSurface((*texture)->Handle());
    ASSERT_TRUE(depthRecord && textureRecord);
    EXPECT_EQ(ctx.target.pZRecord, depthRecord);
    // The words meant for the chip have to follow too, for the record's pointer alone would leave
    // the next draw with the old ones.
    EXPECT_EQ(ctx.hw.adwTargetImage[kTargetDepthOrigin], depthRecord->dwTargetAddr);
    EXPECT_EQ(ctx.stages.apStageTexRecord[1], textureRecord);
    EXPECT_EQ(ctx.stages.adwStageTexHandle[1], (*texture)->Handle());
    EXPECT_EQ(ctx.hw.adwTexImage8A[1], textureRecord->dwTexWidthWord);
    EXPECT_EQ(ctx.stages.apStageTexRecord[0], nullptr) << "a stage that names nothing stays empty";
}

// Each flip moves the chain's memory under its surfaces, so the back buffer's handle names the page that was
// shown. Every frame must land in the page behind the screen.
TEST(D3DContext, DrawsEachFrameBehindTheScreenAcrossFlips) {
    for (ChannelMode channel : {ChannelMode::AgpBusMaster, ChannelMode::PciBusMaster}) {
        SCOPED_TRACE(static_cast<ULONG>(channel));
        RigConfig config{.channel = channel};
        config.machine.miniport.sizes = {{32, 24}};
        Rig rig{config};
        rig.Enable(0, {32, 24, 32});
        sim::DirectDraw directDraw{rig.Head(0)};
        sim::Direct3D direct3d{directDraw};
        // The pages form a flipping chain that Direct3D may draw to, and the device below is made
        // on the back buffer.
        sim::SurfaceChain pages = directDraw.CreatePrimary(2, DDSCAPS_3DDEVICE);
        ASSERT_TRUE(pages);
        sim::D3DDevice device{direct3d, pages.Back()};
        ASSERT_TRUE(device);

        // All the frames use one device, and the target is not set again between them, so the
        // driver has to follow the flips by itself.
        for (D3DCOLOR color : {0xFF102030u, 0xFF405060u, 0xFF708090u}) {
            // The screen before the clear; it must look the same afterwards, until the flip.
            const sim::Picture shown = rig.Monitor();
            ASSERT_EQ(
                device.Send(Commands{}.Clear({.flags = D3DCLEAR_TARGET, .color = color}, {{0, 0, 32, 24}})),
                sim::kDrawn);
            EXPECT_EQ(rig.Monitor(), shown) << "drawn into the page on the screen";
            ASSERT_EQ(pages.Flip(), sim::kDone);
            while (pages->FlipStatus() == sim::kBusy) rig.chip.Pause();
            // The screen shows no alpha, so 0xFF102030 is expected as 0x102030.
            EXPECT_EQ(rig.Monitor().At(5, 7), color & 0xFFFFFFu);
        }
    }
}

}  // namespace
