#include <tuple>

#include "sim/engine/event.h"
#include "sim/engine/objects.h"
#include "tests/display_config/config_rig.h"

namespace {

TEST(MpAlloc, HandsOutZeroedBlocksAndRefusesWhatCannotBeHad) {
    ConfigRig rig;
    const HANDLE handle = rig.miniport.Handle(0);

    auto* bytes = static_cast<BYTE*>(MpAlloc(100, handle));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
    EXPECT_EQ(rig.miniport.Requests<ioctl::AllocateMemory>(), std::vector<ULONG>{108});
    EXPECT_TRUE(MpFree(bytes));

    EXPECT_EQ(MpAlloc(100, nullptr), nullptr);
    EXPECT_EQ(MpAlloc(0xFFFFFFFC, handle), nullptr);
    EXPECT_FALSE(MpFree(nullptr));
    EXPECT_EQ(rig.MiniportBlocks(), 0);
}

TEST(Board, IsSharedByBothHeadsAndGoesWithTheLast) {
    ConfigRig rig;
    ASSERT_TRUE(rig.Head(1).EnablePdev(kSecondMode));
    ASSERT_TRUE(rig.Head(0).EnablePdev(kFirstMode));
    EXPECT_EQ(rig.Pdev(0).pBoard, rig.Pdev(1).pBoard);
    EXPECT_EQ(rig.Board().cReferences, 2u);
    EXPECT_EQ(rig.Pdev(1).pConfig, &rig.Config(1));
    EXPECT_EQ(rig.Config(1).iHead, 1u);

    rig.Head(1).Disable();
    EXPECT_EQ(rig.Board().cReferences, 1u);
    EXPECT_FALSE(rig.Config(1).bBound);
    EXPECT_EQ(rig.Config(1).ppdev, nullptr) << "the other head must not follow a freed PDEV";
    EXPECT_EQ(rig.Config(1).pHeap, nullptr);

    rig.Head(0).Disable();
    EXPECT_FALSE(rig.Shared().boardSlot.bCreated);
    EXPECT_EQ(rig.Shared().boardSlot.pBoard, nullptr);
    EXPECT_EQ(rig.miniport.Memory().Live(), sim::LiveBlocks{});
}

TEST(Board, AFailedAttachLeavesNothing) {
    ConfigRig rig;
    BoardSlot& slot = rig.Shared().boardSlot;
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        BoardRecord* board = BoardAttach(rig.miniport.Handle(0), slot);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        EXPECT_EQ(board == nullptr, fired);
        if (board) BoardDetach(rig.miniport.Handle(0), slot, *board);
        EXPECT_FALSE(slot.bCreated);
        EXPECT_EQ(rig.miniport.Memory().Live(), sim::LiveBlocks{});
        return fired;
    });
}

TEST(Board, AHeadWithoutItsHeadObjectIsRefused) {
    ConfigRig rig;
    ASSERT_TRUE(rig.Head(0).EnablePdev(kFirstMode));
    BoardRecord& board = rig.Board();
    HeadObject* const headObject = board.apHeadObject[1];
    board.apHeadObject[1] = nullptr;

    EXPECT_FALSE(rig.Head(1).EnablePdev(kSecondMode));
    EXPECT_EQ(board.cReferences, 1u);
    EXPECT_FALSE(rig.Config(1).bBound);

    board.apHeadObject[1] = headObject;
    ASSERT_TRUE(rig.Head(1).EnablePdev(kSecondMode));
    EXPECT_EQ(rig.Pdev(1).pHeadObject, headObject);
}

TEST(Board, SplitsVideoMemoryAtTheSecondHeadsReservation) {
    ConfigRig rig;
    rig.Shared().info.cjMemoryOnBoard = 0x1000000;
    rig.Shared().info.cjMemoryAdded = 0x1000000;
    rig.miniport.EditReplies<ioctl::GetTvSettings>([](TvSettings& reply) {
        reply = {0x300000, 0x100000, 77, {}};
    });
    ASSERT_TRUE(rig.Head(0).EnablePdev(kFirstMode));

    EXPECT_EQ(rig.Config(0).window.ulStart, 0u);
    EXPECT_EQ(rig.Config(0).window.ulEnd, 0x1C00000u);
    EXPECT_EQ(rig.Config(1).window.ulStart, 0x1C00000u);
    EXPECT_EQ(rig.Config(1).window.ulEnd, 0x2000000u);
    EXPECT_EQ(rig.Config(0).reservation.ulBandwidth, 77u);
}

