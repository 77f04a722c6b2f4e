/*
 * Takes the driver through its life in a simulated machine: handing over its entry table, enabling
 * and disabling device records, and carrying state across a mode change. Rig supplies the engine,
 * the miniport, the shared block and the heads. The tests edit a miniport reply or a shared field
 * first and then enable a head, because the enable is what picks the change up; the outcome is
 * read from the PDEV. Both heads refer to one board record, so what disabling one of them does
 * depends on whether the other is still enabled.
 */
#include "core/driver.h"
#include "core/mp_call.h"
#include "d3d/pointer_map.h"
#include "display_config/board.h"
#include "sim/engine/event.h"
#include "tests/support/rig.h"

namespace {

TEST(DriverEntry, HandsOverThirtySixEntriesInOrder) {
    Rig rig;
    std::vector<ULONG> indices;
    for (const DRVFN& entry : rig.Driver().Table()) {
        indices.push_back(entry.iFunc);
        EXPECT_NE(entry.pfn, nullptr);
    }

    // Compared as a sequence, so an entry that moves within the driver's table fails here just
    // like one that is added or dropped.
    const std::vector<ULONG> expected = {8,  0,  1,  2,  3,  4,  5,  30, 29, 13, 22, 23,
                                         41, 14, 12, 10, 11, 43, 24, 19, 18, 74, 68, 31,
                                         59, 60, 61, 85, 7,  67, 87, 88, 71, 55, 54, 56};
    EXPECT_EQ(indices, expected);
    EXPECT_EQ(rig.Driver().Version(), 0x30000u);
}

TEST(DriverEntry, WritesOnlyTheFieldsThatFit) {
    sim::Machine machine;
    sim::LinkedImage image;
    // The sizes lie on and just below the ends of the 4-byte fields. With 7 bytes the version fits
    // but the count does not, so only iDriverVersion may be set. The call has to succeed even when
    // nothing fits.
    for (ULONG size : {0, 3, 4, 7, 8, 11, 12}) {
        SCOPED_TRACE(size);
        DRVENABLEDATA data{};
        ASSERT_TRUE(DrvEnableDriver(0, size, &data));
        EXPECT_EQ(data.iDriverVersion != 0, size >= 4);
        EXPECT_EQ(data.c != 0, size >= 8);
        EXPECT_EQ(data.pdrvfn != nullptr, size >= 12);
        EXPECT_NE(DriverSemaphore(), nullptr);
        DrvDisableDriver();
        EXPECT_EQ(machine.engine.LiveObjects(), "");
    }
}

TEST(DriverEntry, FailsWithoutItsSemaphore) {
    sim::Machine machine;
    sim::LinkedImage image;
    // Armed only after the machine and the image exist, so that the failure is left for the
    // enabling of the driver.
    machine.failures.FailStep(1);
    EXPECT_FALSE(sim::Driver{image.EntryPoint()}.IsEnabled());
}

TEST(Pdev, RefusesShortBuffersBeforeAllocatingAnything) {
    Rig rig;
    const DEVMODEW request = SmallMode().ToDevMode();
    GDIINFO gdiInfo;
    DEVINFO devInfo;
    const auto enable = [&](ULONG gdiInfoSize, ULONG devInfoSize) {
        return DrvEnablePDEV(&request, u"", 0, nullptr, gdiInfoSize, &gdiInfo, devInfoSize, &devInfo, nullptr,
                             u"", rig.miniport.Handle(0));
    };

    // Cleared once the rig is built, so that only the two refused calls are counted. Each of them
    // is one byte short in a single buffer, which shows that both sizes are checked: 303 fails
    // against 304, and 299 against 300.
    rig.counters = {};
    EXPECT_EQ(enable(303, 300), nullptr);
    EXPECT_EQ(enable(304, 299), nullptr);
    EXPECT_EQ(rig.counters.allocations, 0);

    const DHPDEV pdev = enable(304, 300);
    EXPECT_NE(pdev, nullptr);
    DrvDisablePDEV(pdev);
    DrvDisablePDEV(nullptr);
}

TEST(Pdev, LearnsItsChipFromTheMiniport) {
    // Only 18 is translated: it becomes type 15, and the reported number is kept in ulChipRaw. For
    // the others the type is the number reported and the raw value stays 0.
    const struct {
        ULONG reported, type, raw;
        bool openGl;
    } cases[] = {{10, 10, 0, false}, {12, 12, 0, false}, {15, 15, 0, true},
                 {16, 16, 0, false}, {17, 17, 0, true},  {18, 15, 18, true}};

    Rig rig;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reported);
        rig.miniport.EditReplies<ioctl::QueryChipType>([&](ULONG& type) { type = c.reported; });
        ASSERT_TRUE(rig.Head(0).EnablePdev(SmallMode()));
        const AdapterIdentity& identity = rig.Pdev().identity;
        EXPECT_EQ(identity.ulChipType, ChipType{c.type});
        EXPECT_EQ(identity.ulChipRaw, c.raw);
        EXPECT_EQ(identity.bOpenGL, c.openGl);
        rig.Head(0).Disable();
    }
}

