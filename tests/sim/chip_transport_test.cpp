/*
 * Feeds a simulated chip raw command words and checks what reaches its registers, its video memory
 * and the fence word. The transport tests run on the default schedule, where results can be read
 * as soon as Send returns. The schedule tests choose another one and move the chip on with Pause
 * or status reads. The strictness test expects the process to die on bad input. Each test builds
 * its own rig, so no chip state carries over.
 */
#include <gtest/gtest.h>

#include "tests/sim/chip_rig.h"

namespace {

constexpr std::uint32_t kBuffer = ChipRig::kBuffer;
constexpr std::uint32_t kSpare = ChipRig::kSpare;

using Writes = std::vector<sim::RegisterWrite>;

// Paints the first byte of video memory.
Words Fill(std::uint32_t color) {
    // Each byte of the header, lowest first, names the register for one of the four words after
    // it, at 0x1C00 + 4 * byte. Here 0x00, 0x09, 0x21 and 0x62 give 0x1C00, 0x1C24, 0x1C84 and
    // 0x1D88.
    return {0x62210900, 0x800C7804, color, 0x00010000, 1};
}

Words Fence(std::uint32_t value) {
    // Bytes from 0x80 up count from 0x2C00 instead, so 0x93 is 0x2C00 + 4 * 0x13 = 0x2C4C. The
    // 0x15 bytes send their words to 0x1C54, which is padding.
    return {0x15159315, 0, value, 0, 0};
}

bool TransferDone(ChipRig& rig) {
    // Bit 17 must be set with bits 0 and 30 clear. A chip standing at a trap has bit 0 set and bit
    // 17 clear, so it does not count as done.
    return (rig.Read(0x1E14) & 0x40020001) == 0x20000;
}

TEST(ChipTransport, TheSameWritesArriveByBufferListPortAndRegisters) {
    const Words packet{0x15622109, 0x42, 0x00010000, 1, 0xBAD};
    const Writes expected{{Reg{0x1C24}, 0x42}, {Reg{0x1C84}, 0x00010000}, {Reg{0x1D88}, 1}};
    const std::function<void(ChipRig&)> ways[] = {
        [&](ChipRig& rig) { rig.Send(packet); },
        [&](ChipRig& rig) {
            rig.Send({0x15159190, kSpare, rig.Place(kSpare, packet) | 2});
        },
        [&](ChipRig& rig) {
            for (const std::uint32_t dword : packet) rig.Write(0, dword);
        },
        [&](ChipRig& rig) {
            for (const auto& [reg, value] : expected) rig.Write(static_cast<ULONG>(reg), value);
            // The packets carry this padding word as well. It is missing from `expected`, because
            // padding must not show up in the trace.
            rig.Write(0x1C54, 0xBAD);
        },
    };
    for (const auto& send : ways) {
        ChipRig rig;
        // The packet sets no operation of its own. Writing it before the trace starts keeps it out
        // of `trace.drawing`.
        rig.Write(0x1C00, 0x800C7804);
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        send(rig);
        EXPECT_EQ(trace.drawing, expected);
        EXPECT_EQ(rig.Pixels(0, 1, 2), (Words{0x42, 0}));
    }
}

TEST(ChipTransport, APacketCutByTheEndAddressGoesOnWithTheNextKick) {
    ChipRig rig;
    rig.environment.counters = {};
    rig.Send({0x15151515, 0x62210900});
    EXPECT_TRUE(TransferDone(rig));
    rig.Send({0, 0, 0});
    rig.Send(Fill(7));
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{7});
    EXPECT_EQ(rig.environment.counters.dwords, 10);
    // The first header and its four operands, which arrive over two kicks, are all padding: 5 of
    // the 2 + 3 + 5 words sent.
    EXPECT_EQ(rig.environment.counters.paddingDwords, 5);
    EXPECT_EQ(rig.environment.counters.kicks, 3);
}

