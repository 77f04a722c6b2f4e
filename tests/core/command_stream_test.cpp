/*
 * Runs command streams against a simulated chip and checks what the chip fetched, drew or had
 * written to its registers. A stream hands out chunks of memory: a writer fills the current chunk
 * with packets, and a submission puts a call to that piece into the DMA channel or, with the
 * register window, copies the piece through registers. The schedule set on the chip decides how
 * far it lags behind, so waits and busy checks are tested by holding or slowing it and then
 * comparing the trace with what was submitted. Packets written straight to the channel share the
 * chip with the stream, and some tests depend on the order between the two.
 */
#include "core/command_stream.h"

#include <deque>

#include "core/engine_owner.h"
#include "core/stream_writer.h"
#include "tests/core/channel_rig.h"
#include "tests/support/random.h"

namespace {

using sim::Schedule;

// Adds an open stream of four page-sized chunks to the channel rig. The writer is built from the
// stream, so it has to be declared after it.
class StreamRig : public ChannelRig {
public:
    explicit StreamRig(const ChannelShape& shape = {}, FLONG flags = 0)
        : ChannelRig{shape}, stream{*CreateCommandStream(channel, kPageSize, 4, flags, pdev.hDriver)} {
        EXPECT_TRUE(stream.ops.Open(stream, true, pdev.hDriver));
    }
    // The body runs before the base rig is torn down, so the channel still exists here. The eager
    // schedule comes first because a test may leave the chip held with work pending.
    ~StreamRig() {
        chip.SetSchedule(Schedule::Eager);
        DestroyCommandStream(&stream, pdev.hDriver);
    }

