/*
 * Checks the rings of bus memory through which the driver hands pixel data to the chip and reads
 * it back. A piece is allocated from a ring, filled by the processor and read by a queued blit,
 * and the fence that follows the blit tells when its space is free again. The tests run a small
 * ring round many times, look at the spacing of the pieces, and compare the memory that each kind
 * of board gets. The rings are shared by the heads and counted by reference, which the last test
 * checks.
 */
#include "core/staging_ring.h"

#include "chip/draw_control.h"
#include "core/destination.h"
#include "core/engine_owner.h"
#include "tests/support/offscreen.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

constexpr ULONG kSmallestRing = 16 * kPageSize;

// Copies lines of 8-bpp pixels, as wide as the surface, from the piece.
void QueueBlit(PDEV& pdev, OffscreenSurface& surface, const StagingPiece& piece, LONG top, LONG lines) {
    // At 8 bpp a pixel is a byte, so the pitch is also the width.
    const RECTL rect = {0, top, static_cast<LONG>(surface.cPitch), top + lines};
    ChannelWriter out{pdev};
    out.Packet<Reg::DrawControl, Reg::SourcePitch, Reg::XBounds>(
        draw::kBlit | draw::kColorSource | draw::kForward | draw::kNoClip | draw::Rop(kRopCopy),
        surface.cPitch, InclusiveXWord(rect));
    out.Packet<Reg::SourceOrigin, Reg::SourceStart, Reg::SourceEnd, Start(Reg::YAndHeight)>(
        piece.ulChipAddress, 0, surface.cPitch - 1, YWord(rect));
    // The fence has to follow the blit in the channel. When the chip reaches it, the piece has
    // been read; written earlier, it would release the space too soon.
    WriteFencePacket(out, piece.ulFence);
    out.Kick();
}

// The lazy chip reads a piece only when somebody waits, so one that is handed out too early shows.
TEST(StagingRing, NoPieceIsReusedBeforeTheChipHasReadIt) {
    // The image is 512000 bytes. With 4096-byte pages the ring has 65536, so its space is used
    // again several times over.
    constexpr LONG kWidth = 256, kLines = 2000;
    Random random{7};
    for (const ChannelMode channel : {ChannelMode::PciBusMaster, ChannelMode::AgpBusMaster}) {
        for (const bool fenceWraps : {false, true}) {
            Rig rig{{.channel = channel}};
            PDEV& pdev = rig.Enable(0, SmallMode(8));
            // Enabling has made rings of the usual size. They are given back and requested again
            // under the new limit, which leaves room for the smallest ring only.
            ReleaseStagingRings(pdev);
            for (const auto kind : {sim::MemoryKind::Pci, sim::MemoryKind::Agp}) {
                rig.miniport.Memory().Limit(kind).blockBytes = kSmallestRing;
            }
            AcquireStagingRings(pdev);
            StagingRing& ring = *pdev.staging.pLoad;
            ASSERT_EQ(ring.cjUsable, kSmallestRing - 64);

            OffscreenSurface& surface = *AllocOffscreenSurface(pdev.offscreen.videoHeap, {kWidth, kLines},
                                                               kDefaultAlignment, placement::kPermanent);
            // Starts the counter 20 steps below zero, so that fence values wrap while pieces are
            // still in use. A plain greater-than comparison would then go wrong.
            if (fenceWraps) rig.Shared().ulFenceCounter = -20 * kFenceStep;
            SwitchEngineOwner(pdev, EngineOwner::Gdi);
            SetDestination(pdev, surface);

            std::vector<BYTE> image(kWidth * kLines);
            random.Fill(image);
            for (LONG top = 0, lines; top < kLines; top += lines) {
                // About one piece in twenty asks for the whole usable ring, which needs all
                // earlier pieces to be finished. 255 marks that case: its 65280 bytes of pixels
                // fit into the 65472 usable ones, and the ordinary sizes stop at 60 lines.
                lines = std::min(kLines - top, random.OneIn(20) ? 255 : random.Between(1, 60));
                const ULONG bytes = lines == 255 ? ring.cjUsable : lines * kWidth;
                const StagingPiece piece = AllocStagingSpace(pdev, ring, bytes);
                ASSERT_LE(piece.pjData + bytes, ring.pjEnd);
                // Filling the piece at once overwrites what was there. If the chip has not read
                // the old contents yet, wrong lines appear in the surface.
                std::copy_n(&image[top * kWidth], lines * kWidth, piece.pjData);
                QueueBlit(pdev, surface, piece, top, lines);
            }
            EXPECT_TRUE(std::equal(image.begin(), image.end(), BitsForReading(pdev, surface)));
        }
    }
}