TEST(ChipTransport, ATrapStopsTheFetchUntilTheHandlerRestartsIt) {
    ChipRig rig;
    const std::uint32_t end = rig.Place(kBuffer, Fill(9));
    rig.Place(kSpare, {0x15151592, 0x38, 0x15151592, 0x38});
    Words seen;
    rig.chip.ConnectInterrupt([&] {
        seen = {rig.chip.Peek(Reg::Trap), rig.chip.Peek(Reg::CommandFetch)};
        rig.chip.Poke(Reg::InterruptClear, 1);
        rig.chip.Poke(Reg::CommandFetch, kBuffer);
        rig.chip.Poke(Reg::CommandEnd, end | 1);
    });

    rig.Write(0x1E58, kSpare);
    // The fetch starts at kSpare, but this end belongs to the fill at kBuffer, so it is the trap
    // that stops the chip. The handler later sees kSpare + 8, just after the first trap's two
    // words.
    rig.Write(0x1E5C, end);
    EXPECT_EQ(rig.Read(0x1E14) & 0x20001, 1u);
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{0});
    EXPECT_DEATH(rig.Write(0x1E5C, end), "stands at trap 0x38");

    // The trap has been waiting without calling the handler. This write lets the interrupt
    // through, and the handler then restarts the fetch on the fill.
    rig.Write(0x1E1C, 1);
    EXPECT_EQ(seen, (Words{0x38, kSpare + 8}));
    EXPECT_EQ(rig.environment.counters.interrupts, 1);
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{9});
    EXPECT_TRUE(TransferDone(rig));
}

TEST(ChipTransport, OnlyAFenceInAPacketReachesTheFenceWord) {
    ChipRig rig;
    rig.Send(Fence(8));
    rig.Write(0x2C4C, 0xDEADBEEF);
    // The register drops the low two bits, so fence values have to be multiples of 4.
    EXPECT_EQ(rig.Read(0x2C4C), 0xDEADBEECu);
    EXPECT_EQ(+rig.fenceWord, 8u);
}

TEST(ChipSchedule, ALazyChipGetsNoFurtherThanTheFenceThatIsWaitedFor) {
    ChipRig rig;
    rig.chip.SetSchedule(sim::Schedule::Lazy);
    for (const Words& packet : {Fill(1), Fence(4), Fill(2), Fence(8)}) rig.Send(packet);
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{0});

    while (rig.fenceWord < 4) rig.chip.Pause();
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{1});
    while (rig.fenceWord < 8) rig.chip.Pause();
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{2});
    EXPECT_TRUE(rig.chip.IsIdle());
}

TEST(ChipSchedule, ADiscardingChipCountsWhatItFetchesAndCarriesOutOnlyFences) {
    const auto send = [](ChipRig& rig) {
        rig.Send(Fill(1));
        // A list call takes three words, not five. Writing the list's end finishes the packet, so
        // the next word, the fence's, is read as a header again.
        rig.Send({0x15159190, kSpare, rig.Place(kSpare, Fill(2))});
        rig.Send(Fence(4));
    };
    ChipRig eager, discarding;
    send(eager);
    discarding.chip.SetSchedule(sim::Schedule::Discarding);
    discarding.environment.counters = {};
    const sim::ChipTrace& trace = discarding.chip.StartTrace();
    send(discarding);

    EXPECT_EQ(discarding.Pixels(0, 1, 1), Words{0});
    EXPECT_EQ(trace.drawing, (Writes{}));
    EXPECT_EQ(+discarding.fenceWord, 4u);
    EXPECT_TRUE(discarding.chip.IsIdle());
    EXPECT_EQ(discarding.environment.counters.dwords, eager.environment.counters.dwords);
    EXPECT_GT(discarding.chip.TimeDiscarding().count(), 0);

    discarding.chip.SetSchedule(sim::Schedule::Eager);
    discarding.Send(Fill(3));
    EXPECT_EQ(discarding.Pixels(0, 1, 1), Words{3});
}

