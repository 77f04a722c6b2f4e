/*
 * Checks how a table of equal slots hands system memory to offscreen surfaces, takes it back, and
 * reassigns slots once all are in use. A surface's copy.pjBits points into the table's memory, and
 * the slot number is worked out from that.
 */
#include "core/linear_slots.h"

#include "core/offscreen_surface.h"
#include "tests/support/rig.h"

namespace {

OffscreenSurface SurfaceOfBytes(LONG bytes) {
    OffscreenSurface surface{};
    surface.lStride = bytes;
    surface.cLines = 1;
    return surface;
}

TEST(LinearSlots, PrefersSlotsWithoutAValidCopyAndElseTakesTheNext) {
    Rig rig;
    LinearSlotTable table;
    ASSERT_TRUE(InitLinearSlots(table, 100, 3));
    std::vector surfaces(6, SurfaceOfBytes(100));
    const auto slotFor = [&](int i) {
        EXPECT_TRUE(TakeLinearSlot(table, surfaces[i]));
        return (surfaces[i].copy.pjBits - table.pjMemory) / 100;
    };

    OffscreenSurface tooLarge = SurfaceOfBytes(101);
    EXPECT_FALSE(TakeLinearSlot(table, tooLarge));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slotFor(i), i);

    // Without a valid copy, slot 1 goes first. The search then moves on to slot 2, which costs
    // surface 2 its copy.
    DropSystemCopy(surfaces[1]);
    EXPECT_EQ(slotFor(3), 1);
    EXPECT_EQ(slotFor(4), 2);
    EXPECT_FALSE(surfaces[2].copy.bValid);

    // Those who lost their slots give nothing back, so slot 0 is still the next to be taken.
    ReleaseLinearSlot(table, surfaces[1]);
    ReleaseLinearSlot(table, surfaces[2]);
    EXPECT_EQ(slotFor(5), 0);
    EXPECT_TRUE(surfaces[3].copy.bValid && surfaces[4].copy.bValid);

    // Surface 4 held slot 2, so surface 0 gets that one now, having lost slot 0 to surface 5.
    ReleaseLinearSlot(table, surfaces[4]);
    EXPECT_EQ(slotFor(0), 2);
    FreeLinearSlots(table);
}

TEST(LinearSlots, ATableWithoutMemoryRefusesEverybody) {
    ForEachFailingStep([](int step) {
        Rig rig;
        rig.failures.FailStep(step);
        LinearSlotTable table;
        OffscreenSurface surface = SurfaceOfBytes(10);
        const bool made = InitLinearSlots(table, 100, 3);
        // Creation must fail exactly when the armed step struck.
        EXPECT_EQ(made, !rig.failures.Fired());
        EXPECT_EQ(TakeLinearSlot(table, surface), made);
        if (made) FreeLinearSlots(table);
        return rig.failures.Fired();
    });
}

}  // namespace
