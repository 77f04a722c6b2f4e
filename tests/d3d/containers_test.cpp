// The handle tables, the pointer map, the counted memory and the small arithmetic around them.
#include <map>
#include <vector>

#include "d3d/bits.h"
#include "d3d/fvf.h"
#include "d3d/handle_table.h"
#include "d3d/pointer_map.h"
#include "d3d/system_memory.h"
#include "tests/support/random.h"
#include "tests/support/rig.h"

namespace {

TEST(HandleTable, HandsOutTheLowestFreeHandleAndKeepsItsElementsWhileItGrows) {
    Rig rig;
    HandleTable<DWORD>* table;
    // With room for 4, handles 1 to 3 fit, because 0 is not handed out. Handle 4 makes the table
    // grow to 8.
    ASSERT_TRUE(HandleTableCreate(table, 4));
    std::vector<DWORD*> elements;
    for (DWORD expected = 1; expected <= 4; ++expected) {
        DWORD handle;
        elements.push_back(HandleTableAllocNext(table, handle));
        EXPECT_EQ(handle, expected);
        // A new element must read as zero. Its own handle is then stored in it, so that the visits
        // below can be checked by value.
        EXPECT_EQ(std::exchange(*elements.back(), handle), 0u);
    }
    EXPECT_EQ(table->dwCapacity, 8u);

    HandleTableFree(table, 2);
    // Asking for a handle that is in use gives back its element, at the address it had before the
    // table grew. Callers may therefore keep pointers to elements.
    EXPECT_EQ(HandleTableAllocAt(table, 3), elements[2]);
    *HandleTableAllocAt(table, 300) = 300;
    // The table grows to twice the handle asked for: 2 * 300 = 600.
    EXPECT_EQ(table->dwCapacity, 600u);

    std::vector<DWORD> visited;
    HandleTableForEach(table, [&](DWORD value) { visited.push_back(value); });
    // Visits go in rising order and skip the freed handle 2 and the gap below 300.
    EXPECT_EQ(visited, (std::vector<DWORD>{1, 3, 4, 300}));
    visited.clear();
    // A callback that returns false ends the walk after the element it was given, so 3 is still
    // visited and 4 is not.
    HandleTableForEach(table, [&](DWORD value) {
        visited.push_back(value);
        return value != 3;
    });
    EXPECT_EQ(visited, (std::vector<DWORD>{1, 3}));

    DWORD handle;
    HandleTableAllocNext(table, handle);
    // The freed 2 lies below the handles in use and is therefore handed out again before any new
    // one.
    EXPECT_EQ(handle, 2u);
    HandleTableDestroy(table);
    EXPECT_EQ(HandleTableLookup(table, 1), nullptr);
}

TEST(HandleTable, RefusesHandlesWhoseSlotsCannotBeCounted) {
    Rig rig;
    HandleTable<DWORD>* table;
    ASSERT_TRUE(HandleTableCreate(table, 4));
    // Twice 0x20000000 slots of 4 bytes each come to 2^32 bytes, which is 0 in 32 bits, and twice
    // 0x80000001 wraps to 2. Without a limit such a handle would get a table far too small for it.
    for (DWORD handle : {0u, 0x20000000u, 0x20000001u, 0x80000000u, 0x80000001u, 0xFFFFFFFFu}) {
        EXPECT_EQ(HandleTableAllocAt(table, handle), nullptr) << handle;
        EXPECT_EQ(HandleTableLookup(table, handle), nullptr) << handle;
        EXPECT_FALSE(HandleTableIsUsed(table, handle)) << handle;
        HandleTableFree(table, handle);
    }
    EXPECT_EQ(table->dwCapacity, 4u);

    // A slot is taken only in range and only once; growing is for the callers.
    DWORD* const element = HandleTableAllocAt(table, 3);
    EXPECT_TRUE(HandleTableIsUsed(table, 3));
    EXPECT_EQ(HandleTableAllocSlot(*table, 3), nullptr);
    EXPECT_EQ(HandleTableAllocSlot(*table, 4), nullptr);
    EXPECT_EQ(HandleTableAllocAt(table, 3), element);
    // Asking again for the same handle must not count it twice.
    EXPECT_EQ(table->dwUsed, 1u);
    HandleTableFree(table, 3);
    // The second free must leave the count alone, or it would wrap below 0.
    HandleTableFree(table, 3);
    EXPECT_EQ(table->dwUsed, 0u);
    EXPECT_FALSE(HandleTableIsUsed(table, 3));
    EXPECT_FALSE(HandleTableIsUsed(nullptr, 1));
    HandleTableDestroy(table);
}

TEST(HandleTable, StaysWholeWhenMemoryIsShort) {
    // The callback returns whether the chosen failure took place, which tells the loop whether
    // that step was reached.
    ForEachFailingStep([](int step) {
        Rig rig;
        rig.failures.FailStep(step);
        HandleTable<DWORD>* table;
        HandleTableCreate(table, 2);
        DWORD made = 0;
        for (int i = 0; i < 3; ++i) {
            DWORD handle;
            const bool exists = HandleTableAllocNext(table, handle);
            // A failed allocation must also set the handle to 0, so that a caller does not go on
            // with an old value.
            EXPECT_EQ(handle, exists ? ++made : 0);
        }
        // Without a table nothing is made. A table of 2 has room for handle 1 alone, so the second
        // allocation has to grow it. If that fails, the third tries again and gets handle 2,
        // making two in all.
        EXPECT_EQ(made, !table ? 0u : rig.failures.Fired() ? 2u : 3u);
        HandleTableDestroy(table);
        return rig.failures.Fired();
    });
}

TEST(PointerMap, AgreesWithAStandardMap) {
    Rig rig;
    Random random{1};
    BYTE keys[24];
    BYTE values[256];
    PointerMap* map = PointerMapCreate();
    ASSERT_NE(map, nullptr);
    // A null value in the model stands for a missing key, since model[key] creates an entry
    // whenever it is read.
    std::map<const void*, void*> model;
    for (BYTE& value : values) {
        const void* const key = &random.Pick(keys);
        if (random.OneIn(3)) {
            EXPECT_EQ(PointerMapRemove(map, key), std::exchange(model[key], nullptr));
        } else {
            // Inserting succeeds only for a new key. For one already present the old value stays,
            // as in the model.
            EXPECT_EQ(PointerMapInsert(*map, key, &value), !model[key]);
            if (!model[key]) model[key] = &value;
        }
        for (const BYTE& other : keys) ASSERT_EQ(PointerMapFind(map, &other), model[&other]);
        std::vector<void*> visited;
        PointerMapForEach(map, [&](void* found) { visited.push_back(found); });
        std::vector<void*> expected;
        for (const auto& entry : model) {
            if (entry.second) expected.push_back(entry.second);
        }
        ASSERT_EQ(visited, expected) << "in the order of the keys";
    }
    // A null key is refused.
    EXPECT_FALSE(PointerMapInsert(*map, nullptr, values));
    for (const BYTE& key : keys) PointerMapRemove(map, &key);
    EXPECT_TRUE(PointerMapIsEmpty(map));
    PointerMapDestroy(map);
    EXPECT_EQ(map, nullptr);
}

// Destroying a map that still holds entries frees their nodes too; a missing map holds nothing.
TEST(PointerMap, GoesWithAllItsNodes) {
    Rig rig;
    const auto before = rig.engine.LivePoolBlocks();
    BYTE keys[16];
    PointerMap* map = PointerMapCreate();
    ASSERT_NE(map, nullptr);
    for (BYTE& key : keys) ASSERT_TRUE(PointerMapInsert(*map, &key, &key));
    PointerMapDestroy(map);
    EXPECT_EQ(map, nullptr);
    EXPECT_EQ(rig.engine.LivePoolBlocks(), before);

    // The first call set the pointer to null, so destroying again must do nothing.
    PointerMapDestroy(map);
    EXPECT_EQ(PointerMapFind(nullptr, keys), nullptr);
    EXPECT_EQ(PointerMapRemove(nullptr, keys), nullptr);
    EXPECT_TRUE(PointerMapIsEmpty(nullptr));
}

TEST(D3DMemory, AlignsItsBlocksAndFreesNothingThatIsNotOutstanding) {
    Rig rig;
    Aligned16Block* const block = AllocAligned16(100);
    auto* const bytes = static_cast<BYTE*>(GetAligned16Ptr(*block));
    EXPECT_EQ(reinterpret_cast<ULONG_PTR>(bytes) % 16, 0u);
    // Filling all 100 bytes must not reach the bookkeeping, or the next lookup would fail.
    std::fill_n(bytes, 100, 0xFF);
    EXPECT_EQ(GetAligned16Ptr(*block), bytes);
    // The marker is what identifies an aligned block; without it no pointer is given out.
    block->ulMarker = 0;
    EXPECT_EQ(GetAligned16Ptr(*block), nullptr);

    // An aligned block can be freed only by its own function. That one still works with the marker
    // gone, and refuses the second time.
    EXPECT_FALSE(D3DFreeMem(block));
    EXPECT_TRUE(FreeAligned16(block));
    EXPECT_FALSE(FreeAligned16(block));
    // Neither size fits in 32 bits: the first leaves no room for the block's extra bytes, and
    // 0x4000001 matrices of 64 bytes would wrap to just 64.
    EXPECT_EQ(AllocAligned16(0xFFFFFFF0), nullptr);
    EXPECT_EQ(D3DAllocArray<D3DMATRIX>(0x4000001), nullptr);
}

TEST(D3DBits, RoundsSizesAndTakesMasksApart) {
    // Powers of two stay as they are and 0 becomes 1. For 0x80000000 the answer is 0, so a result
    // of 0 has to be expected for large sizes.
    const std::pair<ULONG, ULONG> sizes[] = {
        {0, 1}, {1, 1}, {3, 4}, {1024, 1024}, {0x7FFFFFFF, 0x80000000}, {0x80000000, 0}};
    for (const auto& [size, rounded] : sizes) EXPECT_EQ(NextPowerOfTwo(size), rounded) << size;

    // The full mask has a width of 32 and the empty one has shift and width 0, the two cases where
    // a loop over the bits could run astray.
    for (const ChannelMask& expected :
         {ChannelMask{0xF800, 11, 5}, {0xFF0000, 16, 8}, {0xFFFFFFFF, 0, 32}, {0, 0, 0}}) {
        EXPECT_EQ(MaskShiftAndWidth(expected.dwMask).dwShift, expected.dwShift);
        EXPECT_EQ(MaskShiftAndWidth(expected.dwMask).dwBits, expected.dwBits);
    }
}

TEST(Fvf, PlacesEveryElement) {
    // Three coordinates and two weights fill words 0 to 4, the normal 5 to 7, then come point size
    // at 8 and specular at 9. The texture sets take 3, 1 and, by default, 2 words from 10 on,
    // ending at 16. The size given for set 3 is ignored, because the format has only three sets.
    const FvfLayout layout =
        DecodeFvf(D3DFVF_XYZB2 | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_SPECULAR | D3DFVF_TEX3 |
                  D3DFVF_TEXCOORDSIZE3(0) | D3DFVF_TEXCOORDSIZE1(1) | D3DFVF_TEXCOORDSIZE4(3));
    EXPECT_EQ(
        (std::vector{layout.cBetas, layout.iNormal, layout.iPointSize, layout.iSpecular, layout.cDwords}),
        (std::vector<ULONG>{2, 5, 8, 9, 16}));
    // Sets that the format lacks point to the end of the vertex and have no components.
    EXPECT_EQ(std::to_array(layout.aiTexSet), (std::array<ULONG, 8>{10, 13, 14, 16, 16, 16, 16, 16}));
    EXPECT_EQ(std::to_array(layout.acTexComponents), (std::array<ULONG, 8>{3, 1, 2}));
    // Both come to 8 words of 4 bytes: 4 + 1 + 1 + 2 for the transformed vertex, and 3 + 5 for a
    // position with five weights.
    EXPECT_EQ(FvfVertexSize(D3DFVF_TLVERTEX), 32u);
    EXPECT_EQ(FvfVertexSize(D3DFVF_XYZB5), 32u);
}

}  // namespace