TEST(Board, TheSecondHeadStaysItselfAfterAFailedModeChange) {
    ConfigRig rig;
    rig.EnableBoth();
    rig.miniport.Refuse<ioctl::SetHeadMode>(
        [](const HeadModeRequest& request) { return request.layout.ulWidth == 800; });

    EXPECT_FALSE(rig.Head(1).ChangeMode({800, 600, 16}));
    EXPECT_EQ(rig.Config(1).iHead, 1u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST(Board, AConfigurationIsResetWithItsPdevAndLoadedAfreshWithTheNext) {
    ConfigRig rig;
    rig.EnableBoth();
    DisplayConfig& config = rig.Config(1);
    config.panning = {2, pan_type::kFromCenter, TRUE};
    config.zoom.rclZoom = {0, 0, 64, 48};
    config.ptlPointer = {5, 6};
    config.ulTvVideoSupport = 7;

    rig.Head(1).Disable();
    EXPECT_FALSE(config.bBound);
    EXPECT_EQ(config.ppdev, nullptr);
    EXPECT_TRUE(config.bCommit);
    EXPECT_EQ(config.current.layout.ulWidth, 0u);
    const PanningParams& panning = config.panning;
    EXPECT_EQ(std::tuple(panning.ulZoomDivisor, panning.ulPanningType, panning.bNotifyOnly),
              std::tuple(1u, pan_type::kAtEdge, FALSE));
    EXPECT_EQ(std::tuple(config.clone.bDualCrtc, config.merge.bEnabled, config.merge.bHorizontal),
              std::tuple(1u, 0u, 1u));
    const ZoomParams& zoom = config.zoom;
    EXPECT_EQ(std::tuple(zoom.rclZoom, zoom.ulFiltering, zoom.ulPanningType, zoom.rclDesktop),
              std::tuple(RECTL{}, kZoomUnfiltered, pan_type::kNever, RECTL{}));
    const TvVideoParams& tv = config.tvVideo;
    EXPECT_EQ(std::tuple(tv.ulAspectRatio, tv.ulPreserveCrop, tv.ulPreserveAspect, tv.ulSyncMethod,
                         tv.ulFieldScaling),
              std::tuple(87381u, 0u, 2u, 1u, 0u))
        << "4:3 as 16.16";
    EXPECT_EQ(config.ulTvVideoSupport, 7u) << "kept";
    EXPECT_EQ(config.ptlPointer, (POINTL{0, 0}));

    // Panning starts unzoomed again, whatever the configuration held, with the type that was saved.
    rig.miniport.Registry().headDwords[1][u"RuvidIdaroPanningType"] = pan_type::kFromCenter;
    config.panning = {4, pan_type::kReportOnly, TRUE};
    rig.Enable(1, kSecondMode);
    EXPECT_EQ(std::tuple(panning.ulZoomDivisor, panning.ulPanningType, panning.bNotifyOnly),
              std::tuple(1u, pan_type::kFromCenter, FALSE));
    EXPECT_TRUE(config.bBound);
}

class NotifyEvents : public testing::Test {
protected:
    bool Register(sim::Event& event, FLONG mask) {
        return head.RegisterNotifyEvent({}, event.UserHandle(), mask, rig.miniport.Handle(0));
    }

    ConfigRig rig;
    HeadObject& head = *rig.Enable().pHeadObject;
    const int blocksBefore = rig.MiniportBlocks();
    sim::Event first;
    sim::Event second;
};

TEST_F(NotifyEvents, KeepOneRecordWithTheUnionOfTheMasks) {
    ASSERT_TRUE(Register(first, notify::kWindowPanned));
    ASSERT_TRUE(Register(first, notify::kMonitor));
    ASSERT_TRUE(Register(second, notify::kWindowMustPan | 0x10));
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore + 2);

    head.SignalNotifyEvents(notify::kWindowMustPan);
    head.SignalNotifyEvents(notify::kWindowPanned | notify::kMonitor);
    EXPECT_TRUE(head.UnregisterNotifyEvent(first.UserHandle(), notify::kWindowPanned));
    head.SignalNotifyEvents(notify::kWindowPanned);
    head.SignalNotifyEvents(notify::kMonitor);
    EXPECT_EQ(first.TimesSignalled(), 2);
    EXPECT_EQ(second.TimesSignalled(), 1);

    EXPECT_TRUE(head.UnregisterNotifyEvent(first.UserHandle(), notify::kMonitor));
    EXPECT_TRUE(head.UnregisterNotifyEvent(second.UserHandle(), notify::kWindowMustPan));
    EXPECT_FALSE(head.UnregisterNotifyEvent(first.UserHandle(), notify::kMonitor));
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

// The records go back to the miniport; the driver objects are the graphics engine's to delete.
TEST_F(NotifyEvents, AreForgottenAllAtOnceWithoutTheirDriverObjects) {
    ASSERT_TRUE(Register(first, notify::kWindowPanned));
    ASSERT_TRUE(Register(second, notify::kMonitor));
    const std::string objectsMapped = rig.engine.LiveObjects();

    head.ClearNotifyEvents();
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
    EXPECT_EQ(rig.engine.LiveObjects(), objectsMapped);
    head.SignalNotifyEvents(notify::kAll);
    EXPECT_EQ(first.TimesSignalled() + second.TimesSignalled(), 0);
    EXPECT_FALSE(head.UnregisterNotifyEvent(first.UserHandle(), notify::kAll));

    // As the engine does when the tool's process ends.
    auto& mappings = rig.engine.Objects().eventMappings;
    for (const sim::EventMapping* pMapping : mappings.All()) mappings.Remove(pMapping);
}

TEST_F(NotifyEvents, AFailedRegistrationLeavesNoRecordAndNoMapping) {
    const std::string objectsBefore = rig.engine.LiveObjects();
    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        const bool registered = Register(first, notify::kConfiguration);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        EXPECT_EQ(registered, !fired);
        EXPECT_EQ(head.UnregisterNotifyEvent(first.UserHandle(), notify::kAll), registered);
        EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
        EXPECT_EQ(rig.engine.LiveObjects(), objectsBefore);
        return fired;
    });
}

