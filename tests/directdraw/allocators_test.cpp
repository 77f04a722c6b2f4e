// The pitch, the size, the alignment and the placement that each kind of surface gets.
#include <algorithm>
#include <cstring>

#include "core/fence.h"
#include "directdraw/surface_record.h"
#include "sim/engine/drawing.h"
#include "tests/support/directdraw_rig.h"
#include "tests/support/offscreen.h"

namespace {

using namespace sim::format;
using sim::SurfaceRequest;

constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
constexpr sim::Answer kNoMemory = sim::Refused(DDERR_OUTOFVIDEOMEMORY);
constexpr DDPIXELFORMAT kZlm5 = FourCC(four_cc::kZlm5, 32);

// The surface is const but its record comes back writable, which the idle test below needs in
// order to set fence stamps by hand.
DdSurfaceRecord& Record(const sim::DdSurface& surface) {
    return *RecordOf(&surface);
}

// The size comes from the simulated AGP heap's own table of blocks, looked up by fpAgp, and not
// from the cjSize that the driver keeps in the allocation.
ULONG AgpBytesOf(DirectDrawRig& rig, const VidMemAllocation* allocation) {
    return rig.directDraw.Agp()->Blocks().at(allocation->fpAgp);
}

bool IsZero(const BYTE* bytes, std::size_t size) {
    return std::all_of(bytes, bytes + size, [](BYTE byte) { return byte == 0; });
}

// Fills the first 1 MiB of the last free block with 0xEE, so that memory which was cleared can be
// told from memory which merely happened to be zero. It must run before the surfaces are created,
// and that free block must hold at least 1 MiB.
void SoilOffscreenMemory(DirectDrawRig& rig) {
    const HeapBlock& free = *rig.Pdev().offscreen.videoHeap.freeBlocks.Last();
    std::memset(free.pHeap->pjBase + free.ulOffset, 0xEE, 1 << 20);
}

// Each case creates one surface in an otherwise unused rig and compares both the surface and the
// driver's record. In the first case 33 pixels of 16 bits need 66 bytes, and the pitch becomes 128
// bytes, which is 64 pixels.
TEST(Allocators, EachKindGetsItsPitchAlignmentAndFormat) {
    const struct {
        SurfaceRequest request;
        LONG pitch;
        // The same pitch counted in pixels. The 40 pixels of a 4 bit texture become 64 pixels, and
        // so 32 bytes.
        LONG pitchPixels;
        // In bytes, and tested on the chip's address of the surface, not on its pitch.
        ULONG alignment;
        ULONG enginePixelFormat;
        ULONG surfaceFormat;
    } kCases[] = {
        {{.size = {33, 5}}, 128, 64, 512, 1, 3},
        {{.size = {33, 5}, .format = kXrgb8888}, 256, 64, 1024, 2, 6},
        {{.size = {33, 5}, .format = kRgb555}, 128, 64, 512, 0x80000001, 2},
        {{.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = kArgb1555}, 64, 32, 512, 1, 3},
        {{.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = kRgb888}, 96, 32, 512, 3, 6},
        {{.caps = DDSCAPS_TEXTURE, .size = {40, 8}, .format = kLuminance8}, 64, 64, 512, 0, 7},
        {{.caps = DDSCAPS_TEXTURE, .size = {40, 8}, .format = kPalette4}, 32, 64, 512, 0, 0},
        {{.caps = DDSCAPS_TEXTURE, .size = {40, 8}, .format = kPalette1, .direct3d = false},
         8,
         64,
         512,
         0,
         0},
        {{.caps = kMipmap, .size = {5, 4}, .format = kRgb565}, 12, 6, 512, 1, 3},
        {{.caps = DDSCAPS_ZBUFFER, .size = {65, 3}, .format = kZ32}, 384, 96, 512, 2, 6},
        {{.size = {34, 3}, .format = FourCC(four_cc::kYuy2)}, 128, 64, 1024, 1, 10},
        {{.caps = DDSCAPS_VIDEOPORT, .size = {34, 3}, .format = FourCC(four_cc::kUyvy)},
         512,
         256,
         1024,
         1,
         11},
        {{.size = {34, 3}, .format = kZlm5}, 256, 64, 1024, 2, 6},
    };
    // Requests without a format take the 16 bits of this screen, so the expected pitches of those
    // cases depend on the mode chosen here.
    DirectDrawRig rig{{}, SmallMode(16)};
    for (const auto& c : kCases) {
        // The index of the case. It needs c to be a reference into kCases; with a copy the
        // subtraction would mean nothing.
        SCOPED_TRACE(&c - kCases);
        const auto surface = rig.Create(c.request);
        const DdSurfaceRecord& record = Record(*surface);
        EXPECT_EQ(surface->Pitch(), c.pitch);
        EXPECT_EQ(surface.Description().lPitch, c.pitch);
        EXPECT_TRUE(surface.Description().dwFlags & DDSD_PITCH);
        EXPECT_TRUE(surface->Is(DDSCAPS_LOCALVIDMEM));
        EXPECT_EQ(record.lPitchPixels, c.pitchPixels);
        // In local video memory the chip's address and fpVidMem are the same offset. For AGP
        // memory they differ, as the next test shows.
        EXPECT_EQ(record.ulChipAddr, surface->lpGbl->fpVidMem);
        EXPECT_EQ(record.ulChipAddr % c.alignment, 0u);
        EXPECT_EQ(record.dwEnginePixelFormat, c.enginePixelFormat);
        EXPECT_EQ(static_cast<ULONG>(record.dwSurfaceFormat), c.surfaceFormat);
    }
}

// Goes from plenty of video memory to almost none. The surfaces made inside an expectation are
// released at the end of their statement, so they take no room from the later ones.
TEST(Allocators, AgpMemoryServesOnlyWhenVideoMemoryCannotOrMayNot) {
    DirectDrawRig rig;
    EXPECT_TRUE(rig.Create({.size = {64, 64}})->Is(DDSCAPS_LOCALVIDMEM));
    EXPECT_TRUE(rig.Create({.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = kBumpDuDv})
                    ->Is(DDSCAPS_NONLOCALVIDMEM));

    // With 4096 bytes left, neither 64 x 64 pixels of 32 bits (16384 bytes) nor of 16 bits (8192
    // bytes) fit, so each request below has to go to AGP memory or be refused.
    LeaveVideoMemory(rig.Pdev(), 4096);
    EXPECT_EQ(rig.Create({.caps = DDSCAPS_LOCALVIDMEM, .size = {64, 64}}).Result(), kNoMemory);
    // YUY2 is refused although AGP memory has room, while the ZLM5 surface on the next line moves
    // there.
    EXPECT_EQ(rig.Create({.size = {64, 64}, .format = FourCC(four_cc::kYuy2)}).Result(), kNoMemory);
    EXPECT_TRUE(rig.Create({.size = {64, 64}, .format = kZlm5})->Is(DDSCAPS_NONLOCALVIDMEM));

    const auto first = rig.Create({.size = {64, 64}});
    const auto second = rig.Create({.size = {64, 64}});
    const sim::AgpHeap& agp = *rig.directDraw.Agp();
    // The size of the first surface, 16384 bytes. The second one starts right behind it, which
    // holds only because the ZLM5 surface above has already given its AGP memory back.
    constexpr ULONG kOffset = 64 * 64 * 4;
    EXPECT_EQ(second->lpGbl->fpVidMem, agp.LinearStart() + kOffset);
    EXPECT_EQ(second->lpGbl->fpHeapOffset, second->lpGbl->fpVidMem);
    EXPECT_EQ(second->lpGbl->lpVidMemHeap, rig.directDraw.Tables().heaps.data());
    // The chip's address is the bus address with 3 added in the low bits, so it can't be used as a
    // plain address without taking those off.
    EXPECT_EQ(Record(*second).ulChipAddr, agp.BusStart() + kOffset + 3);
    // This is where the latest block starts, not where it ends: 16384 and not 32768.
    EXPECT_EQ(rig.Pdev().directDraw.agp.ulLastOffset, kOffset);
    EXPECT_EQ(GetVideoMemoryBlock(Record(*second).pAllocation), nullptr);
}

// The option sends even an 8 x 8 surface to AGP memory. A request that insists on local memory is
// then refused and not quietly moved.
TEST(Allocators, TheRegistryAndTheBoardHaveASayInAgpMemory) {
    DirectDrawRig rig{
        {.machine = {.chip = {}, .miniport = {.caps = info_caps::kSurfacesWithoutAgpBit}, .processor = {}}},
        SmallMode(),
        0,
        WithOption(u"ForceAGP")};
    EXPECT_EQ(rig.Create({.caps = DDSCAPS_LOCALVIDMEM, .size = {8, 8}}).Result(), kNoMemory);
    const auto surface = rig.Create({.size = {8, 8}});
    // With this miniport flag the address for surfaces gets 1 added and the tagged one still gets
    // 3, so the two fields can't stand in for each other.
    EXPECT_EQ(Record(*surface).ulChipAddr, rig.directDraw.Agp()->BusStart() + 1);
    EXPECT_EQ(Record(*surface).ulChipAddrTagged, rig.directDraw.Agp()->BusStart() + 3);
}

// The screen is 320 x 240. The cases show that a flipping surface is taken when neither side is
// longer than the screen's and at least one is equal to it, at the screen's own depth.
TEST(Allocators, AFlippingSurfaceMustFitABlockOfTheScreensSize) {
    DirectDrawRig rig{{}, SmallMode(16)};
    // Only the result leaves the lambda. The chain itself is released on return, so no case uses
    // up memory that a later one needs.
    const auto flipping = [&](SIZEL size, std::optional<DDPIXELFORMAT> format = {}) {
        return rig.Create({.size = size, .format = format, .count = 2}).Result();
    };
    EXPECT_EQ(flipping({320, 100}), sim::kDone);
    EXPECT_EQ(flipping({100, 240}), sim::kDone);
    EXPECT_EQ(flipping({100, 100}), kNoMemory);
    EXPECT_EQ(flipping({320, 241}), kNoMemory);
    EXPECT_EQ(flipping({321, 240}), kNoMemory);
    // The size is right, but 32 bits a pixel need twice the bytes of a block for this 16 bit
    // screen.
    EXPECT_EQ(flipping({320, 240}, kXrgb8888), kNoMemory);

    // Room for one back buffer of 320 * 240 * 2 = 153600 bytes and 1024 bytes more. A primary with
    // two back buffers therefore gets the first and fails on the second.
    LeaveVideoMemory(rig.Pdev(), 320 * 240 * 2 + 1024);
    const ULONG free = rig.directDraw.Available()->free;
    EXPECT_EQ(rig.directDraw.CreatePrimary(3).Result(), kNoMemory);
    // The back buffer that did fit must have been released again, or less memory would be free
    // than before the attempt.
    EXPECT_EQ(rig.directDraw.Available()->free, free);
}

// The memory is soiled first, so the zeros found at the end can only come from the clearing.
TEST(Allocators, BackBuffersAndDepthBuffersComeCleared) {
    DirectDrawRig rig{{}, SmallMode(24), 0, WithOption(u"ForceZ32")};
    SoilOffscreenMemory(rig);
    const auto chain = rig.Create({.size = {320, 10}, .count = 2});
    const auto depth = rig.Create({.caps = DDSCAPS_ZBUFFER, .size = {50, 20}, .format = kZ16});
    // The chip does the clearing, so the bytes may be read only after it has finished.
    rig.chip.RunUntilIdle();

    EXPECT_EQ(chain->lpGbl->fpVidMem % 192, 0u);
    // The request was for 10 lines, but a flipping surface gets a block of the screen's size, and
    // all 240 lines of it are cleared.
    EXPECT_TRUE(IsZero(chain.Back().Memory(), 320 * 3 * 240));
    // The option turns the 16 bit request into a 32 bit buffer: 50 pixels become 64, at 4 bytes
    // each, and the mask covers all 32 bits.
    EXPECT_EQ(depth->Pitch(), 64 * 4);
    EXPECT_EQ(depth->lpGbl->ddpfSurface.dwZBitMask, 0xFFFFFFFF);
    EXPECT_TRUE(IsZero(depth->Memory(), 64 * 4 * 20));
    // The first byte behind the buffer, at 64 * 4 * 20 = 5120, keeps its 0xEE, so the clearing
    // stops exactly at the end.
    EXPECT_EQ(depth->Memory()[64 * 4 * 20], 0xEE);
}

// Being last in the list by address means that no other block of the heap lies above the depth
// buffer.
TEST(Allocators, AnExclusiveClientsDepthBufferGoesToTheTop) {
    DirectDrawRig rig;
    rig.directDraw.SetExclusive(true);
    const auto depth = rig.Create({.caps = DDSCAPS_ZBUFFER, .format = kZ16});
    EXPECT_EQ(Record(*depth).pAllocation->pBlock, rig.Pdev().offscreen.videoHeap.blocksByAddress.Last());
}

// After one flip the primary and the back buffer have traded memory. Destroying the chain must
// release the block that was allocated for it and keep the screen's own, whichever surface holds
// them at that moment.
TEST(Allocators, APrimaryThatWasFlippedGivesItsBackBufferBack) {
    DirectDrawRig rig;
    const ULONG free = rig.directDraw.Available()->free;
    {
        auto screen = rig.directDraw.CreatePrimary(2);
        EXPECT_EQ(screen->Memory(), rig.Pdev().mode.pPrimary);
        EXPECT_EQ(screen.Flip(), sim::kDone);
    }
    EXPECT_EQ(rig.directDraw.Available()->free, free);
    EXPECT_EQ(rig.Pdev().offscreen.pScreen->pBlock->state, BlockState::Permanent);
}

TEST(Allocators, MipmapLevelsLieWhereTheChipLooksForThem) {
    const struct {
        SIZEL size;
        DDPIXELFORMAT format;
        // In bytes from level 0. They are not just the sums of the level sizes: the 16 x 256 level
        // holds 32 * 256 = 8192 bytes, yet the next one starts at 131072, which is 256 * 256 * 2.
        std::vector<ULONG> offsets;
        std::vector<LONG> pitches;
        ULONG level0Size;
        ULONG totalPixels;
        // Usually totalPixels times the pixel size, as in 384 * 2 = 768. For the 2048 x 1 chain
        // that gives 5952, but level 1 runs from 4096 to 6144, so the block has to reach 6144.
        ULONG blockBytes;
    } kCases[] = {
        {{16, 16}, kRgb565, {0, 512, 640, 672, 736}, {32, 16, 8, 4, 2}, 512, 384, 768},
        {{16, 16}, kRgb565, {0}, {32}, 512, 256, 512},
        {{16, 256}, kRgb565, {0, 131072}, {32, 16}, 131072, 67584, 135168},
        {{16, 16}, kPalette8, {0, 256, 320}, {16, 8, 4}, 256, 352, 352},
        {{16, 16}, kPalette4, {0, 128, 160}, {8, 4, 2}, 128, 352, 176},
        // The narrow levels keep half the pitch of the level before.
        {{5, 4}, kRgb565, {0, 160, 224}, {12, 6, 3}, 48, 128, 256},
        // The second level of this one ends past the total.
        {{2048, 1}, kRgb565, {0, 4096, 5120, 5376, 5440}, {4096, 2048, 1024, 512, 256}, 4096, 2976, 6144},
    };
    DirectDrawRig rig{{}, SmallMode(16)};
    for (const auto& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        const int count = c.offsets.size();
        // The chain is forced into AGP memory because AgpBytesOf can only measure blocks there.
        const auto chain = rig.Create({kMipmap | DDSCAPS_NONLOCALVIDMEM, c.size, c.format, count});
        const DdSurfaceRecord& first = Record(*chain);
        for (int i = 0; i < count; ++i) {
            // Taking the difference removes the heap's start and the low bits that both addresses
            // carry.
            EXPECT_EQ(Record(chain[i]).ulChipAddr - first.ulChipAddr, c.offsets[i]);
            EXPECT_EQ(chain[i].Pitch(), c.pitches[i]);
            // The levels share one chain record and one palette copy. For formats of 16 bits and
            // more the copy is null in each of them.
            EXPECT_EQ(Record(chain[i]).pChainInfo, first.pChainInfo);
            EXPECT_EQ(Record(chain[i]).pPaletteCopy, first.pPaletteCopy);
        }
        // One reference for each level.
        EXPECT_EQ(first.pChainInfo->dwRefCount, ULONG(count));
        EXPECT_EQ(first.pChainInfo->dwLevel0Size, c.level0Size);
        EXPECT_EQ(first.pChainInfo->dwTotalPixels, c.totalPixels);
        EXPECT_EQ(AgpBytesOf(rig, first.pAllocation), c.blockBytes);

        const ULONG bits = c.format.dwRGBBitCount;
        // Only formats below 16 bits have a palette copy. The assertion stops the test before the
        // next lines could follow a null pointer.
        ASSERT_EQ(first.pPaletteCopy != nullptr, bits < 16);
        if (bits < 16) {
            // The copy holds the same pixels at 16 bits: 352 bytes of 8 bit indices become 704,
            // and so do 176 bytes of 4 bit ones.
            EXPECT_EQ(AgpBytesOf(rig, first.pPaletteCopy->pAllocation), c.blockBytes * 16 / bits);
        }
    }
}

// The request names no format, so the texture takes the screen's 8 bits and is treated as indices.
// In the copy 40 pixels become 64, at 2 bytes each that is a pitch of 128, and ten lines make 1280
// bytes.
TEST(Allocators, ATextureOfAnEightBitScreenGetsASixteenBitCopy) {
    DirectDrawRig rig{{}, SmallMode(8)};
    const auto texture = rig.Create({.caps = DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, .size = {40, 10}});
    const PaletteCopy& copy = *Record(*texture).pPaletteCopy;
    EXPECT_EQ(copy.lPitch, 128);
    EXPECT_TRUE(copy.bDirty);
    EXPECT_EQ(copy.ulChipAddr, copy.pAllocation->ulChipAddr | 3);
    EXPECT_EQ(AgpBytesOf(rig, copy.pAllocation), 1280u);
    // One mapping serves both the texture and its copy, although they are two allocations.
    EXPECT_EQ(rig.miniport.Memory().Live().clientMappings, 1);

    // These would get a pitch that is too short, or be misread when they are locked.
    EXPECT_EQ(rig.Create({kMipmap, {64, 64}, FourCC(four_cc::kYuy2), 2}).Result(), kNoMemory);
    EXPECT_EQ(rig.Create({kMipmap, {64, 64}, FourCC(four_cc::kZlm4), 2}).Result(), kNoMemory);
}

// Of six levels the first three stand alone, without a chain record, and the last three share one
// allocation. Level 3 of the 1024 x 1024 chain is 128 x 128 pixels of 4 bytes, which is the unit
// of 65536.
TEST(Allocators, PackedZlm5LevelsEachFitTheirPlace) {
    const struct {
        SIZEL size;
        ULONG unit;
    } kCases[] = {{{1024, 1024}, 65536}, {{528, 496}, 32768}, {{1024, 16}, 4096}};
    DirectDrawRig rig;
    for (const auto& c : kCases) {
        const auto chain = rig.Create({kMipmap | DDSCAPS_NONLOCALVIDMEM, c.size, kZlm5, 6});
        const DdSurfaceRecord& packed = Record(chain[3]);
        EXPECT_EQ(Record(chain[2]).pChainInfo, nullptr);
        EXPECT_EQ(packed.pChainInfo->dwRefCount, 3u);
        EXPECT_EQ(packed.pChainInfo->dwLevel0Size, c.unit);
        // Each packed level has a quarter of the place of the one before: 65536 + 16384 + 4096 =
        // 86016 bytes.
        EXPECT_EQ(AgpBytesOf(rig, packed.pAllocation), c.unit + c.unit / 4 + c.unit / 16);
        EXPECT_EQ(chain[4].Memory(), chain[3].Memory() + c.unit);
        for (int i = 3; i < 6; ++i) {
            // The shift takes two bits off for each level, so level 5 of the first chain may fill
            // at most 65536 >> 4 = 4096 bytes.
            EXPECT_LE(chain[i].Pitch() * Record(chain[i]).pLevelHeight->cRows, c.unit >> 2 * (i - 3));
            EXPECT_TRUE(Record(chain[i]).pLevelHeight->bNonLocal);
        }
    }
}

// The requested pitch carries a height of 200 in its upper 16 bits. That one counts and not the
// surface's 256, so level 1 has 100 rows.
TEST(Allocators, AZlm5ChainTakesItsHeightFromThePitchAndEndsAtThirtyTwoPixels) {
    DirectDrawRig rig;
    const auto chain =
        rig.Create({.caps = kMipmap, .size = {256, 256}, .format = kZlm5, .count = 4, .pitch = 200 << 16});
    EXPECT_EQ(Record(chain[1]).pLevelHeight->cRows, 100u);
    // Level 3 is 256 >> 3 = 32 pixels wide and still gets memory. A fifth level would be 16 wide,
    // and asking for it makes the whole chain fail.
    EXPECT_NE(Record(chain[3]).pAllocation, nullptr);
    EXPECT_TRUE(chain->lpGbl->ddpfSurface.dwFlags & DDPF_ALPHAPIXELS);
    EXPECT_EQ(rig.Create({kMipmap, {256, 256}, kZlm5, 5}).Result(), kNoMemory);
}

TEST(Allocators, AZlm1SurfaceIsKnownByItsDescriptor) {
    DirectDrawRig rig;
    const auto surface = rig.Create({.size = {30, 10}, .format = FourCC(four_cc::kZlm1)});
    // Here fpVidMem is an address that the processor can read, not an offset into video memory as
    // for the plain surfaces above.
    const auto* words = reinterpret_cast<const ULONG*>(surface->lpGbl->fpVidMem);
    // Taken from the allocation, because this is the value that the last word of the descriptor
    // must repeat.
    const ULONG offset = Record(*surface).pAllocation->ulChipAddr;
    EXPECT_EQ(std::vector(words, words + 8), (std::vector<ULONG>{0, 0, 0, 0, 0, 1200, 0, offset}));
    EXPECT_EQ(offset % 1024, 0u);
}

// The pages are destroyed while the chip still has a blit into them to do. If they were unlocked
// at once, the chip would write into memory that may already belong to someone else.
TEST(Allocators, Zlm4PagesStayLockedUntilTheChipHasWrittenThem) {
    DirectDrawRig rig{{}, SmallMode(16)};
    const auto source = rig.Create({.size = {64, 64}});
    {
        const auto pages = rig.Create({.size = {64, 64}, .format = FourCC(four_cc::kZlm4, 16)});
        EXPECT_EQ(Record(*pages).pPageList->cEntries, 5u);
        EXPECT_EQ(pages->Blt(*source), sim::kDone);
        EXPECT_FALSE(rig.chip.IsIdle());
        // Cleared as the last thing in the scope, so that the count below covers the destruction
        // alone.
        rig.miniport.Log().clear();
    }
    // Nothing in this test runs the chip, so it can be idle only because the destruction waited
    // for it.
    EXPECT_TRUE(rig.chip.IsIdle());
    EXPECT_EQ(rig.miniport.CountOf(ioctl::FreeLockedPages::kCode), 1);
}

// Only level 1 is drawn to, yet level 0 counts as busy too, because the levels share a chain
// record and an allocation.
TEST(Allocators, DestroyingALevelWaitsForTheChipToLeaveTheWholeChain) {
    DirectDrawRig rig;
    {
        const auto chain = rig.Create({.caps = kMipmap, .size = {64, 64}, .count = 2});
        EXPECT_EQ(chain[1].Fill(1), sim::kDone);
        EXPECT_FALSE(IsSurfaceIdle(rig.Pdev(), Record(chain[0])));
    }
    // The chip has reached the last fence that was handed out. The plus makes a plain value of the
    // fence word for the comparison.
    EXPECT_EQ(+rig.Shared().ulFenceWord, rig.Shared().ulFenceCounter);
}

// A level's own stamp, its chain's and its block's may each be the latest, or be from before the counter's
// last restart.
TEST(SurfaceIdle, HeedsTheRecordTheChainAndTheBlockEachOnItsOwn) {
    DirectDrawRig rig;
    const auto chain = rig.Create({.caps = kMipmap, .size = {64, 64}, .count = 2});
    DdSurfaceRecord& level = Record(chain[0]);
    // The three places that IsSurfaceIdle has to look at. Each of them takes a turn at holding the
    // deciding value.
    ULONG* const stamps[] = {&level.ulFenceStamp, &level.pChainInfo->ulFenceStamp,
                             &level.pAllocation->pBlock->ulStamp};
    // The chip must be finished before the fence word is set by hand, or a late fence would
    // overwrite it.
    rig.chip.RunUntilIdle();
    AdapterShared& shared = rig.Shared();
    // As if the chip had reached fence 100 while 101 had been handed out, so exactly one fence is
    // pending.
    shared.ulFenceWord = 100 * kFenceStep;
    shared.ulFenceCounter = 101 * kFenceStep;

    for (ULONG* stamp : stamps) {
        SCOPED_TRACE(stamp - stamps[0]);
        // A stamp equal to the fence word has been reached, so with all three there the level is
        // idle.
        for (ULONG* other : stamps) *other = shared.ulFenceWord;
        EXPECT_TRUE(IsSurfaceIdle(rig.Pdev(), level));
        *stamp = shared.ulFenceCounter;
        // One stamp at the pending fence is enough to make the level busy, whatever the other two
        // say.
        EXPECT_FALSE(IsSurfaceIdle(rig.Pdev(), level));
        *stamp = shared.ulFenceCounter + kFenceStep;
        // A stamp ahead of the counter can't have been handed out since the counter's last
        // restart, so it is old and must not keep the level busy.
        EXPECT_TRUE(IsSurfaceIdle(rig.Pdev(), level));
    }
    // Undoes the made-up state. With the counter left at 101, destroying the chain could wait for
    // a fence that the chip was never given.
    for (ULONG* stamp : stamps) *stamp = 0;
    shared.ulFenceCounter = shared.ulFenceWord;
}

// The overlay state is set by hand, so the limits come from this test and not from the mode.
TEST(Allocators, OverlaySourcesAreCountedAndLaidOutForTheScaler) {
    DirectDrawRig rig{{}, SmallMode(16), 0, WithOption(u"Prescaling", 0)};
    OverlayState& overlay = rig.Pdev().directDraw.overlay;
    overlay.bOverlayUsable = true;
    overlay.limitB = {1024, 500, 0};
    rig.Shared().bModeChanged = FALSE;

    const struct {
        DDPIXELFORMAT format;
        LONG pitch;
        // The least size of the allocation. YV12 needs half as much again for its colour planes:
        // 256 * 10 * 3 / 2 = 3840. The others need 320 * 10 = 3200.
        ULONG bytes;
    } kCases[] = {
        {FourCC(four_cc::kYv12), 256, 3840}, {FourCC(four_cc::kUyvy), 320, 3200}, {kRgb555, 320, 3200}};
    for (const auto& c : kCases) {
        {
            const auto chain = rig.Create({DDSCAPS_OVERLAY, {130, 10}, c.format, 2});
            EXPECT_EQ(chain->Pitch(), c.pitch);
            EXPECT_GE(Record(*chain).pAllocation->cjSize, c.bytes);
            // Both surfaces of the chain are counted, and while any are left even an 8 x 8 overlay
            // is refused.
            EXPECT_EQ(overlay.dwOverlaySurfaces, 2u);
            EXPECT_EQ(rig.directDraw.CanCreate({DDSCAPS_OVERLAY, {8, 8}}), sim::Refused(DDERR_NOOVERLAYHW));
        }
        EXPECT_EQ(overlay.dwOverlaySurfaces, 0u);
    }
    // One pixel more than the width of 1024 set above. The RGB request is refused outright, while
    // the same width in YUY2 is left to the runtime to decide.
    EXPECT_EQ(rig.directDraw.CanCreate({DDSCAPS_OVERLAY, {1025, 8}}), sim::Refused(DDERR_NOOVERLAYHW));
    EXPECT_EQ(rig.directDraw.CanCreate({DDSCAPS_OVERLAY, {1025, 8}, FourCC(four_cc::kYuy2)}),
              sim::kNotHandled);
}

// A picture of 400 x 300 at (8, 10) in a frame of 416 x 330.
constexpr ULONG kFramePitch = 416 * 2;
// 10 * 832 + 16 = 8336 bytes from the frame's first byte to the picture's.
constexpr ULONG kImageOffset = 10 * kFramePitch + 8 * 2;
constexpr ULONG kFrameBytes = 330 * kFramePitch;
constexpr sim::Mode kFramedMode{400, 300, 16};

// Makes the miniport report a framed mode. The offset is added in pixels, 8336 / 2 = 4168, so this
// works for 16 bit modes only.
void FrameThePicture(Rig& rig) {
    rig.Option(u"FPStretch") = 1;
    rig.miniport.EditReplies<ioctl::ValidateHeadMode>([](auto& reply) { reply.value.fl |= layout::kFramed; });
    rig.miniport.EditReplies<ioctl::ComputeHeadTiming>([](auto& reply) {
        reply.value.ulPrimaryPixelOffset += kImageOffset / 2;
        reply.value.ulFrameHeight = 330;
    });
}

TEST(FramedMode, ABackBufferHoldsAWholeFrameWithTheImageAligned) {
    DirectDrawRig rig{{}, kFramedMode, 0, FrameThePicture};
    SoilOffscreenMemory(rig);
    const auto screen = rig.directDraw.CreatePrimary(2);
    rig.chip.RunUntilIdle();

    const FLATPTR image = screen.Back().lpGbl->fpVidMem;
    EXPECT_EQ(screen->lpGbl->fpVidMem, kImageOffset);
    // The picture has to be aligned, not the frame. As 8336 leaves 144 when divided by 512, the
    // frame itself starts off the boundary.
    EXPECT_EQ(image % 512, 0u);
    EXPECT_GE(image - kImageOffset, kFrameBytes) << "it lies in the visible frame's border";
    // The border is cleared along with the picture. Otherwise old bytes would show around it after
    // a flip.
    EXPECT_TRUE(IsZero(screen.Back().Memory() - kImageOffset, kFrameBytes));

    const auto derived = screen.Back().Derive();
    // A derived surface must start at the picture and not at the frame, or this pixel would land
    // in the border.
    sim::FillRect(*derived, {0, 0, 1, 1}, 0x1234);
    EXPECT_EQ(screen.Back().Read().Get(0, 0), 0x1234u);
}

TEST(FramedMode, AnExclusivePrimaryHasItsOwnMemoryAndLeavesTheBorderBlack) {
    DirectDrawRig rig{{}, kFramedMode, 0, FrameThePicture};
    // A reference, so the checks below see each later change of the flag.
    const bool& copyFlip = rig.Pdev().directDraw.frame.bCopyFlip;
    rig.directDraw.SetExclusive(true);
    const ULONG free = rig.directDraw.Available()->free;
    // Lets one step after another fail. A chain that does get made is a temporary and is gone
    // before the checks, so success and failure alike must leave the flag off and the free memory
    // as it was.
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        const bool created = static_cast<bool>(rig.directDraw.CreatePrimary(2));
        const bool fired = rig.failures.Fired();
        // Switched off before the checks, so that the failure can't strike them.
        rig.failures.FailStep(0);
        // The creation may fail only when the planned failure really struck.
        EXPECT_TRUE(created || fired);
        EXPECT_FALSE(copyFlip);
        EXPECT_EQ(rig.directDraw.Available()->free, free);
        return fired;
    });

    BYTE* const frame = rig.directDraw.FrameBuffer();
    {
        const auto screen = rig.directDraw.CreatePrimary();
        EXPECT_TRUE(copyFlip);
        // The surface lies behind the whole visible frame, so drawing to it does not show by
        // itself.
        EXPECT_GE(screen->lpGbl->fpVidMem, kFrameBytes);
        // Paints picture and border alike, so the counts below show which bytes the end of the
        // primary turned black.
        std::memset(frame, 0xFF, kFrameBytes);
    }
    rig.chip.RunUntilIdle();
    EXPECT_FALSE(copyFlip);
    // Just the picture's 240000 bytes are still 0xFF. The two checks after this one pin down its
    // first byte and the border byte before it.
    EXPECT_EQ(std::count(frame, frame + kFrameBytes, 0xFF), 400 * 300 * 2);
    EXPECT_EQ(frame[kImageOffset], 0xFF);
    EXPECT_EQ(frame[kImageOffset - 1], 0);
}

}  // namespace
