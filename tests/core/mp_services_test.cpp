/*
 * Exercises the driver's chip memory, locked buffer and CRTC register services on a simulated
 * miniport, then the status record page by itself. The service tests build a rig, arm a failure
 * with FailStep where one is wanted, and check what stays allocated or what the chip's registers
 * hold. The status record tests need no rig: they hang a plain vector on AdapterShared, which
 * InitStatusRecords must divide into groups before a record can be asked for.
 */
#include "core/mp_services.h"

#include "core/crtc.h"
#include "core/locked_buffer.h"
#include "core/mp_memory.h"
#include "core/status_records.h"
#include "tests/core/channel_rig.h"

namespace {

TEST(MpServices, ChipMemoryComesWithItsBusAddressAndGoesBackAsItsOwnKind) {
    Rig rig;
    const HANDLE handle = rig.miniport.Handle(0);
    using enum ChipMemoryKind;
    for (const auto& [kind, other] : {std::pair{Pci, Agp}, std::pair{Agp, Pci}}) {
        const ChipMemory memory = MpAllocChipMemory(handle, kind, 2);
        EXPECT_EQ(rig.bus.At(memory.ulBusAddress, 2 * kPageSize).data(), memory.pv);
        // A free under the wrong kind must fail and leave the block alone, since the free after it
        // still has to find it.
        EXPECT_FALSE(MpFreeChipMemory(handle, other, memory.pv));
        EXPECT_TRUE(MpFreeChipMemory(handle, kind, memory.pv));

        rig.failures.FailStep(1);
        EXPECT_FALSE(MpAllocChipMemory(handle, kind, 2));
    }
    EXPECT_EQ(rig.miniport.Memory().Live(), sim::LiveBlocks{});
}

TEST(MpServices, ALockedBufferIsWholePagesAndLeavesNothingBehind) {
    ForEachFailingStep([](int step) {
        Rig rig;
        const HANDLE handle = rig.miniport.Handle(0);
        LockedBufferDesc desc;
        rig.failures.FailStep(step);
        const bool made = AllocLockedSharedBuffer(handle, 4097, desc);
        const bool fired = rig.failures.Fired();
        // Disarmed here so that the free is judged by the descriptor alone. 4097 bytes is one byte
        // over a page, hence 2 pages; a failed allocation leaves 0 pages, and the free then
        // refuses.
        rig.failures.FailStep(0);

        EXPECT_EQ(made, !fired);
        EXPECT_EQ(desc.cPages, made ? 2u : 0u);
        EXPECT_EQ(FreeLockedSharedBuffer(handle, desc), made);
        EXPECT_EQ(rig.miniport.Memory().Live(), sim::LiveBlocks{});
        return fired;
    });
}

TEST(MpServices, CrtcRegistersGoThroughTheMiniportOnlyWithSeveralProcessors) {
    for (const int processors : {1, 2}) {
        ChannelRig rig{{.processors = processors}};
        rig.counters = {};
        for (const CrtcReg reg : {crtc::kStartLow, crtc::kStartTop}) {
            WriteCrtcReg(rig.pdev, reg, 1);
            EXPECT_EQ(rig.chip.Peek(reg), 1);
            // Cleared behind the driver's back, so a read that answered from a remembered value
            // would give 1.
            rig.chip.Poke(reg, 0);
            EXPECT_EQ(ReadCrtcReg(rig.pdev, reg), 0);
        }
        // Two registers, each written once and read once, make 4 calls; the direct route takes
        // three register writes for each such pair, so 6.
        EXPECT_EQ(rig.counters.ioControls, processors > 1 ? 4 : 0);
        EXPECT_EQ(rig.counters.registerWrites, processors > 1 ? 0 : 6);
    }

    ChannelRig rig{{.processors = 2}};
    EXPECT_TRUE(MpWriteCrtcExtReg(rig.pdev, crtc::kStartTop.jIndex, 3));
    EXPECT_EQ(MpReadCrtcExtReg(rig.pdev, crtc::kStartTop.jIndex), 3);
    rig.failures.FailStep(1);
    EXPECT_FALSE(MpWriteCrtcReg(rig.pdev, crtc::kStartLow.jIndex, 3));
    EXPECT_EQ(rig.chip.Peek(crtc::kStartLow), 0);
}

TEST(MpServices, TheVerticalInterruptJoinsTheTrapInterrupt) {
    ChannelRig rig;
    EnableVsyncInterrupt(rig.pdev);
    // Two separate bits, 0x200 and 0x001: a write that replaced the register instead of adding to
    // it would leave one of them.
    EXPECT_EQ(rig.chip.Peek(Reg::InterruptEnable), 0x201u);
}

TEST(StatusRecords, ThePageIsLaidOutInGroupsAndAllDone) {
    AdapterShared shared{};
    EXPECT_FALSE(InitStatusRecords(shared));

    std::vector<StatusRecord> page(73);
    // Every record starts as pending, so the done state checked at the end can only come from
    // InitStatusRecords.
    for (StatusRecord& record : page) record.SetRequest(StatusRequest::FlipOverlay);
    shared.statusPage.pPage = page.data();
    ASSERT_TRUE(InitStatusRecords(shared));

    Dwords firsts;
    for (const StatusRecord* first : shared.statusPage.apFirst) firsts.push_back(first - page.data());
    // Each group begins where the one before it ends: 0 + 2 = 2, 2 + 4 = 6, 6 + 2 = 8, 8 + 2 = 10,
    // 10 + 32 = 42.
    EXPECT_EQ(firsts, (Dwords{0, 2, 6, 8, 10, 42}));
    EXPECT_TRUE(std::ranges::equal(shared.statusPage.acRecords, Dwords{2, 4, 2, 2, 32, 1744}));
    for (const StatusRecord& record : page) EXPECT_EQ(record.ulStatus, 0x10004u);
}

TEST(StatusRecords, EachGroupHandsOutItsRecordsInItsOwnWay) {
    AdapterShared shared{};
    std::vector<StatusRecord> page(73);
    shared.statusPage.pPage = page.data();
    InitStatusRecords(shared);

    for (int i = 2; i < 6; ++i) {
        ASSERT_EQ(FindFreeStatusRecordB(shared), &page[i]);
        page[i].SetRequest(StatusRequest::FlipSecondCrtc);
    }
    EXPECT_EQ(FindFreeStatusRecordB(shared), nullptr);
    page[3].MarkDone();
    EXPECT_EQ(FindFreeStatusRecordB(shared), &page[3]);
    for (int i = 6; i < 8; ++i) page[i].SetRequest(StatusRequest::WaitForFlip);
    EXPECT_EQ(FindFreeStatusRecordC(shared), nullptr);
    EXPECT_EQ(FindFreeStatusRecordD(shared), &page[8]);

    // The 33rd call, with i = 32, comes back to page[10].
    for (int i = 0; i < 33; ++i) EXPECT_EQ(&NextStatusRecordRing(shared), &page[10 + i % 32]);

    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(&AcquireStatusRecordA(shared), &page[i]);
        page[i].SetRequest(StatusRequest::FlipFirstCrtc);
    }
    // Though page[1] is the free one, the next record in turn is page[0], and it must be done by
    // the time it is handed out.
    page[1].MarkDone();
    EXPECT_EQ(&AcquireStatusRecordA(shared), &page[0]);
    EXPECT_TRUE(page[0].IsDone());
}

}  // namespace
