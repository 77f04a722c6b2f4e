// Surfaces of every kind come and go, with allocations failing: nothing overlaps, and nothing is left.
#include <algorithm>
#include <list>
#include <tuple>

#include "core/pdev.h"
#include "directdraw/surface_record.h"
#include "tests/support/directdraw_rig.h"
#include "tests/support/offscreen.h"
#include "tests/support/random.h"

namespace {

using namespace sim::format;
using sim::SurfaceChain;
using sim::SurfaceRequest;

// Creates surface chains of many kinds, makes steps of their creation fail, and compares what the
// heaps and pools hold before and after. HoldingsOf takes those counts, and ExpectSoundLayout
// checks that live surfaces sit inside their blocks and that no two blocks overlap. Each test runs
// WarmUp before its first HoldingsOf, since record pages that the heap takes later would look like
// something left behind. A later count can equal the first only when the chains created in between
// are gone.
constexpr DWORD kMipmap = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;

// Members left out keep SurfaceRequest's defaults. Some mipmap entries go down to a single texel:
// 64 x 64 has 7 levels (64, 32, 16, 8, 4, 2, 1), and 1024 x 2 has 11, counted along the longer
// side. The random test picks from this table too, so a new entry can change its history.
const SurfaceRequest kEveryKind[] = {
    {.caps = DDSCAPS_PRIMARYSURFACE, .count = 3},
    {.size = {50, 21}},
    {.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM, .size = {33, 7}},
    {.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE, .count = 2},
    {.caps = DDSCAPS_ZBUFFER, .size = {70, 30}, .format = kZ16},
    {.caps = DDSCAPS_ZBUFFER, .format = kZ16},
    {.caps = DDSCAPS_ZBUFFER | DDSCAPS_NONLOCALVIDMEM, .size = {40, 9}, .format = kZ24Stencil8},
    {.caps = DDSCAPS_TEXTURE, .size = {20, 20}, .format = kArgb4444},
    {.caps = DDSCAPS_TEXTURE | DDSCAPS_3DDEVICE},
    {.caps = DDSCAPS_TEXTURE, .size = {40, 8}, .format = kPalette1, .direct3d = false},
    {.caps = DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, .size = {16, 16}, .format = kPalette4},
    {.caps = DDSCAPS_TEXTURE, .size = {16, 16}, .format = kBumpDuDv},
    {.caps = kMipmap, .size = {64, 64}, .format = kArgb8888, .count = 7},
    {.caps = kMipmap, .size = {16, 16}, .format = kRgb565},
    {.caps = kMipmap, .size = {32, 32}, .format = kPalette8, .count = 3},
    {.caps = kMipmap | DDSCAPS_NONLOCALVIDMEM, .size = {1024, 2}, .format = kRgb565, .count = 11},
    {.caps = kMipmap, .size = {2, 512}, .format = kPalette8, .count = 10},
    {.size = {34, 10}, .format = FourCC(four_cc::kYuy2)},
    {.caps = DDSCAPS_VIDEOPORT, .size = {34, 10}, .format = FourCC(four_cc::kYuy2)},
    {.caps = DDSCAPS_TEXTURE | DDSCAPS_NONLOCALVIDMEM, .size = {34, 10}, .format = FourCC(four_cc::kUyvy)},
    {.size = {36, 1}, .format = FourCC(four_cc::kZlm0), .direct3d = false},
    {.size = {30, 10}, .format = FourCC(four_cc::kZlm1, 16)},
    {.size = {100, 50}, .format = FourCC(four_cc::kZlm4, 16)},
    {.caps = kMipmap, .size = {200, 40}, .format = FourCC(four_cc::kZlm5, 32), .count = 3},
    {.caps = kMipmap, .size = {528, 496}, .format = FourCC(four_cc::kZlm5, 32), .count = 6},
};

// Blocks are counted as well as bytes, so a heap with as much free memory as before but another
// number of blocks still differs. The defaulted comparison takes in each member, including one
// added later.
struct Holdings {
    ULONG freeVideoMemory;
    int heapBlocks;
    int poolBlocks;
    std::size_t agpBlocks;
    sim::LiveBlocks miniport;

    bool operator==(const Holdings&) const = default;
};

// Between two clients.
Holdings HoldingsOf(DirectDrawRig& rig) {
    // This is not a passive look: each call destroys the local object before it counts.
    rig.directDraw.DestroyLocal();
    const sim::AgpHeap* agp = rig.directDraw.Agp();
    int heapBlocks = 0;
    for ([[maybe_unused]] const HeapBlock& block : rig.Pdev().offscreen.videoHeap.blocksByAddress)
        ++heapBlocks;
    return {rig.directDraw.Available()->free, heapBlocks, rig.engine.LivePoolBlocks(),
            agp ? agp->Blocks().size() : 0, rig.miniport.Memory().Live()};
}

// The heap takes its records from pages that it keeps, so have it take enough of them beforehand.
void WarmUp(DirectDrawRig& rig) {
    // The list holds all the surfaces at once and releases them on return. Made and destroyed one
    // by one, they could reuse the same few records, and the heap would need no further pages.
    std::list<SurfaceChain> chains;
    for (int i = 0; i < 160; ++i) chains.emplace_back(rig.directDraw, SurfaceRequest{.size = {8, 8}});
}

// The range is half open: end is the first byte past the block. As start is declared first, the
// defaulted ordering sorts by start and then by end, which ExpectSoundLayout relies on.
struct Range {
    const BYTE* start;
    const BYTE* end;

