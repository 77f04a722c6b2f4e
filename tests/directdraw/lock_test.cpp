// Lock and the status calls, the engine's hand-over and the beam.
#include <algorithm>
#include <functional>

#include "core/engine_owner.h"
#include "core/fence.h"
#include "core/pool.h"
#include "d3d/alternate_copy.h"
#include "directdraw/engine_access.h"
#include "directdraw/stretch.h"
#include "tests/support/directdraw_rig.h"

namespace {

using namespace sim;

// The size of the second level of a 64x32 texture, so that a copy into levels[1] needs no scaling
// and one into levels[2], 16x8, does.
constexpr SIZEL kSize{32, 16};

// Here kNotHandled is the good answer: the driver has no objection and leaves the lock to the
// runtime. kBusy is the refusal. The lock is released before the function returns, so a call
// leaves nothing behind but the marks of an unlock.
Answer TryLock(DdSurface& surface) {
    return surface.Lock({.wait = Wait::No}).DriverAnswer();
}

// DirectDraw has the engine, and the chip has nothing left to do.
void Hold(DirectDrawRig& rig) {
    // The engine is taken first because the hand-over may write commands and wait for the chip,
    // which it could not do once the chip is held.
    DdAcquireEngine(rig.Pdev());
    rig.chip.RunUntilIdle();
    rig.chip.SetSchedule(Schedule::Held);
}

// Each kind of drawing that Blt queues, with the surfaces that it reads or writes.
struct QueuedCommand {
    const char* name;
    std::function<Answer()> call;
    // The drawing's target comes first where it is listed, and the tests ask that surface for its
    // blit and flip status. The pointers and the calls refer to the scene, which has to outlive
    // them.
    std::vector<DdSurface*> touched;
};

struct BltScene {
    explicit BltScene(DirectDrawRig& rig)
        : a{rig.Create({.size = kSize})},
          b{rig.Create({.size = kSize})},
          bystander{rig.Create({.size = kSize})},
          levels{rig.Create({.caps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP, .size = {64, 32}, .count = 3})},
          video{rig.Create({.size = kSize, .format = format::FourCC(four_cc::kYuy2, 16)})},
          indices{rig.Create({DDSCAPS_TEXTURE, kSize, format::kPalette8})},
          alpha{rig.Create({DDSCAPS_TEXTURE, kSize, format::kAlpha8})},
          pages{rig.Create({.size = kSize, .format = format::FourCC(four_cc::kZlm4, 16)})} {
        // 256 entries, one for each value that an 8-bit index can have.
        RecordOf(&*indices)->pPrivateBlock = PoolAlloc<ULONG>(256);
    }

    // The pages of a ZLM4 surface are the client's to wait for.
    std::vector<QueuedCommand> Commands() {
        const RECTL half{0, 0, 16, 8};
        return {
            {"fill", [&] { return a->Fill(1); }, {&*a}},
            {"depth fill", [&] { return a->FillDepth(2); }, {&*a}},
            {"copy", [&] { return a->Blt(*b); }, {&*a, &*b}},
            {"keyed copy", [&] { return a->Blt(*b, {.key = 0}); }, {&*a, &*b}},
            {"copy within",
             [&] {
                 return a->Blt(*a, {RECTL{1, 1, 17, 9}, half});
             },
             {&*a}},
            {"stretch", [&] { return a->Blt(*b, {half}); }, {&*a, &*b}},
            {"copy into a level", [&] { return levels[1].Blt(*b); }, {&levels[1], &*b}},
            {"stretch into a level", [&] { return levels[2].Blt(*b); }, {&levels[2], &*b}},
            {"conversion", [&] { return a->Blt(*video); }, {&*a, &*video}},
            {"indices to alpha", [&] { return alpha->Blt(*indices); }, {&*alpha, &*indices}},
            {"copy into pages", [&] { return pages->Blt(*b); }, {&*b}},
        };
    }

    // Once the chip is idle. Stamps of the counter's previous round may look recent after a wrap.
    void ForgetStamps() {
        // Covers each level of the texture too, since levels are stamped one by one. The pages are
        // left out, as no test asks for their state.
        for (const SurfaceChain* chain : {&a, &b, &bystander, &levels, &video, &indices, &alpha}) {
            for (int i = 0; i < chain->Count(); ++i) StampSurface(*RecordOf(&(*chain)[i]), kStampIdle);
        }
    }