TEST(Pdev, TakesOnTheStateOfTheMachineAndTheBoard) {
    Rig rig;
    rig.miniport.EditReplies<ioctl::QueryMiscValue>([](ULONG& value) { value = 77; });
    ASSERT_TRUE(rig.Head(0).EnablePdev(SmallMode()));
    EXPECT_EQ(rig.Pdev(0).identity.ulMiscMiniport, 77u);
    EXPECT_FALSE(rig.Pdev(0).identity.bMultiProcessor);
    EXPECT_FALSE(rig.Pdev(0).flState & state::kEngineLock);

    // Head 1 now meets different conditions from head 0. With the query refused, its value falls
    // back to 1 instead of the 77 that head 0 read.
    rig.miniport.Refuse<ioctl::QueryMiscValue>();
    rig.engine.SetProcessorCount(2);
    rig.Shared().bEngineLockInForce = TRUE;
    rig.Shared().info.flCaps = 0x100008;
    ASSERT_TRUE(rig.Head(1).EnablePdev(SmallMode()));
    EXPECT_EQ(rig.Pdev(1).identity.ulMiscMiniport, 1u);
    EXPECT_TRUE(rig.Pdev(1).identity.bMultiProcessor);
    EXPECT_TRUE(rig.Pdev(1).flState & state::kEngineLock);
    EXPECT_EQ(rig.Pdev(1).ulInfoCaps, 0x100008u);
    EXPECT_EQ(rig.Pdev(1).pConfig->iHead, 1u);
}

TEST(Pdev, SignalsTheMiniportsEventWhenAskedTo) {
    Rig rig;
    sim::Event event;
    rig.Shared().hEnableEvent = event.KernelEvent();
    for (int head : {0, 1}) {
        // The flag is clear for head 0 and set for head 1, so the total equals the head number: 0
        // after the first pass, 1 after the second. The event is present both times, so its handle
        // alone must not cause a signal.
        rig.Shared().bSignalOnEnable = head == 1;
        ASSERT_TRUE(rig.Head(head).EnablePdev(SmallMode()));
        EXPECT_EQ(event.TimesSignalled(), head);
    }
}

TEST(Pdev, FailsWhenTheMiniportHasNoSharedBlock) {
    Rig rig;
    rig.miniport.EditReplies<ioctl::QuerySharedBlock>([](auto& reply) { reply.pAdapterShared = nullptr; });
    EXPECT_FALSE(rig.Head(0).EnablePdev(SmallMode()));
}

TEST(Pdev, OnlyTheLastOneShutsTheBoardDown) {
    Rig rig;
    rig.Enable(0);
    const BoardRecord& board = *rig.Enable(1).pBoard;
    EXPECT_EQ(board.cReferences, 2u);

    // Drops the requests made while enabling, so that the count below covers only the first
    // Disable. Head 0 still refers to the board, so no power request may go out yet.
    rig.miniport.Log().clear();
    rig.Head(1).Disable();
    EXPECT_EQ(board.cReferences, 1u);
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadPowerState::kCode), 0);

    rig.Head(0).Disable();
    EXPECT_FALSE(rig.Shared().boardSlot.bCreated);
    EXPECT_EQ(rig.Monitor(0).width, 0);
}

TEST(Pdev, AModeChangeCarriesStateOver) {
    Rig rig;
    PDEV& old = rig.Enable();
    // Distinct values are planted in the old record, so that a field the new one failed to take
    // over shows up. They must arrive unchanged, except for the reset count, which goes up by one
    // from 4 to 5.
    old.ulResetCount = 4;
    old.pointer.ptlPosition = {17, 23};
    old.pointer.sizlShape = {32, 16};
    old.directDraw.bExclusive = true;
    int application = 0, surfaces = 0;
    old.d3d.pSurfaceMap = PointerMapCreate();
    ASSERT_TRUE(old.d3d.pSurfaceMap && PointerMapInsert(*old.d3d.pSurfaceMap, &application, &surfaces));

    ASSERT_TRUE(rig.Head(0).ChangeMode({400, 300, 16}));
    PDEV& pdev = rig.Pdev();
    // Finding the entry under its old key proves that the map came across with its contents. The
    // test created the map, so it also destroys it.
    EXPECT_EQ(PointerMapRemove(pdev.d3d.pSurfaceMap, &application), &surfaces);
    PointerMapDestroy(pdev.d3d.pSurfaceMap);
    EXPECT_EQ(pdev.ulResetCount, 5u);
    EXPECT_EQ(pdev.pointer.ptlPosition, (POINTL{17, 23}));
    EXPECT_EQ(pdev.pointer.sizlShape, (SIZEL{32, 16}));
    EXPECT_TRUE(pdev.directDraw.bExclusive);
    EXPECT_TRUE(pdev.flState & state::kEngineNot2D);
    EXPECT_EQ(rig.Shared().engineOwner, EngineOwner::None);

    // Disabling the old record must not have taken the head from the new one.
    EXPECT_TRUE(pdev.pConfig->bBound);
    EXPECT_EQ(pdev.pConfig->ppdev, &pdev);
    EXPECT_EQ(pdev.pConfig->pHeap, &pdev.offscreen.videoHeap);
}

}  // namespace