TEST(StagingRing, WaitsForNothingWhileThereIsFreshRoom) {
    Rig rig;
    PDEV& pdev = rig.Enable();
    // The chip is held, so waiting for a fence could not succeed.
    rig.chip.SetSchedule(sim::Schedule::Held);
    rig.counters = {};
    const StagingPiece first = AllocStagingSpace(pdev, *pdev.staging.pLoad, 65);
    const StagingPiece second = AllocStagingSpace(pdev, *pdev.staging.pLoad, 1);
    // 65 bytes round up to 128, and 64 more lie between two pieces.
    EXPECT_EQ(second.pjData - first.pjData, 128 + 64);
    EXPECT_EQ(second.ulChipAddress - first.ulChipAddress, 128u + 64);
    EXPECT_EQ(second.ulFence, first.ulFence + 4);
    // The counters cannot be negative, so a sum of zero means that each is zero.
    EXPECT_EQ(rig.counters.registerReads + rig.counters.allocations + rig.counters.kicks, 0);
}

TEST(StagingRing, LiesInTheMemoryThatTheBoardAllows) {
    struct Case {
        ChannelMode channel;
        ULONG chipset;
        ULONG caps;
        ULONG loadBytes;
        ULONG loadSpace;
        ULONG readBytes;
        ULONG readSpace;
    };
    using enum ChannelMode;
    constexpr Case kCases[] = {
        {RegisterFile, 0, 0, 0, 0, 0, 0},
        {PciBusMaster, 0, 0, 1 << 20, 1, 1 << 20, 1},
        {AgpBusMaster, 0, 0, 1 << 20, 3, 1 << 20, 3},
        {AgpBusMaster, 0, info_caps::kStagingWithoutAgpBit, 1 << 20, 1, 1 << 20, 1},
        {AgpBusMaster, chipset::kNoAgpWrites, 0, 1 << 20, 3, 256 << 10, 1},
    };
    for (const Case& each : kCases) {
        SCOPED_TRACE(&each - kCases);
        RigConfig config{.channel = each.channel};
        config.machine.miniport.chipset = each.chipset;
        config.machine.miniport.caps = each.caps;
        Rig rig{config};
        // Copies the pointers only. The rings themselves outlast the head, so their sizes can be
        // read after it is disabled.
        const StagingRings rings = rig.Enable().staging;
        EXPECT_EQ(rings.pLoad->cjSize, each.loadBytes);
        EXPECT_EQ(rings.pLoad->ulChipAddress & 3, each.loadSpace);
        EXPECT_EQ(rings.pRead->cjSize, each.readBytes);
        EXPECT_EQ(rings.pRead->ulChipAddress & 3, each.readSpace);

        rig.Head(0).Disable();
        EXPECT_EQ(rings.pLoad->cjSize + rings.pRead->cjSize, 0u);
    }
}

TEST(StagingRing, AHeadGivesBackOnlyTheReferenceThatItGot) {
    Rig rig;
    PDEV& without = rig.Enable(0);
    ReleaseStagingRings(without);
    // One byte less than the smallest ring makes the request fail, and head 0 stays up without a
    // reference.
    rig.miniport.Memory().Limit(sim::MemoryKind::Agp).blockBytes = kSmallestRing - 1;
    AcquireStagingRings(without);
    const StagingRing& ring = *without.staging.pLoad;
    ASSERT_EQ(ring.cjSize, 0u);

    rig.miniport.Memory().Limit(sim::MemoryKind::Agp) = {};
    rig.Enable(1);
    // Head 0 has no reference to give back. If it released one anyway, head 1 would lose the ring
    // it is using.
    rig.Head(0).Disable();
    EXPECT_EQ(ring.cReferences, 1u);

    // This time head 0 takes a reference of its own, so the ring has to outlive head 1.
    rig.Enable(0);
    rig.Head(1).Disable();
    EXPECT_NE(ring.cjSize, 0u);
}

}  // namespace