    SurfaceChain a, b, bystander, levels, video, indices, alpha, pages;
};

TEST(Lock, IsRefusedForEverySurfaceThatAQueuedCommandTouches) {
    for (const ChannelMode channel : kAllChannelModes) {
        SCOPED_TRACE(static_cast<int>(channel));
        DirectDrawRig rig{{.channel = channel}, SmallMode(16)};
        BltScene scene{rig};
        for (const auto& [name, call, touched] : scene.Commands()) {
            SCOPED_TRACE(name);
            // The engine is handed over anew for each command, as the chip ran freely at the end
            // of the last one.
            Hold(rig);
            rig.counters = {};
            ASSERT_EQ(call(), kDone);
            for (DdSurface* surface : touched) EXPECT_EQ(TryLock(*surface), kBusy);
            // With the register file a surface cannot be told from its neighbors, so even one that
            // the command never touched is refused. The other channels know which surfaces are in
            // use.
            EXPECT_EQ(TryLock(*scene.bystander), channel == ChannelMode::RegisterFile ? kBusy : kNotHandled);
            EXPECT_EQ(touched[0]->BltStatus(), kBusy);
            EXPECT_EQ(touched[0]->FlipStatus(DDGFS_CANFLIP), kBusy);
            // DDGBS_CANBLT asks whether another blit may be queued, which a busy surface does not
            // prevent; the plain status asks whether drawing has finished.
            EXPECT_EQ(touched[0]->BltStatus(DDGBS_CANBLT), kDone);

            rig.chip.SetSchedule(Schedule::Eager);
            for (DdSurface* surface : touched) EXPECT_EQ(TryLock(*surface), kNotHandled);
            EXPECT_EQ(touched[0]->BltStatus(), kDone);
            EXPECT_EQ(rig.counters.allocations, 0);
        }
    }
}

// The chip must be idle, because the counter of fences handed out and the word that tells how far
// the chip has come are set to the same value. Work still under way would then pass for finished,
// or write an old fence over the new one.
void SetFence(Rig& rig, ULONG fence) {
    rig.chip.RunUntilIdle();
    rig.Shared().ulFenceCounter = fence;
    rig.Shared().ulFenceWord = fence;
}

// The wrap comes with the command, or just before it while the chip is held.
TEST(Lock, StaysTrueAcrossAWrapOfTheFence) {
    DirectDrawRig rig{{}, SmallMode(16)};
    BltScene scene{rig};
    DdAcquireEngine(rig.Pdev());
    for (const auto& [name, call, touched] : scene.Commands()) {
        for (const bool wrapsWithCommand : {false, true}) {
            SCOPED_TRACE(testing::Message{} << name << (wrapsWithCommand ? ", wrapping" : ", after a wrap"));
            // The bystander's fill takes one fence and the command another, and 0 is skipped. In
            // steps, -2 goes to -1 and then past the wrap to 1; -1 goes to 1 at once and then to
            // 2.
            SetFence(rig, (wrapsWithCommand ? -2 : -1) * kFenceStep);
            scene.ForgetStamps();
            ASSERT_EQ(scene.bystander->Fill(1), kDone);
            // The chip is held early only if the wrap is already behind. A command that wraps
            // needs a running chip, because earlier work is finished before the count starts
            // again.
            if (!wrapsWithCommand) rig.chip.SetSchedule(Schedule::Held);
            ASSERT_EQ(call(), kDone);
            rig.chip.SetSchedule(Schedule::Held);

            EXPECT_EQ(rig.Shared().ulFenceCounter, (wrapsWithCommand ? 1 : 2) * kFenceStep);
            for (DdSurface* surface : touched) EXPECT_EQ(TryLock(*surface), kBusy);
            if (wrapsWithCommand) {
                // The stamp of the bystander is from the end of the old count and far above the
                // new values. It has to read as finished, not as still to come.
                EXPECT_EQ(TryLock(*scene.bystander), kNotHandled);
                EXPECT_EQ(scene.bystander->Memory()[0], 1);
            }
            // Lets the chip move again, which the next SetFence relies on to reach idle.
            rig.chip.SetSchedule(Schedule::Lazy);
        }
    }
}

// The table's load carries a fence of the old count, ahead of the drawing.
TEST(Lock, IsNotFooledByATableLoadAtTheWrap) {
    DirectDrawRig rig{{}, SmallMode(16)};
    const SurfaceChain indices = rig.Create({DDSCAPS_TEXTURE, kSize, format::kPalette8});
    const SurfaceChain target = rig.Create({.size = kSize});
    indices->Fill(7);
    target->Fill(0);
    // Blue at full strength, which is 0x001F in 16 bpp. Index 7 is what the source is filled with.
    rig.Pdev().palette.aColors[7] = {0, 0, 0xFF, 0};
    RecordOf(&*indices)->dwSurfaceFormat = TextureFormat::TableIndex;
    // The next fence is the one that wraps.
    SetFence(rig, -kFenceStep);

    ASSERT_TRUE(StretchSurfaceRect(*RecordOf(&*indices), indices->Bounds(), *RecordOf(&*target),
                                   target->Bounds(), {blit::kFence | blit::kLoadPalette}));
    // The read must wait for the drawing itself. Satisfied with the load's fence, it could still
    // find the 0 of the fill in this last pixel.
    EXPECT_EQ(target->Read().Get(31, 15), 0x001Fu);
}

TEST(Presentation, ThreeFramesMayBeInFlight) {
    DirectDrawRig rig;
    const SurfaceChain frame = rig.Create({.size = kSize}), window = rig.Create({.size = kSize});
    // Without waiting, a refusal comes back as an answer; the chip is held, so there would be no
    // end to a wait.
    const auto present = [&](DWORD flags) { return window->Blt(*frame, {.flags = flags, .wait = Wait::No}); };
    Hold(rig);
    // A frame consists of two blits here, and it is the frames that are counted: six blits pass,
    // and the fourth frame is refused at either of its flags.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(present(DDBLT_PRESENTATION), kDone);
        EXPECT_EQ(present(DDBLT_LAST_PRESENTATION), kDone);
    }
    rig.counters = {};
    EXPECT_EQ(present(DDBLT_PRESENTATION), kBusy);
    EXPECT_EQ(present(DDBLT_LAST_PRESENTATION), kBusy);
    EXPECT_EQ(rig.counters.dwords, 0) << "a refused presentation draws nothing";
    // The limit is for presentations; an ordinary blit between the same surfaces still goes
    // through.
    EXPECT_EQ(present(0), kDone);

