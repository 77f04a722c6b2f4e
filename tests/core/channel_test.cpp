/*
 * Checks the DMA channel against a simulated board: how it is made and opened, what packets and
 * kicks cost, when buffers change and what reaches the chip. The tests compare dwords in the
 * buffer, counters and the chip's trace. The schedule decides how far the chip lags: Held stops it
 * so that pending work can be looked at, Lazy leaves it behind until something waits. The throttle
 * tests move the clock by hand.
 */
#include "core/channel.h"

#include <algorithm>
#include <utility>

#include "core/crtc.h"
#include "core/engine_owner.h"
#include "core/status_records.h"
#include "tests/core/channel_rig.h"

namespace {

using sim::Schedule;

constexpr ChannelShape kPci{.mode = ChannelMode::PciBusMaster};
constexpr ChannelShape kRegisterFile{.mode = ChannelMode::RegisterFile, .buffers = 1};

// Writes the trap but does not kick, so the caller decides when the chip may see it.
StatusRecord& SubmitPost(ChannelRig& rig, ULONG value) {
    StatusRecord& record = NextStatusRecordRing(rig.shared);
    record.SetRequest(StatusRequest::PostValue);
    record.aulValues[0] = value;
    rig.out.SubmitStatusRecord(record);
    return record;
}

// Takes the board's channel away, so that a test can make its own.
void RemoveChannel(ChannelRig& rig) {
    // rig.channel and rig.out still refer to the destroyed channel and must not be used after
    // this.
    DestroyDmaChannel(rig.channel, rig.pdev.hDriver);
    rig.shared.pChannel = nullptr;
}

TEST(Channel, TakesItsFlagsFromModeAndChipset) {
    constexpr ULONG kAll = 0xC30;
    const struct {
        ChannelMode mode;
        ULONG chipset;
        bool multiProcessor;
        FLONG flags;
        // 0xFFFFFFE0 aligns to 32 bytes, 0xFFFFFFC0 to 64. Chipset 0x800 gives the wider mask on a
        // PCI channel, while 0x810 on an AGP channel stays at 32.
        ULONG mask;
    } cases[] = {
        {ChannelMode::RegisterFile, kAll, false, 0x008, 0xFFFFFFE0},
        {ChannelMode::PciBusMaster, 0x430, true, 0x006, 0xFFFFFFE0},
        {ChannelMode::PciBusMaster, 0x800, false, 0x402, 0xFFFFFFC0},
        {ChannelMode::AgpBusMaster, 0x810, false, 0x001, 0xFFFFFFE0},
        {ChannelMode::AgpBusMaster, 0x420, false, 0x282, 0xFFFFFFE0},
        {ChannelMode::AgpBusMaster, kAll, true, 0x687, 0xFFFFFFC0},
    };
    ChannelRig rig;
    for (const auto& [mode, chipset, multiProcessor, flags, mask] : cases) {
        DmaChannel* channel = CreateDmaChannel(rig.shared, mode, multiProcessor, chipset, rig.pdev.hDriver);
        EXPECT_EQ(channel->flFlags, flags);
        EXPECT_EQ(channel->ulAlignmentMask, mask);
        DestroyDmaChannel(*channel, rig.pdev.hDriver);
    }
}

TEST(Channel, OpensWithEightBuffersInBusOrderAndATrialFill) {
    ChannelRig rig;
    RemoveChannel(rig);
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    const HANDLE handle = rig.pdev.hDriver;
    DmaChannel& channel = *CreateDmaChannel(rig.shared, ChannelMode::AgpBusMaster, false, 0, handle);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    ASSERT_TRUE(channel.ops.Open(channel, handle));
    EXPECT_EQ(trace.fetched, (Dwords{0x62210900, 0x000C7804, 0x01010101, 0x00040000, 1}));
    // The trial is five dwords, so the end lies 20 bytes past the head; the 3 sits in the
    // address's low bits.
    EXPECT_EQ(channel.ulLastEndAddress, channel.pHead->ulBusAddress + 20 + 3);
    EXPECT_EQ(channel.cBuffers, 8u);
    EXPECT_EQ(channel.cjBandLimit, 128u << 10);
    EXPECT_EQ(channel.cFree, 65536 - 50);
    // Stops at the tail, whose pNext leads back to the head and so to a lower address.
    for (DmaBuffer* buffer = channel.pHead; buffer->pNext != channel.pHead; buffer = buffer->pNext) {
        EXPECT_LT(buffer->ulBusAddress, buffer->pNext->ulBusAddress);
        EXPECT_EQ(buffer->pRecord + 1, buffer->pNext->pRecord);
    }

    ASSERT_TRUE(channel.ops.Open(channel, handle));
    channel.ops.Close(channel, handle);
    EXPECT_EQ(channel.cBuffers, 8u);
    EXPECT_TRUE(rig.chip.Peek(Reg::InterruptEnable) & interrupt::kTrap);
    // One open is left, so the second of these closes finds none and must leave cOpens at 0
    // instead of wrapping.
    for (int i = 0; i < 2; ++i) channel.ops.Close(channel, handle);
    EXPECT_EQ(channel.cOpens, 0u);
    EXPECT_FALSE(rig.chip.Peek(Reg::InterruptEnable) & interrupt::kTrap);
    DestroyDmaChannel(channel, handle);
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
}

TEST(Channel, SurvivesTheFailureOfEachStepOfItsMaking) {
    ChannelRig rig;
    RemoveChannel(rig);
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    const HANDLE handle = rig.pdev.hDriver;
    rig.miniport.Memory().Limit(sim::MemoryKind::Agp).blocks = before.agp + 2;

    int refusals = 0;
    // Each pass fails one step further on. When a pass ends without its failure having fired, no
    // steps are left and the loop is over; step == 1 lets in the first pass, before anything has
    // fired.
    for (int step = 1; step == 1 || rig.failures.Fired(); ++step) {
        rig.failures.FailStep(step);
        DmaChannel* channel = CreateDmaChannel(rig.shared, ChannelMode::AgpBusMaster, false, 0, handle);
        refusals += !channel;
        if (channel) {
            // A buffer that cannot be had is tried again in a smaller size.
            EXPECT_TRUE(channel->ops.Open(*channel, handle)) << step;
            EXPECT_EQ(channel->cBuffers, 2u) << step;
            // Disarms a failure that is still waiting, so that it does not strike while the
            // channel is destroyed.
            if (!rig.failures.Fired()) rig.failures.FailStep(0);
            DestroyDmaChannel(*channel, handle);
        }
        EXPECT_EQ(rig.miniport.Memory().Live(), before) << step;
    }
    // Creation itself gives null at two steps; a failure at a later one still ends in a working
    // channel of two buffers.
    EXPECT_EQ(refusals, 2);
}

TEST(Channel, DoesNotOpenWithoutBuffersOrWhenTheChipFetchesNothing) {
    ChannelRig rig;
    RemoveChannel(rig);
    const HANDLE handle = rig.pdev.hDriver;
    DmaChannel& channel = *CreateDmaChannel(rig.shared, ChannelMode::AgpBusMaster, false, 0, handle);
    const sim::LiveBlocks before = rig.miniport.Memory().Live();

    sim::MemoryLimit& limit = rig.miniport.Memory().Limit(sim::MemoryKind::Agp);
    limit.blocks = before.agp;
    EXPECT_FALSE(channel.ops.Open(channel, handle));

    limit = {};
    rig.chip.SetSchedule(Schedule::Held);
    EXPECT_FALSE(channel.ops.Open(channel, handle));
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
    // A failed trial must leave the chip nothing to fetch later: its fetch address equals the end,
    // compared without the attribute bits.
    EXPECT_EQ(rig.chip.Peek(Reg::CommandFetch), rig.chip.Peek(Reg::CommandEnd) & ~list::kAttributeMask);

    // With the monitor asleep there is no retrace to count, and the trial goes by the clock.
    rig.chip.SetSchedule(Schedule::Lazy);
    WriteCrtcReg(rig.pdev, crtc::kSyncControl, crtc::kVerticalSyncOff);
    const std::uint64_t start = rig.clock.Now();
    EXPECT_TRUE(channel.ops.Open(channel, handle));
    EXPECT_GE(rig.clock.Now() - start, 0x28000u);
    DestroyDmaChannel(channel, handle);
}

TEST(Channel, AKickedPacketCostsOneRegisterWriteAndItsPadding) {
    const struct {
        ChannelShape shape;
        int dwordsPerPacket;
        int mostNoOps;
    } cases[] = {{{}, 5, 0}, {kPci, 10, 2}, {{.chipset = chipset::kAlignedEnd | chipset::kAlign64}, 16, 3}};
    constexpr int kPackets = 240;

    for (const auto& [shape, dwordsPerPacket, mostNoOps] : cases) {
        ChannelRig rig{shape};
        rig.counters = {};
        for (int i = 0; i < kPackets; ++i) {
            rig.out.Packet<Reg::Foreground>(i);
            EXPECT_LE(std::ssize(rig.WordsOf([&] { rig.out.Kick(); })), 5 * mostNoOps);
            // The end is set on a line boundary, and no-ops are added until a boundary at or past
            // the packet's end is covered. With lines of 8 dwords, a packet ending at dword 5
            // takes one no-op, to 10, for an end at 8; one ending at 25 takes two, to 35, for an
            // end at 32. Four packets use 40 dwords, 10 apiece. The case without no-ops has no
            // boundary to meet.
            EXPECT_EQ(mostNoOps ? rig.channel.ulLastEndAddress & ~rig.channel.ulAlignmentMask & ~3 : 0, 0u);
        }
        EXPECT_NEAR(rig.counters.dwords, kPackets * dwordsPerPacket, 16) << shape;
        EXPECT_EQ(rig.counters.registerWrites, kPackets);
        EXPECT_EQ(rig.counters.registerReads + rig.counters.ioControls + rig.counters.allocations, 0);
    }
}

TEST(Channel, SwitchesBuffersOnlyWhenAPacketDoesNotFit) {
    ChannelRig rig;
    const DmaBuffer& first = *rig.channel.pCurrent;
    rig.FillBufferTo(5);
    rig.out.Packet<Reg::Foreground>(1);
    rig.out.Kick();
    EXPECT_EQ(rig.channel.pCurrent, &first);

    rig.counters = {};
    const ULONG* trap = rig.channel.pulWrite;
    rig.out.Packet<Reg::Foreground>(2);
    // cFree was down to 0, yet the trap still fits, because the channel holds back room for it. It
    // is read through the saved pointer, as pulWrite has moved on to the next buffer.
    EXPECT_EQ(Dwords(trap, trap + 4), (Dwords{0x15151592, 42 * 56, 0x15151592, 42 * 56}));
    EXPECT_EQ(rig.counters.interrupts, 1);
    EXPECT_EQ(rig.channel.pCurrent, first.pNext);

    const StatusRecord& record = *first.pRecord;
    EXPECT_EQ(record.ulStatus, 0x10005u);
    EXPECT_EQ(record.ulResumeAddress, first.pNext->ulBusAddress);
    EXPECT_EQ(record.ulBufferStart, first.ulBusAddress);
    EXPECT_EQ(record.ulBufferLast, first.ulBusAddress + 0xFFFC);
}

TEST(Channel, AWriterThatNeverWaitsDoesNotLapTheChip) {
    ChannelRig rig;
    rig.chip.SetSchedule(Schedule::Lazy);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    Writes expected;
    // Two laps bring the writer back to buffers that the slow chip may not have read yet. The
    // values count up from 0, so a buffer reused too early shows as a difference in the trace.
    for (const ULONG lastLap = rig.channel.ulSequence + 2; rig.channel.ulSequence < lastLap;) {
        expected.push_back({Reg::Foreground, expected.size()});
        rig.out.Packet<Reg::Foreground>(expected.back().value);
    }
    WaitIdle(rig.channel);
    EXPECT_TRUE(SameWrites(trace.drawing, expected));
}

TEST(Channel, LeavesTheEndToTheMiniportWhileATrapIsOutstanding) {
    ChannelRig rig;
    rig.chip.SetSchedule(Schedule::Held);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    const LONG freeBefore = rig.channel.cFree;
    EXPECT_EQ(rig.WordsOf([&] { SubmitPost(rig, 7); }), (Dwords{0x15151592, 560, 0x15151592, 560}));
    EXPECT_EQ(rig.channel.cFree, freeBefore - 5);

    rig.counters = {};
    rig.out.Kick();
    rig.out.Packet<Reg::Foreground>(9);
    rig.out.Kick();
    // Of the two kicks the first sends the trap; the second must not move the end while that trap
    // is outstanding. Packet 9 still arrives later, once the chip runs and the miniport has dealt
    // with the trap.
    EXPECT_EQ(rig.counters.kicks, 1);
    EXPECT_EQ(rig.channel.cTrapsOutstanding, 1);

    rig.chip.SetSchedule(Schedule::Lazy);
    WaitIdle(rig.channel);
    EXPECT_EQ(rig.miniport.Interrupts().postedValues, std::vector<ULONG>{7});
    EXPECT_TRUE(SameWrites(trace.drawing, {{Reg::Foreground, 9}}));
}

TEST(Channel, CallsImageDataFromTheTopOfTheBuffer) {
    const struct {
        ChannelShape shape;
        ULONG endBits;
    } cases[] = {{{}, 2}, {{.chipset = chipset::kAlignedEnd}, 0}, {kPci, 0}, {kRegisterFile, 0}};

    for (const auto& [shape, endBits] : cases) {
        ChannelRig rig{shape};
        const DmaBuffer& buffer = *rig.channel.pCurrent;
        const ULONG last = IsBusMaster(rig.channel) ? buffer.ulBusAddress + 0xFFFC
                                                    : reinterpret_cast<ULONG_PTR>(buffer.pulLast);
        // The list of 10 dwords ends at pulLast, so it starts 40 bytes below. The start address
        // carries a 1 in its low bits, the end address the case's endBits.
        const Dwords call = rig.WordsOf([&] { EXPECT_EQ(rig.out.CallSecondary(10), buffer.pulLast - 10); });
        EXPECT_EQ(call, (Dwords{0x15159190, last - 40 + 1, last + endBits})) << shape;
        // The ten dwords were never written, so the buffer is started over before the chip can be
        // sent to them.
        rig.channel.ops.RestartBuffer(rig.channel);
    }
}

TEST(Channel, EmptyKicksInAFullBufferDoNotPadIntoItsLists) {
    ChannelRig rig{{.mode = ChannelMode::PciBusMaster, .chipset = chipset::kAlign64}};
    // Each size leaves the last packet at another place in its line.
    for (LONG listDwords = 40; listDwords < 120; listDwords += kPacketDwords) {
        ULONG* list = rig.channel.ops.ReserveSecondary(rig.channel, listDwords, 0).pul;
        std::fill_n(list, listDwords, 0);
        rig.FillBufferTo(0);
        for (int i = 0; i < 16; ++i) rig.out.Kick();
        rig.out.Packet<Reg::Foreground>(0);
        EXPECT_EQ(std::count(list, list + listDwords, 0), listDwords);
    }
}

TEST(Channel, WaitingForIdleLosesNothingThatWasNeverKicked) {
    for (const ChannelShape& shape : {kPci, kRegisterFile}) {
        ChannelRig rig{shape};
        rig.chip.SetSchedule(Schedule::Lazy);
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        rig.out.Packet<Reg::Foreground>(3);
        // Nothing has kicked, so the drain has to see to that before it waits.
        DrainEngine(rig.pdev);
        EXPECT_TRUE(SameWrites(trace.drawing, {{Reg::Foreground, 3}}));
    }
}

// The last close still kicks, which takes the channel's lock where there are several processors.
TEST(Channel, ADestroyedChannelHandsOnWhatWasNeverKicked) {
    ChannelRig rig{{.processors = 2}};
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    rig.chip.SetSchedule(Schedule::Lazy);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.out.Packet<Reg::Foreground>(3);
    RemoveChannel(rig);
    EXPECT_TRUE(SameWrites(trace.drawing, {{Reg::Foreground, 3}}));
    EXPECT_LT(rig.miniport.Memory().Live().pci, before.pci);
}

TEST(Channel, FlushesTheHostBridgeWhereTheChipsetNeedsIt) {
    ChannelRig rig{{.chipset = chipset::kConfigFlush}};
    rig.ports.Write(0xCF8, 0x80001234);
    std::vector<sim::PortAccess>& log = rig.ports.Log();
    log.clear();
    rig.out.Kick();

    ASSERT_EQ(log.size(), 11u);
    // 0x80000000 selects bus 0, device 0, register 0. With the access before it, eight to the data
    // port and the write that puts the old address back, that makes 1 + 1 + 8 + 1 = 11.
    EXPECT_EQ(log[1], (sim::PortAccess{sim::PortAccess::Write, 0xCF8, 0x80000000}));
    EXPECT_EQ(std::ranges::count(log, 0xCFC, &sim::PortAccess::port), 8);
    EXPECT_EQ(log[10], (sim::PortAccess{sim::PortAccess::Write, 0xCF8, 0x80001234}));
}

TEST(Channel, TheRegisterFilePollsOncePerPacketAndStoresFencesItself) {
    ChannelRig rig{kRegisterFile};
    rig.chip.SetSchedule(Schedule::Lazy);
    rig.counters = {};
    for (int i = 0; i < 20; ++i) rig.out.Packet<Reg::Foreground, Reg::Background>(i, i);
    rig.out.Kick();
    EXPECT_EQ(rig.counters.registerReads, 20);
    EXPECT_EQ(rig.counters.kicks, 0);
    EXPECT_FALSE(rig.chip.IsIdle());

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.out.Packet<Reg::Fence>(0x1234);
    rig.out.Kick();
    // The processor stores this word itself, and must not do so before the chip has done the 20
    // queued packets; the trace, started while they were pending, shows them all.
    EXPECT_EQ(rig.shared.ulFenceWord, 0x1234u);
    EXPECT_EQ(std::ranges::count(trace.direct, Reg::Fence, &sim::RegisterWrite::reg), 0);
    EXPECT_EQ(std::ranges::count(trace.drawing, Reg::Background, &sim::RegisterWrite::reg), 20);
}

// Has the miniport take that long over a trap, as the chip would over a queue of large copies.
class SlowQueue {
public:
    SlowQueue(ChannelRig& rig, int milliseconds) : rig_{rig} {
        ticks_ = milliseconds * sim::Clock::kTicksPerSecond / 1000;
        clock_ = &rig.clock;
        // IsBusy is a plain function pointer, so the lambda can capture nothing and its state is
        // static: there can be one SlowQueue at a time. The first call moves the clock and sets
        // ticks_ to 0, so later calls go straight on to the real method.
        isBusy_ = std::exchange(rig.channel.ops.IsBusy, [](DmaChannel& channel) {
            clock_->Advance(std::exchange(ticks_, 0));
            return isBusy_(channel);
        });
    }
    ~SlowQueue() { InstallDmaChannelMethods(rig_.channel); }

private:
    ChannelRig& rig_;
    static inline sim::Clock* clock_;
    static inline std::uint64_t ticks_;
    static inline bool (*isBusy_)(DmaChannel&);
};

bool IsThrottled(const DmaChannel& channel) {
    return channel.flFlags & channel_flag::kThrottle;
}

TEST(ChannelThrottle, EngagesAtASwitchOnlyAfterHeavyAndSlowDrawing) {
    // Engaging takes a load of more than 800 for each of a buffer's 16384 dwords, GDI as the owner
    // and a slow trap. Three cases miss one condition each: a load exactly at the threshold,
    // Direct3D, and 15 ms.
    constexpr ULONG kThreshold = 16384 * 800;
    const struct {
        EngineOwner owner;
        ULONG load;
        int milliseconds;
        bool throttled;
    } cases[] = {{EngineOwner::Gdi, kThreshold, 60, false},
                 {EngineOwner::Direct3D, kThreshold + 1, 60, false},
                 {EngineOwner::Gdi, kThreshold + 1, 15, false},
                 {EngineOwner::Gdi, kThreshold + 1, 60, true}};

    ChannelRig rig;
    for (const auto& [owner, load, milliseconds, throttled] : cases) {
        SetEngineOwner(rig.pdev, owner);
        rig.channel.ulLoadCounter = load;
        SlowQueue queue{rig, milliseconds};
        rig.channel.ops.NextBuffer(rig.channel);
        EXPECT_EQ(IsThrottled(rig.channel), throttled);
        EXPECT_EQ(rig.channel.ulLoadCounter, 0u);
    }
    // Half of the 60 milliseconds measured; the 40 in the next test give 20.
    EXPECT_EQ(rig.channel.cThrottleLimit, 30u);

    rig.chip.SetSchedule(Schedule::Lazy);
    for (const EngineOwner owner : {EngineOwner::Gdi, EngineOwner::Direct3D}) {
        SetEngineOwner(rig.pdev, owner);
        rig.out.Packet<Reg::Foreground>(0);
        rig.out.Kick();
        // While throttled, a kick for GDI waits until the chip has finished, and one for Direct3D
        // leaves it behind.
        EXPECT_EQ(rig.chip.IsIdle(), owner == EngineOwner::Gdi);
    }
}

TEST(ChannelThrottle, MeasuresASingleBufferWithoutWaitingForItsOwnTrapsOrLock) {
    ChannelRig rig{{.buffers = 1, .processors = 2}};
    SwitchEngineOwner(rig.pdev, EngineOwner::Gdi);
    rig.chip.SetSchedule(Schedule::Lazy);
    SubmitPost(rig, 1);
    rig.out.Kick();

    rig.channel.cDwordsQueued = 0x10000;
    // One more than 0x10000 x 800 = 0x3200000: here the threshold follows the dwords queued, not
    // the buffer's 16384.
    rig.channel.ulLoadCounter = 0x3200001;
    SlowQueue queue{rig, 40};
    SubmitPost(rig, 2);
    rig.out.Kick();
    EXPECT_TRUE(IsThrottled(rig.channel));
    EXPECT_EQ(rig.channel.cThrottleLimit, 20u);
    EXPECT_EQ(rig.channel.cDwordsQueued, 0u);
    EXPECT_EQ(rig.miniport.Interrupts().postedValues, (std::vector<ULONG>{1, 2}));
}

}  // namespace