TEST(ChipSchedule, TheFetchAddressStaysJustAfterACallWhileItsListRuns) {
    ChipRig rig;
    rig.chip.SetSchedule(sim::Schedule::Lazy);
    std::uint32_t listEnd = kSpare;
    for (int color = 1; color <= 20; ++color) listEnd = rig.Place(listEnd, Fill(color));
    rig.Send({0x15159190, kSpare, listEnd});

    // Three words of 4 bytes make up the call. The register keeps to the command buffer and does
    // not follow the list.
    EXPECT_EQ(rig.Read(0x1E58), kBuffer + 12);
    EXPECT_FALSE(TransferDone(rig));
    while (!TransferDone(rig)) rig.chip.Pause();
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{20});
}

TEST(ChipSchedule, ALazyChipLagsBehindProgrammedIoUntilItsStatusIsPolled) {
    ChipRig rig;
    rig.chip.SetSchedule(sim::Schedule::Lazy);
    for (const std::uint32_t dword : Fill(5)) rig.Write(0, dword);
    EXPECT_GE(rig.Read(0x1E10) & 0xFF, 16u);
    // Reading 0x1E10 has not finished the fill. Bit 16 of 0x1E14, polled below, stays set until
    // the port's words are worked off.
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{0});
    while (rig.Read(0x1E14) & 0x10000) rig.chip.Pause();
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{5});
}

TEST(ChipSchedule, AHeldChipOutlastsABoundedWaitButNotAnEndlessOne) {
    ChipRig rig;
    rig.chip.SetSchedule(sim::Schedule::Held);
    rig.Send(Fill(3));
    while (rig.environment.clock.Now() < 2 * sim::Clock::kTicksPerSecond) ASSERT_FALSE(TransferDone(rig));
    // The loop does nothing but read the clock and the status, so polling itself has to move
    // simulated time, and in steps large enough to reach the two-second mark in under 2000 reads.
    EXPECT_LT(rig.environment.counters.registerReads, 2000);
    // A death test runs its statement in a child process, so this rig is still usable afterwards.
    EXPECT_DEATH(while (!TransferDone(rig)) rig.chip.Pause(), "a wait cannot end: the chip is held");

    rig.chip.SetSchedule(sim::Schedule::Eager);
    EXPECT_EQ(rig.Pixels(0, 1, 1), Words{3});
    EXPECT_DEATH(while (rig.fenceWord == 0) rig.chip.Pause(), "a wait cannot end");
}

TEST(ChipStrictness, StopsOnWordsThatMakeNoSense) {
    // A one-word list at kSpare holds only a zero header. Unlike the command buffer, where a cut
    // packet waits for the next kick, a list must contain whole packets. The address 0x1000 lies
    // outside the one range that the rig maps.
    const std::pair<Words, const char*> cases[] = {
        {{0x15151502, 0, 0, 0, 0}, "unknown drawing register 0x1c08"},
        {{0x15151540, 0x800C7802, 0, 0, 0}, "unknown drawing operation"},
        {{0x15159190, kSpare | 2, kSpare + 4}, "unknown content 2"},
        {{0x15159190, 0x1000, 0x1014}, "maps nowhere"},
        {{0x15159190, kSpare, kSpare + 4}, "ends inside a packet"},
        {{0x15159190, kSpare | 1, kSpare + 4}, "no load wants any"},
        {{0x58222100, 0x840C6009, 0, 1, 0, 0x15151509, 0}, "starved image load"},
        {{0x622100AE, 32 << 20, 0x800C7804, 0x00010000, 1}, "outside video memory"},
        {{0x62182100, 0x840C6008, 0x00030000, 2, 1}, "needs 4 source pixels"},
    };
    for (const auto& [words, message] : cases) {
        ChipRig rig;
        EXPECT_DEATH(rig.Send(words), message);
    }

    ChipRig rig;
    EXPECT_DEATH(rig.Write(0x1E00, 0), "unknown register");
    rig.chip.ConfineDrawing({{0, 1}});
    rig.Send(Fill(1));
    // Operation and colour remain from the fill. Only the right edge changes, from 1 to 2, which
    // reaches one byte past the permitted range.
    EXPECT_DEATH(rig.Send({0x15156221, 0x00020000, 1, 0, 0}), "confined");
}

}  // namespace