    // Created in the constructor and given back through DestroyCommandStream, so the reference
    // must not be used after the destructor body.
    CommandStream& stream;
    StreamWriter batch{stream};
};

class StreamLaps : public testing::TestWithParam<ChannelShape> {};

// Every packet carries its own number, so a chunk that is overwritten too early shows in the trace.
TEST_P(StreamLaps, NothingCountsAsFetchedBeforeItIs) {
    struct Submitted {
        StreamStamp stamp;
        std::size_t writes;
    };
    StreamRig rig{GetParam()};
    Random random{2};
    rig.chip.SetSchedule(Schedule::Lazy);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    Writes expected;
    std::deque<Submitted> pending;

    // The limit is taken once, before the first batch, so the loop runs until the channel's
    // sequence has advanced by four.
    for (const ULONG lastLap = rig.channel.ulSequence + 4; rig.channel.ulSequence < lastLap;) {
        for (int packets = random.Between(1, 90); packets > 0; --packets) {
            // The value is the size before the push, so packets count up from 0 without gaps.
            expected.push_back({Reg::Foreground, expected.size()});
            rig.batch.Packet<Reg::Foreground>(expected.back().value);
        }
        // Stores the running total, not the size of this batch: batches of 30 and 50 packets
        // record 30 and 80, and once the second stamp is no longer busy the trace must hold at
        // least 80 writes.
        pending.push_back({{}, expected.size()});
        rig.batch.SubmitStamped(pending.back().stamp);

        // Takes up room without work, so that few batches span many buffers.
        if (random.OneIn(2)) rig.channel.ops.ReserveSecondary(rig.channel, random.Between(1, 3000), 0);

        for (; !pending.empty() && !IsStampBusy(rig.stream, pending.front().stamp); pending.pop_front()) {
            ASSERT_GE(trace.drawing.size(), pending.front().writes);
        }
        // Without a bound, a stamp that stayed busy for ever would pass, since the check above
        // looks only at stamps that have cleared.
        ASSERT_LT(pending.size(), 40u);
    }
    StreamWaitIdle(rig.stream);
    EXPECT_TRUE(SameWrites(trace.drawing, expected));
}

INSTANTIATE_TEST_SUITE_P(Shapes, StreamLaps,
                         testing::Values(ChannelShape{.buffers = 1}, ChannelShape{.buffers = 2},
                                         ChannelShape{.mode = ChannelMode::PciBusMaster, .buffers = 5}),
                         testing::PrintToStringParamName());

// The three dwords are a header, the start address and the end address, with extra low bits in the
// addresses. The fourth case shows how a tag is split: the upper half of 0xB5B40000 becomes the
// lower half of the header 0x1515B5B4, and its zero lower half adds nothing to the start. The end
// bits differ by chipset and channel mode.
TEST(CommandStream, ASubmissionIsACallOfThreeDwords) {
    const struct {
        ChannelShape shape;
        StreamTag tag;
        ULONG header, startBits, endBits;
    } cases[] = {
        {{}, stream_tag::kPackets, 0x15159190, 0, 2},
        {{.chipset = chipset::kAlignedEnd}, stream_tag::kSetupVertices, 0x15159190, 3, 0},
        {{.mode = ChannelMode::PciBusMaster}, stream_tag::kVertexEngine, 0x1515B5B4, 1, 0},
        {{}, StreamTag{0xB5B40000}, 0x1515B5B4, 0, 2},
    };
    for (const auto& [shape, tag, header, startBits, endBits] : cases) {
        StreamRig rig{shape};
        rig.counters = {};
        EXPECT_TRUE(rig.stream.ops.Begin(rig.stream, tag)) << "a bus-master stream has nothing to begin";
        EXPECT_EQ(rig.counters.registerWrites, 0);
        // With a kick that does nothing, the words stay in the buffer and the chip never follows
        // these calls.
        rig.channel.ops.Kick = [](DmaChannel&) {};
        const ULONG chunk = rig.stream.pCurrent->ulBusAddress;
        StreamWriter batch{rig.stream, tag};
        // A packet is five dwords, so a list ends 20 bytes after its start, and the next one
        // begins at the following multiple of 32 bytes rather than directly behind it.
        for (const ULONG start : {chunk, chunk + 32}) {
            batch.Packet<Reg::Foreground>(0);
            EXPECT_EQ(rig.WordsOf([&] { batch.Submit(); }),
                      (Dwords{header, start + startBits, start + 20 + endBits}));
            EXPECT_EQ(*rig.channel.pulWrite, 0x15151515u);
        }
        // Nothing was written since the last submission, so no call may be emitted.
        EXPECT_EQ(rig.WordsOf([&] { batch.Submit(); }), Dwords{});
        // Drops the calls that were never kicked, then puts the real methods back before the rig
        // is destroyed at the end of the iteration.
        rig.channel.ops.RestartBuffer(rig.channel);
        InstallDmaChannelMethods(rig.channel);
    }
}

TEST(CommandStream, ChunksStayTakenWhileTheChipStandsStill) {
    StreamRig rig;
    CommandStream& stream = rig.stream;
    rig.chip.SetSchedule(Schedule::Held);
    // Three of the four chunks are free because the current one is taken. The second argument ends
    // the count early, yet even 0 yields 1 when a chunk is free.
    EXPECT_EQ(stream.ops.CountFreeChunks(stream, 10), 3u);
    EXPECT_EQ(stream.ops.CountFreeChunks(stream, 0), 1u);

    StreamChunk& first = *stream.pCurrent;
    for (int i = 0; i < 4; ++i) {
        // Asking for a whole page forces a new chunk once the current one holds a packet, so four
        // rounds use up all four chunks.
        rig.batch.EnsureRoom(kPageSize);
        rig.batch.Packet<Reg::Foreground>(i);
        rig.batch.Submit();
    }
    StreamChunk& last = *stream.pCurrent;
    // With its hold gone, the last chunk is also judged by the chip's progress alone. The failed
    // search then costs four register reads, one for each chunk, and must leave the search start
    // where it was.
    stream.ops.ReleaseChunk(last);
    rig.counters = {};
    StreamChunk* const searchStart = stream.pSearchStart;
    EXPECT_EQ(stream.ops.AcquireChunk(stream), nullptr);
    EXPECT_EQ(rig.counters.registerReads, 4);
    EXPECT_EQ(stream.pSearchStart, searchStart);

    // The fetch address rests behind the last call, where it would also be while that list ran.
    rig.chip.SetSchedule(Schedule::Eager);
    EXPECT_TRUE(stream.ops.IsChunkBusy(stream, last));
    // The chip is done with the first chunk, so only this added hold makes the search pass over it
    // and return the next.
    ++first.cHolds;
    EXPECT_EQ(stream.ops.AcquireChunk(stream), first.pNext);
}

TEST(CommandStream, AStampTakenAtTheEndOfABufferCoversTheCallInTheNext) {
    StreamRig rig;
    // Brings the channel so close to the end of its buffer that the three-dword call has to go
    // into the next one.
    rig.FillBufferTo(2);
    rig.chip.SetSchedule(Schedule::Lazy);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    for (int i = 0; i < 100; ++i) rig.batch.Packet<Reg::Foreground>(i);
    StreamStamp stamp;
    rig.batch.SubmitStamped(stamp);
    rig.out.Packet<Reg::Background>(0);
    rig.out.Kick();

    SpinUntil([&] { return !IsStampBusy(rig.stream, stamp); });
    // Background writes are left out of the count. A stamp tied to the old buffer would clear
    // early and leave fewer than 100 foreground writes here.
    EXPECT_EQ(std::ranges::count(trace.drawing, Reg::Foreground, &sim::RegisterWrite::reg), 100);
}

TEST(CommandStream, TheRegisterWindowKeepsItsPlaceBehindTheChannel) {
    StreamRig rig{{}, stream_flag::kRegisterWindow};
    rig.chip.SetSchedule(Schedule::Lazy);
    const sim::ChipTrace& trace = rig.chip.StartTrace();
    rig.out.Packet<Reg::Background>(1);
    rig.out.Kick();
    // The channel's packet is probably still pending on the lazy schedule. A window that wrote
    // without waiting for it would put value 2 ahead of value 1 in the trace.
    rig.batch.Packet<Reg::Foreground>(2);
    rig.batch.Submit();
    StreamWaitIdle(rig.stream);
    EXPECT_TRUE(SameWrites(trace.drawing, {{Reg::Background, 1}, {Reg::Foreground, 2}}));
}

// Its chunks have gone through the window before a submission returns, so the chip never reads them later.
TEST(CommandStream, TheRegisterWindowOpensAndClosesWithoutDrainingTheChannel) {
    ChannelRig rig;
    rig.chip.SetSchedule(Schedule::Held);
    rig.out.Packet<Reg::Foreground>(0);
    rig.out.Kick();

    CommandStream& stream =
        *CreateCommandStream(rig.channel, kPageSize, 2, stream_flag::kRegisterWindow, rig.pdev.hDriver);
    ASSERT_TRUE(stream.ops.Open(stream, true, rig.pdev.hDriver));
    EXPECT_NE(stream.pCurrent, nullptr);
    EXPECT_EQ(stream.ops.CountFreeChunks(stream, 2), 0u) << "the register window counts none";
    stream.ops.Close(stream, rig.pdev.hDriver);
    EXPECT_EQ(stream.cChunks, 0u);
    // The held chip still has the packet from above to draw, which proves that neither Open nor
    // Close waited for it.
    EXPECT_FALSE(rig.chip.IsIdle());

    rig.chip.SetSchedule(Schedule::Eager);
    DestroyCommandStream(&stream, rig.pdev.hDriver);
}

TEST(CommandStream, TheRegisterWindowPollsEverySixteenDwordsAndRefusesTheVertexEngine) {
    StreamRig rig{{.mode = ChannelMode::RegisterFile, .buffers = 1}};
    CommandStream& stream = rig.stream;
    for (int i = 0; i < 10; ++i) rig.batch.Packet<Reg::Foreground>(i);

    rig.counters = {};
    EXPECT_FALSE(stream.ops.SubmitChunk(stream, *stream.pCurrent, stream.pulUnsubmitted, stream.pulWrite,
                                        stream_tag::kVertexEngine));
    EXPECT_EQ(rig.counters.registerWrites, 0);

    const sim::ChipTrace& trace = rig.chip.StartTrace();
    EXPECT_TRUE(stream.ops.Begin(stream, stream_tag::kSetupVertices));
    rig.batch.Submit();
    EXPECT_EQ(trace.direct[0], (sim::RegisterWrite{Reg{0x1E54}, 12}));
    EXPECT_EQ(trace.direct[1], (sim::RegisterWrite{Reg{0x1E54}, 0}));
    // Ten packets of five dwords make 50, sent in runs of 16, 16, 16 and 2, hence four reads. The
    // counters were last cleared before the refused submission, so that one must not have added
    // any.
    EXPECT_EQ(rig.counters.dwords, 50);
    EXPECT_EQ(rig.counters.registerReads, 4);
}

TEST(CommandStream, SurvivesTheFailureOfEachStepOfItsMaking) {
    constexpr ULONG kChunks = 3;
    ChannelRig rig;
    const HANDLE handle = rig.pdev.hDriver;
    const sim::LiveBlocks before = rig.miniport.Memory().Live();

    for (const FLONG flags : {0u, stream_flag::kRegisterWindow, 3u}) {
        // The record, then a record and memory for each chunk.
        for (ULONG step = 1; step <= 2 + 2 * kChunks; ++step) {
            // Step 1 is the stream's record, made by CreateCommandStream; steps 2 to 7 fall in
            // Open, two for each chunk. Step 8 is never reached, so the last round is the one
            // without a failure.
            rig.failures.FailStep(step);
            CommandStream* stream = CreateCommandStream(rig.channel, 5000, kChunks, flags, handle);
            EXPECT_EQ(stream != nullptr, step > 1);
            if (stream) {
                const ULONG had = (step - 2) / 2;
                // Chunks finished before the failure: steps 4 and 5 both give 1. With a flag set
                // the stream opens with those it got, while without flags it needs all three or
                // keeps none.
                const ULONG kept = flags || had == kChunks ? had : 0;
                EXPECT_EQ(stream->ops.Open(*stream, true, handle), kept > 0) << flags << ' ' << step;
                EXPECT_EQ(stream->cChunks, kept);
                EXPECT_EQ(rig.miniport.Memory().Live().pci - before.pci, flags == 3 ? int(kept) : 0);
            }
            // Disarmed before the cleanup. On step 1 the stream is null, and destroying null has
            // to be harmless.
            rig.failures.FailStep(0);
            DestroyCommandStream(stream, handle);
            EXPECT_EQ(rig.miniport.Memory().Live(), before) << flags << ' ' << step;
        }
    }
}

TEST(CommandStream, ABusMasterStreamDoesNotOpenOnAChannelThatIsNoLongerFetched) {
    ChannelRig rig;
    CommandStream& stream = *CreateCommandStream(rig.channel, kPageSize, 2, 0, rig.pdev.hDriver);
    rig.channel.mode = ChannelMode::RegisterFile;
    EXPECT_FALSE(stream.ops.Open(stream, true, rig.pdev.hDriver));
    EXPECT_EQ(stream.cChunks, 0u);
    // Put back so that the stream and the rig are torn down in a bus-master mode again.
    rig.channel.mode = ChannelMode::AgpBusMaster;
    DestroyCommandStream(&stream, rig.pdev.hDriver);
}

TEST(CommandStream, TheLastCloseWaitsForTheChipBeforeItFreesTheChunks) {
    StreamRig rig;
    CommandStream& stream = rig.stream;
    // The rig has already opened the stream once, so it now takes two closes: the first leaves the
    // four chunks alone, and only the second waits and frees them.
    ASSERT_TRUE(stream.ops.Open(stream, true, rig.pdev.hDriver));
    rig.chip.SetSchedule(Schedule::Lazy);
    rig.batch.Packet<Reg::Foreground>(0);
    rig.batch.Submit();

    stream.ops.Close(stream, rig.pdev.hDriver);
    EXPECT_EQ(stream.cChunks, 4u);
    stream.ops.Close(stream, rig.pdev.hDriver);
    EXPECT_EQ(stream.cChunks, 0u);
    EXPECT_TRUE(rig.chip.IsIdle());
}

}  // namespace
