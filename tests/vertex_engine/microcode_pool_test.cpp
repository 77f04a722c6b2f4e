// The setup programs: their placement, their choice and the two ways of starting them.
#include <algorithm>

#include "core/stream_writer.h"
#include "d3d/context.h"
#include "display_config/board.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/packets.h"

namespace {

// The pool hangs on the board and not on a head, so both heads reach the same one.
MicrocodePool& PoolOf(Rig& rig) {
    return rig.Pdev().pBoard->microcodePool;
}

// With no memory that the chip can fetch from, programs are started by register writes.
void LoadIntoPlainMemory(D3DRig& rig) {
    // The chip may still be fetching a program from the pool, so it has to be idle before the
    // pool's memory goes. The limits come between closing and opening: they affect only new
    // allocations, and opening then finds neither Agp nor Pci memory.
    StreamWaitIdle(*rig.Context().pCmdStream);
    CloseMicrocodePool(rig.Pdev());
    rig.miniport.Memory().Limit(sim::MemoryKind::Agp).blocks = 0;
    rig.miniport.Memory().Limit(sim::MemoryKind::Pci).blocks = 0;
    OpenMicrocodePool(rig.Pdev());
}

// Sets the state that the choice depends on and makes it. The result is false when there is no
// program to start.
bool Select(D3DRig& rig, int mode, DWORD modeWord = 0) {
    rig.Context().sw.state.dwPrimKind = PrimitiveMode(mode);
    rig.Context().hw.dwModeWord = modeWord;
    return SelectVertexProgram(rig.Context());
}

TEST(MicrocodePool, PlacesProgramsInStepsAndNeverAcrossAFetchBlock) {
    Rig rig;
    const Dwords program(75, 7);
    std::vector<BYTE> chunk(0x10000);
    // A pool built by hand fixes the bus address and the offset. The first program goes to 0x3C000
    // + 0x3C00 = 0x3FC00.
    MicrocodePool pool{PoolMemory::Pci, 0, {{chunk.data(), 0x3C000}}, 1, 0x3C00, {}, nullptr, nullptr};
    const auto add = [&] { return AddMicrocodeProgram(pool, rig.miniport.Handle(0), program).ulBusAddress; };
    // The programs have 75 words, or 300 bytes. The second one starts at 0x40000 and not at
    // 0x3FE00, one step of 512 after the first; the third follows the second by one step.
    EXPECT_EQ((Dwords{add(), add(), add()}), (Dwords{0x3FC00, 0x40000, 0x40200}));
    // Bus address 0x40000 lies 0x4000 into the chunk, and the copy has to be at the same offset.
    // The 7 is the low byte of the first word.
    EXPECT_EQ(chunk[0x4000], 7);

    // The last 512 bytes of the chunk do not count as enough room, so this program needs a new
    // chunk, and none can be had. The address is then 0.
    pool.dwOffset = 0xFE00;
    rig.miniport.Memory().Limit(sim::MemoryKind::Pci).blocks = 0;
    EXPECT_EQ(add(), 0u);
    EXPECT_EQ(pool.dwMemKind, PoolMemory::Pci) << "only the first chunk falls back";

    // Lifts the limit again. The program goes to the start of the second chunk.
    rig.miniport.Memory().Limit(sim::MemoryKind::Pci) = {};
    const ULONG inNewChunk = add();
    EXPECT_EQ(inNewChunk, pool.aChunks[1].ulBusAddress);
    EXPECT_EQ(add(), inNewChunk + 512);
}

TEST(MicrocodePool, ChoosesByModeAndTexturing) {
    using enum SetupFamily;
    D3DRig rig;
    // Mode 3 takes the one Line row, while the five rows with mode 2 differ only in the mode word,
    // which alone leads them to three families.
    const struct {
        int mode;
        DWORD modeWord;
        bool sprite;
        SetupFamily family;
        ULONG slot;
    } cases[] = {{0, 0, false, General, 1},           {9, 0x40000, true, General, 10},
                 {4, 0x240000, false, General, 6},    {11, 0x340000, true, General, 15},
                 {3, 0x10, false, Line, 0},           {2, 0x810, false, OneTexture, 3},
                 {2, 0x420, false, OneTexture, 13},   {2, 0x40830, false, TwoTextures, 15},
                 {2, 0xC0030, false, TwoTextures, 1}, {2, 0x340400, false, TwoTexturesLate, 6}};
    for (const auto& [mode, modeWord, sprite, family, slot] : cases) {
        rig.Context().ve.bPointSprite = sprite;
        ASSERT_TRUE(Select(rig, mode, modeWord));
        // The pool remembers the program started last by a pointer to its header, which names the
        // family and slot that were chosen.
        const auto& started = *static_cast<const SetupProgramHeader*>(PoolOf(rig).pvLoadedProgram);
        EXPECT_EQ(std::pair(started.family, started.iSlot), std::pair(family, slot)) << "mode " << mode;
    }
    for (const int mode : {7, 8, 12}) EXPECT_FALSE(Select(rig, mode));

    // Mode 0 with point sprites picks slot 9 of the general family. Emptying its place stands for
    // a program that found no memory, and the choice must then fail instead of starting it.
    PoolOf(rig).aPrograms[int(General)][9].place = {};
    rig.Context().ve.bPointSprite = true;
    EXPECT_FALSE(Select(rig, 0)) << "a program that was not placed";
}

TEST(MicrocodePool, StartsAFetchedProgramWithThreePacketsAndNoPolling) {
    D3DRig rig;
    RegisterImages& hw = rig.Context().hw;
    hw.dwTexCoordCtlImage = 0x20000;
    hw.dwPrimSizeWord = 0x2A0D;
    hw.fTexProjectConst = 2;
    StreamWriter out{*rig.Context().pCmdStream};
    // Room is made before the position is taken, so the words lie in one piece after start. The
    // counters are reset afterwards, so that reads made for this room are not counted.
    out.EnsureRoom(1024);
    ULONG* const start = out.Position();
    rig.counters = {};
    ASSERT_TRUE(Select(rig, 2));

    const ULONG address = PoolOf(rig).aPrograms[int(SetupFamily::OneTexture)][1].place.ulBusAddress;
    // The values set above come back in the packets: 0x20000 twice, 0x2A0D, and 2 as the float
    // 0x40000000. The last word carries the program's address with 7 in its low bits, which are
    // zero because programs are placed in steps of 512 bytes.
    EXPECT_EQ(WithoutPadding({start, out.Position()}),
              (Dwords{0x73787176, 0, 0x20000, 0x20000, 0x2A0D, 0x15151575, 0x18000000, 0, 0, 0, 0x76DE72F8,
                      0x40000000, 0xB0E00, 0x3F800000, address | 7}));
    EXPECT_EQ(rig.counters.registerReads, 0);
}

TEST(MicrocodePool, WritesAProgramIntoTheChipOnlyWhenItIsAnotherOne) {
    D3DRig rig;
    LoadIntoPlainMemory(rig);

    const auto wordsWritten = [&](int mode) {
        const sim::ChipTrace& trace = rig.chip.StartTrace();
        EXPECT_TRUE(Select(rig, mode));
        // The write that starts the program comes last, even when no program words had to go in
        // front of it.
        EXPECT_EQ(trace.direct.back(), (sim::RegisterWrite{Reg::SetupProgram, 3}));
        return std::ranges::count(trace.direct, Reg::ProgramWindow, &sim::RegisterWrite::reg) +
               std::ranges::count(trace.direct, Reg::SecondProgramWindow, &sim::RegisterWrite::reg);
    };
    // The words go to both windows, so 496 bytes make 2 * 124 = 248 writes. Mode 3 uses the same
    // program as mode 1 and writes none; mode 0 needs another one of 368 bytes, or 2 * 92 = 184
    // writes.
    EXPECT_EQ(wordsWritten(1), 2 * 496 / 4);
    EXPECT_EQ(wordsWritten(3), 0);
    EXPECT_EQ(wordsWritten(0), 2 * 368 / 4);

    // Once the device is gone, the pool must not go on naming a program as loaded.
    rig.DestroyDevice();
    EXPECT_EQ(PoolOf(rig).pvLoadedProgram, nullptr);
}

// Each group of 16 words waits for room twice, once for each unit; a program already there waits for none.
TEST(MicrocodePool, WaitsForRoomTwiceForEachSixteenWordsItWrites) {
    D3DRig rig;
    LoadIntoPlainMemory(rig);

    const auto readsToStart = [&](int mode) {
        rig.counters = {};
        EXPECT_TRUE(Select(rig, mode));
        return rig.counters.registerReads;
    };
    // The first start loads the program, so the second measures only what any start reads. That
    // number is subtracted below.
    readsToStart(2);
    const int restart = readsToStart(2);
    // The last group may be short: 124 / 16 = 7.75 makes 8 groups, and 92 / 16 = 5.75 makes 6.
    EXPECT_EQ(readsToStart(1) - restart, 2 * 8) << "496 bytes are 124 words, in 8 groups";
    EXPECT_EQ(readsToStart(0) - restart, 2 * 6) << "368 bytes are 92 words, in 6 groups";
    EXPECT_EQ(readsToStart(0), restart);
}

TEST(MicrocodePool, RefusesAChunkBeyondTheThirtySecond) {
    Rig rig;
    std::vector<BYTE> chunk(0x10000);
    // All chunk entries are in use, and offset 0xFF00 leaves 256 bytes of the last one, too few
    // for 300. They may share one buffer because nothing is written.
    MicrocodePool pool{PoolMemory::Pci, 0, {}, MicrocodePool::kMaxChunks, 0xFF00, {}, nullptr, nullptr};
    for (ChipMemory& each : pool.aChunks) each = {chunk.data(), 0x100000};
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    EXPECT_FALSE(AddMicrocodeProgram(pool, rig.miniport.Handle(0), Dwords(75, 7)));
    // Neither the count nor the live memory may change, or the pool would index past its array or
    // keep a block it can't record.
    EXPECT_EQ(pool.dwChunkCount, MicrocodePool::kMaxChunks);
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
}

TEST(MicrocodePool, FallsBackThroughTheMemoryKindsAndOutlivesTheHeadThatLoadedIt) {
    D3DRig rig;
    PDEV& second = rig.Enable(1);
    const sim::LiveBlocks before = rig.miniport.Memory().Live();
    // Opening a pool that is already open takes no more memory.
    OpenMicrocodePool(second);
    EXPECT_EQ(rig.miniport.Memory().Live(), before);
    // The second head still holds the pool, so the programs have to stay usable.
    CloseMicrocodePool(rig.Pdev());
    EXPECT_TRUE(Select(rig, 2));
    // The selected program may still be waiting in the stream. It has to run before the last close
    // frees the memory it is fetched from.
    StreamWriter{*rig.Context().pCmdStream}.Submit();
    StreamWaitIdle(*rig.Context().pCmdStream);
    CloseMicrocodePool(second);

    const sim::LiveBlocks closed = rig.miniport.Memory().Live();
    EXPECT_EQ(closed.agp, before.agp - 1);
    // The limits add up: the second pass still has no Agp memory, so running out of Pci as well
    // leaves only plain memory.
    for (const auto& [exhausted, kind] :
         {std::pair{sim::MemoryKind::Agp, PoolMemory::Pci}, {sim::MemoryKind::Pci, PoolMemory::Plain}}) {
        rig.miniport.Memory().Limit(exhausted).blocks = 0;
        OpenMicrocodePool(second);
        EXPECT_EQ(PoolOf(rig).dwMemKind, kind);
        EXPECT_EQ(PoolOf(rig).dwStartFlags, 0u);
        CloseMicrocodePool(second);
        // Each close has to return all that its open took, whatever the kind of memory.
        EXPECT_EQ(rig.miniport.Memory().Live(), closed);
    }
    // Gives the first head its pool back before the rig is torn down.
    OpenMicrocodePool(rig.Pdev());
}

}  // namespace