TEST(DisplayMemory, BlocksAreAlignedAndGoBackToTheHeap) {
    ConfigRig rig;
    rig.Enable(1);
    const DisplayConfig& config = rig.Config(1);
    const ULONG freeBefore = HeapGetFreeSpace(*config.pHeap);

    DisplayMemoryList memory;
    DisplayMemoryBlock* odd = memory.AllocDisplayMemory(config, 1001, 1);
    DisplayMemoryBlock* aligned = memory.AllocDisplayMemory(config, 5000, 64);
    ASSERT_TRUE(odd && aligned);
    EXPECT_GE(odd->ulChipAddress, config.window.ulStart);
    EXPECT_GE(aligned->ulChipAddress, odd->ulChipAddress + 1001);
    EXPECT_EQ(aligned->ulChipAddress % 64, 0u);

    EXPECT_TRUE(CanAllocDisplayMemory(config, 1000, 1));
    EXPECT_FALSE(CanAllocDisplayMemory(config, freeBefore, 1));
    EXPECT_EQ(memory.AllocDisplayMemory(config, freeBefore, 1), nullptr);
    EXPECT_FALSE(CanAllocDisplayMemory(rig.Config(0), 1000, 1)) << "that head has no heap";

    EXPECT_EQ(memory.DisplayMemoryAddress(*odd), odd->ulChipAddress);
    DisplayMemoryList other;
    EXPECT_EQ(other.DisplayMemoryAddress(*odd), 0u) << "not in that list";
    EXPECT_FALSE(other.FreeDisplayMemory(*odd));

    EXPECT_TRUE(memory.FreeDisplayMemory(*odd));
    EXPECT_TRUE(memory.FreeDisplayMemory(*aligned));
    EXPECT_EQ(HeapGetFreeSpace(*config.pHeap), freeBefore);
}

TEST(DisplayMemory, TheHeapIsAskedBeforeTheMiniportAndAFailureGivesAllBack) {
    ConfigRig rig;
    rig.Enable(1);
    const DisplayConfig& config = rig.Config(1);
    const ULONG freeBefore = HeapGetFreeSpace(*config.pHeap);
    const int blocksBefore = rig.MiniportBlocks();
    DisplayMemoryList memory;

    const std::size_t allocationsBefore = rig.miniport.Requests<ioctl::AllocateMemory>().size();
    EXPECT_EQ(memory.AllocDisplayMemory(config, freeBefore + 1, 1), nullptr);
    EXPECT_EQ(rig.miniport.Requests<ioctl::AllocateMemory>().size(), allocationsBefore)
        << "a block that the heap cannot give costs the miniport nothing";

    ForEachFailingStep([&](int step) {
        rig.failures.FailStep(step);
        DisplayMemoryBlock* block = memory.AllocDisplayMemory(config, 4096, 64);
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);

        EXPECT_EQ(block == nullptr, fired);
        if (block) {
            EXPECT_TRUE(memory.FreeDisplayMemory(*block));
        }
        EXPECT_EQ(HeapGetFreeSpace(*config.pHeap), freeBefore);
        EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
        return fired;
    });
}

}  // namespace