    rig.chip.SetSchedule(Schedule::Eager);
    // Once the chip has worked off the queue there is room for a frame again.
    EXPECT_EQ(present(DDBLT_LAST_PRESENTATION), kDone);
}

TEST(HandOver, WaitsAndFencesAsThePreviousOwnerNeeds) {
    using enum EngineOwner;
    const struct {
        EngineOwner previous;
        int dwords;
        bool waits;
    } kCases[] = {
        {DirectDrawStream, 0, false}, {Gdi, 15, true},      {DirectDrawRegisters, 15, true}, {None, 20, true},
        {OpenGL, 20, false},          {Direct3D, 15, false}};

    DirectDrawRig rig{{.channel = ChannelMode::RegisterFile}};
    const SurfaceChain surface = rig.Create({.size = kSize});
    for (const auto& [previous, dwords, waits] : kCases) {
        SCOPED_TRACE(static_cast<int>(previous));
        rig.chip.RunUntilIdle();
        // A probe for waiting: the fill is queued, then the processor writes 0 over the same
        // place. If the hand-over waits for the chip, the fill lands on top and the byte is no
        // longer 0. One is added so that the color is not 0 where no dwords are expected.
        surface->Fill(static_cast<Pixel>(dwords + 1));
        surface->Memory()[0] = 0;
        rig.Shared().engineOwner = previous;
        // Cleared so that the check at the end sees the hand-over set it.
        rig.Pdev().flState &= ~state::kEngineNot2D;

        // Started last, so that the dwords of the fill are not counted along with those of the
        // hand-over.
        const ChipTrace& trace = rig.chip.StartTrace();
        DdAcquireEngine(rig.Pdev());
        EXPECT_EQ(std::ranges::count(trace.direct, Reg::StreamPort, &RegisterWrite::reg), dwords);
        EXPECT_EQ(surface->Memory()[0] != 0, waits);
        EXPECT_EQ(rig.Shared().engineOwner, DirectDrawStream);
        EXPECT_TRUE(rig.Pdev().flState & state::kEngineNot2D);
    }
}

TEST(Unlock, AndBltMarkTheCopiesOfATextureStale) {
    DirectDrawRig rig;
    const SurfaceChain texture = rig.Create({DDSCAPS_TEXTURE, kSize, format::kPalette8});
    DdSurfaceRecord& record = *RecordOf(&*texture);
    AlternateCopyRecord& copy = *(record.pAlternateCopy = PoolAlloc<AlternateCopyRecord>());
    for (const bool locks : {true, false}) {
        record.pPaletteCopy->bDirty = false;
        // Each field is put into the state opposite to the one expected, in both rounds, so that
        // the fill has to do the marking again after the lock did it.
        copy = {};
        copy.bBinaryAlpha = true;
        locks ? TryLock(*texture) : texture->Fill(0);
        EXPECT_TRUE(record.pPaletteCopy->bDirty && copy.dwState == copy_state::kToDraw && copy.bStale &&
                    !copy.bBinaryAlpha);
    }
}

