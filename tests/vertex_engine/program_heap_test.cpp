// Where programs land in the program memory, and how a cache half is carved.
#include <algorithm>
#include <memory>

#include "tests/vertex_engine/builder_rig.h"

namespace {

class Heap {
public:
    // By default the resident code takes 216 units of eight words. That fills page 0 and 88 units
    // of page 1, which is why the first placement expected below is 128 + 88.
    Heap(ULONG pages, bool lanes, ULONG residentUnits = 216) : memory_(pages * 1024), lanes_(pages - 1) {
        InitProgramHeap(heap, {memory_.data(), kProgramBus, pages * kPageSize},
                        lanes ? lanes_.data() : nullptr);
        SP_PlaceCode(heap, 8 * residentUnits, RecordKind::Resident);
    }

    // The first unit, or -1.
    int Place(ULONG words, int kind) {
        const CodePlacement placement = SP_PlaceCode(heap, words, RecordKind(kind));
        if (!placement) return -1;
        // The engine's address and the CPU's pointer must name the same word, at four bytes a
        // word. The result is in units of 32 bytes, 128 to a page.
        EXPECT_EQ(placement.ulBusAddress - kProgramBus, 4u * (placement.pCode - memory_.data()));
        return (placement.ulBusAddress - kProgramBus) / 32;
    }

    ProgramHeap heap;

private:
    Dwords memory_;
    std::vector<PageLanes> lanes_;
};

TEST(ProgramHeap, PacksEachStageIntoItsLane) {
    Heap lanes{16, true};
    EXPECT_EQ(lanes.Place(9, 2), 128 + 88);
    EXPECT_EQ(lanes.Place(8, 5), 128 + 90);
    EXPECT_EQ(lanes.Place(8, 3), 256 + 13);
    EXPECT_EQ(lanes.Place(8 * 40, 4), 256 + 58) << "runs on into the first lane";
    // The 50 units free from 128 + 91 end where the program at 256 + 13 starts. So 51 units go to
    // the next page, and the 50 of the next line fit exactly.
    EXPECT_EQ(lanes.Place(8 * 51, 2), 384 + 88);
    EXPECT_EQ(lanes.Place(8 * 50, 2), 128 + 91);
    EXPECT_EQ(lanes.Place(8 * 43, 2), 256 + 98);
    EXPECT_EQ(lanes.Place(2917, 2), 512 + 88) << "the longest shader takes four pages";
    EXPECT_EQ(lanes.Place(8 * 128, 3), 1024 + 13);
}

TEST(ProgramHeap, NeverOverlapsProgramsNorLeavesTheMemory) {
    Random random{1};
    for (int round = 0; round < 200 && !HasFailure(); ++round) {
        const int pages = random.Between(16, 24);
        const int resident = random.OneIn(2) ? 216 : random.Between(1, 255);
        Heap heap{ULONG(pages), round % 4 != 0, ULONG(resident)};
        // The second turn runs on a reset heap, in which the resident units must still be kept
        // clear.
        for (int reset = 0; reset < 2; ++reset, ResetProgramHeap(heap.heap)) {
            std::vector<bool> taken(pages * 128);
            std::fill_n(taken.begin(), resident, true);
            for (int refusals = 0; refusals < 10;) {
                const int words = random.Between(1, random.OneOf({100, 500, 1100, 3500}));
                const int first = heap.Place(words, random.Between(2, 6));
                refusals += first < 0;
                for (int unit = 0; first >= 0 && unit * 8 < words; ++unit) {
                    // The bounds check of at() also catches a program that runs past the last
                    // page.
                    ASSERT_FALSE(taken.at(first + unit)) << "round " << round;
                    taken[first + unit] = true;
                }
            }
            EXPECT_GT(std::ranges::count(taken, true), pages * 128 / 4);
        }
    }
}

TEST(CacheHalf, KeepsRoomForTheFreeBlocksHeader) {
    const auto half = std::make_unique<CacheHalf>();
    InitCacheHalf(*half);
    EXPECT_EQ(CarveNode(*half, 30000)->iSelf, 1051u);
    CarveNode(*half, 17000);
    while (half->Node(half->iFreeBlock).cDwords > 121) CarveNode(*half, 0);

    const ULONG free = half->Node(half->iFreeBlock).cDwords;
    EXPECT_EQ(CarveNode(*half, free - 41), nullptr);
    // The node takes all but the last 21 words of the half, where the free block now starts. With
    // no more than that left, even an empty request is refused.
    EXPECT_EQ(CarveNode(*half, 45)->cDwords, free - 21);
    EXPECT_EQ(half->iFreeBlock, 65536u - 21);
    EXPECT_EQ(CarveNode(*half, 0), nullptr);
}

}  // namespace