    // The check takes the comparison with 0 that a defaulted <=> makes for a null pointer.
    auto operator<=>(const Range&) const = default;  // NOLINT(modernize-use-nullptr)
};

// What the heaps themselves say of an allocation.
Range BlockOf(DirectDrawRig& rig, const VidMemAllocation& allocation) {
    if (allocation.bNonLocal) {
        const auto* start = reinterpret_cast<const BYTE*>(allocation.fpAgp);
        return {start, start + rig.directDraw.Agp()->Blocks().at(allocation.fpAgp)};
    }
    const HeapBlock& block = *allocation.pBlock;
    EXPECT_EQ(block.state, BlockState::Permanent);
    const BYTE* start = block.pHeap->pjBase + block.ulOffset;
    return {start, start + block.cjSize};
}

void ExpectInside(const sim::DdSurface& surface, Range block) {
    if (FourCCOf(surface) == four_cc::kZlm1) return;
    // The last row counts as a full pitch, or as its own bytes where those are more. With 10 rows,
    // a pitch of 64 and 60 bytes to a row, 9 * 64 + 64 = 640 bytes must fit in the block; with 80
    // bytes to a row, 656.
    const int lastRow = std::max<int>(surface.RowBytes(), surface.Pitch());
    EXPECT_GE(surface.Memory(), block.start);
    EXPECT_LE(surface.Memory() + (surface.Size().cy - 1) * surface.Pitch() + lastRow, block.end);
    EXPECT_EQ(RecordOf(&surface)->pvCpu, surface.Memory());
}

void ExpectSoundLayout(DirectDrawRig& rig, const std::list<SurfaceChain>& chains) {
    std::vector<Range> blocks;
    for (const SurfaceChain& chain : chains) {
        const PaletteCopy* copy = RecordOf(&*chain)->pPaletteCopy;
        if (copy) blocks.push_back(BlockOf(rig, *copy->pAllocation));
        // Neither lies in the heaps: a command block is the client's, and locked pages are the miniport's.
        if (FourCCOf(*chain) == four_cc::kZlm0 || FourCCOf(*chain) == four_cc::kZlm4) continue;

        for (int i = 0; i < chain.Count(); ++i) {
            // A surface without an allocation of its own must lie in the block of the one before
            // it, which is still the last in the list. The first surface of a chain therefore
            // needs its own, and the palette copy has to go in before this loop.
            if (const auto* own = RecordOf(&chain[i])->pAllocation) blocks.push_back(BlockOf(rig, *own));
            ExpectInside(chain[i], blocks.back());
        }
    }
    std::ranges::sort(blocks);
    // After the sort it is enough to compare neighbours: if each block ends no later than the next
    // one starts, no two overlap. Blocks may touch, as [0x1000, 0x1800) and [0x1800, 0x2000) do.
    for (std::size_t i = 1; i < blocks.size(); ++i) EXPECT_LE(blocks[i - 1].end, blocks[i].start);
}

bool HasPrimary(const std::list<SurfaceChain>& chains) {
    return std::ranges::any_of(chains, [](const auto& chain) { return chain->Is(DDSCAPS_PRIMARYSURFACE); });
}

// An exclusive client's depth buffers and render targets of the screen's size get its pitch.
class SurfaceLifeByClient : public testing::TestWithParam<bool> {};

TEST_P(SurfaceLifeByClient, EachFailingStepOfEachKindLeavesNothing) {
    DirectDrawRig rig{{}, SmallMode(16)};
    rig.directDraw.SetExclusive(GetParam());
    WarmUp(rig);
    const Holdings atStart = HoldingsOf(rig);

    for (const SurfaceRequest& request : kEveryKind) {
        SCOPED_TRACE(testing::Message{} << "kind " << &request - kEveryKind);
        ForEachFailingStep([&](int step) {
            rig.failures.FailStep(step);
            std::list<SurfaceChain> chains;
            const SurfaceChain& chain = chains.emplace_back(rig.directDraw, request);
            // The result is read before the fault is disarmed, and the fault is disarmed before
            // the checks, so that it cannot strike in them.
            const bool fired = rig.failures.Fired();
            rig.failures.FailStep(0);

            // A failure in video memory may still end well in AGP memory.
            if (chain) ExpectSoundLayout(rig, chains);
            // Without a fault, creation must succeed. If it succeeds in spite of one, the surface
            // must have ended up in AGP memory; the order of the operands in the next check keeps
            // an empty chain from being dereferenced.
            EXPECT_TRUE(chain || fired) << chain.Result();
            EXPECT_TRUE(!fired || !chain || chain->Is(DDSCAPS_NONLOCALVIDMEM));
            chains.clear();
            EXPECT_EQ(HoldingsOf(rig), atStart);
            return fired;
        });
    }
}

// The driver's own counts and records of its surfaces, which a refusal leaves as they were.
auto DriverStateOf(DirectDrawRig& rig) {
    const PDEV& pdev = rig.Pdev();
    // The tuple holds copies, so a state taken earlier does not follow later changes in the PDEV.
    return std::tuple{pdev.directDraw.agp.ulLastOffset, pdev.directDraw.cBumpSurfaces,
                      pdev.directDraw.overlay.dwOverlaySurfaces, pdev.directDraw.frame.bCopyFlip};
}

TEST(SurfaceLife, ARequestThatCannotBeMetChangesNothing) {
    // A texture has no layout for it.
    constexpr DDPIXELFORMAT kLuminanceBumps = [] {
        DDPIXELFORMAT format = kRgb565;
        format.dwFlags = DDPF_BUMPLUMINANCE;
        return format;
    }();
    const SurfaceRequest kUnmeetable[] = {
        {.size = {100, 100}, .count = 2},
        {.size = {320, 240}, .format = kXrgb8888, .count = 3},
        {.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = kLuminanceBumps},
        {.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = FourCC(four_cc::kYv12)},
        {.caps = DDSCAPS_TEXTURE, .size = {8, 8}, .format = FourCC(MakeFourCC("ABCD"))},
        {.caps = DDSCAPS_VIDEOPORT | DDSCAPS_NONLOCALVIDMEM,
         .size = {64, 8},
         .format = FourCC(four_cc::kUyvy)},
        {.caps = kMipmap, .size = {64, 64}, .format = FourCC(four_cc::kZlm4, 16), .count = 2},
        {.caps = kMipmap, .size = {256, 256}, .format = FourCC(four_cc::kZlm5, 32), .count = 5},
    };
    DirectDrawRig rig{{}, SmallMode(16)};
    WarmUp(rig);
    // This chain lives through all the requests, so they are refused with a surface in place. Both
    // baselines are taken after it was made and include it.
    const SurfaceChain bystander = rig.Create({.caps = kMipmap | DDSCAPS_NONLOCALVIDMEM, .size = {16, 16}});
    const Holdings atStart = HoldingsOf(rig);
    const auto driverState = DriverStateOf(rig);

    for (const SurfaceRequest& request : kUnmeetable) {
        SCOPED_TRACE(testing::Message{} << "request " << &request - kUnmeetable);
        // The returned chain is a temporary and is gone before the holdings are counted. A format
        // without a layout must get the same answer as a lack of memory.
        EXPECT_EQ(rig.Create(request).Result(), sim::Refused(DDERR_OUTOFVIDEOMEMORY));
        EXPECT_EQ(HoldingsOf(rig), atStart);
        EXPECT_EQ(DriverStateOf(rig), driverState);
    }
}

INSTANTIATE_TEST_SUITE_P(Clients, SurfaceLifeByClient, testing::Bool());

class SurfaceLifeByChannel : public testing::TestWithParam<ChannelMode> {};

TEST_P(SurfaceLifeByChannel, RandomHistoryKeepsSurfacesApartAndReturnsEverything) {
    Random random{4103};
    DirectDrawRig rig{{.channel = GetParam()}, SmallMode(16)};
    // This comes before the first count, so its effect on the heap is part of the baseline.
    LeaveVideoMemory(rig.Pdev(), 3 << 19);
    WarmUp(rig);
    const Holdings atStart = HoldingsOf(rig);

    std::list<SurfaceChain> chains;
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        const SurfaceRequest& request = random.Pick(kEveryKind);
        if (chains.size() < 12 && !(request.caps & DDSCAPS_PRIMARYSURFACE && HasPrimary(chains))) {
            // Some creations get a fault at a step from 1 to 8. One with fewer steps never reaches
            // it, so the fault is disarmed before the locks and flips below.
            rig.failures.FailStep(random.OneIn(3) ? random.Between(1, 8) : 0);
            // A failed chain leaves the list at once, because HasPrimary and the code below
            // dereference the entries.
            if (!chains.emplace_back(rig.directDraw, request)) chains.pop_back();
            rig.failures.FailStep(0);
        }
        // With no chains, size() - 1 would wrap around in the choice below.
        if (chains.empty()) continue;

        const auto chosen = std::next(chains.begin(), random.Between(0, chains.size() - 1));
        // Two of the four outcomes destroy the chosen chain, which opens gaps between the surfaces
        // that stay, for later requests to fill.
        switch (random.Between(0, 3)) {
            case 0: EXPECT_TRUE((*chosen)[random.Between(0, chosen->Count() - 1)].Lock()); break;
            case 1:
                if ((*chosen)->Is(DDSCAPS_PRIMARYSURFACE)) chosen->Flip();
                break;
            default: chains.erase(chosen);
        }
        ExpectSoundLayout(rig, chains);
    }
    chains.clear();
    EXPECT_EQ(HoldingsOf(rig), atStart);
}

INSTANTIATE_TEST_SUITE_P(Channels, SurfaceLifeByChannel, testing::ValuesIn(kAllChannelModes));

}  // namespace