TEST(Pointer, IsTakenOffThePrimaryOnlyWhereItIsInTheWay) {
    // Static because the hooks below are plain function pointers, and a lambda that captures
    // cannot become one.
    static int exclusions;
    DirectDrawRig rig;
    const SurfaceChain primary = rig.directDraw.CreatePrimary(), other = rig.Create({.size = kSize});
    PointerState& pointer = rig.Pdev().pointer;
    const PointerState saved = pointer;
    pointer.rclDrawn = {10, 10, 20, 20};
    pointer.ops.ExcludeCursor = [](PDEV& pdev) { pdev.pointer.bHidden = true, ++exclusions; };
    pointer.ops.RestoreCursor = [](PDEV& pdev) { pdev.pointer.bHidden = false; };
    rig.Pdev().flState |= state::kEnginePointer;
    // The pointer must be taken off exactly once per call, not once per step of it, and be back
    // when the call returns.
    const auto excludes = [&](auto call) {
        exclusions = 0;
        call();
        EXPECT_FALSE(pointer.bHidden);
        return exclusions == 1;
    };

    // The right and bottom edges are exclusive. A fill up to 11 still covers pixel (10, 10), while
    // one that starts at 20 just misses the pointer.
    EXPECT_TRUE(excludes([&] { primary->Fill(0, {RECTL{0, 0, 11, 11}}); }));
    EXPECT_FALSE(excludes([&] { primary->Fill(0, {RECTL{20, 0, 40, 40}}); }));
    // Reading from under the pointer counts as well, or its image would be copied along.
    EXPECT_TRUE(excludes([&] { other->Blt(*primary, {.from = other->Bounds()}); }));
    EXPECT_FALSE(excludes([&] { other->Fill(0); }));
    rig.chip.RunUntilIdle();
    EXPECT_TRUE(excludes([&] {
        // The lock lives until the end of the full expression, so the pointer is examined while
        // the primary is locked, and is expected back after it.
        EXPECT_TRUE(primary->Lock() && pointer.bHidden && rig.Shared().engineOwner != EngineOwner::Gdi);
    }));
    rig.directDraw.SetExclusive(true);
    // The same fill would meet the pointer, but in exclusive mode it is left alone.
    EXPECT_FALSE(excludes([&] { primary->Fill(0); }));

    rig.Pdev().flState &= ~state::kEnginePointer;
    // Puts the original hooks and state back before the rig is taken down.
    pointer = saved;
}

TEST(Beam, IsWaitedForAndReportedOnEachHeadsOwnCrtc) {
    for (const int head : {0, 1}) {
        DirectDrawRig rig{{}, SmallMode(), head};
        const Crtc& crtc = rig.chip.Controller(head);
        DWORD line = 0;
        // The first wait only brings the beam to a blank. The second starts inside that blank and
        // must still last a whole frame, so BLOCKBEGIN waits for the next start and is not content
        // with a blank in progress.
        for (int twice = 0; twice < 2; ++twice) {
            const std::uint64_t before = rig.clock.Now();
            EXPECT_EQ(rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), kDone);
            EXPECT_NEAR(crtc.Line(), 241, 1);
            if (twice) {
                EXPECT_NEAR(rig.clock.Now() - before, rig.Pdev(head).directDraw.period.qwFramePeriod, 400);
            }
        }
        EXPECT_TRUE(rig.directDraw.IsInVerticalBlank());
        EXPECT_EQ(rig.directDraw.GetScanLine(line), Refused(DDERR_VERTICALBLANKINPROGRESS));

        EXPECT_EQ(rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKEND), kDone);
        EXPECT_FALSE(rig.directDraw.IsInVerticalBlank());
        EXPECT_EQ(rig.directDraw.GetScanLine(line), kDone);
        EXPECT_EQ(line, static_cast<DWORD>(crtc.Line()));
        // The wait returns soon after the first line has begun, not somewhere within the frame.
        EXPECT_LT(line, 4u);
        EXPECT_EQ(rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKBEGINEVENT), kNotHandled);

        rig.chip.Poke(crtc::kSyncControl, crtc::kVerticalSyncOff);
        EXPECT_EQ(rig.directDraw.WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN), kDone);
        EXPECT_LT(crtc.Line(), 6);
        rig.chip.Poke(crtc::kSyncControl, 0);
    }
}

TEST(MapMemory, ReportsTheMiniportsRefusal) {
    DirectDrawRig rig;
    rig.miniport.Refuse<ioctl::ShareVideoMemory>();
    DD_MAPMEMORYDATA data{};
    data.bMap = TRUE;
    // The refusal must reach the caller as E_FAIL, with no address given for the process.
    EXPECT_EQ(rig.directDraw.Call(rig.directDraw.Tables().device.MapMemory, data), Refused(E_FAIL));
    EXPECT_EQ(data.fpProcess, 0u);
}

}  // namespace
