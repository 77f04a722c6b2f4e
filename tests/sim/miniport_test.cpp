/*
 * Sends the simulated miniport the I/O controls a display driver would send and checks both its
 * answers and the state of the simulated chip. Send passes typed records as raw bytes, Ask adds
 * the expectation of success, and the other helpers build on these two. Mode tests obtain a
 * validated layout from Request before setting it or computing its timing. Trap tests put commands
 * into an AGP block, point the chip at them and follow the interrupt through the status record,
 * the channel and the fence word.
 */
#include "sim/miniport/miniport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/channel.h"

namespace {

using sim::MemoryKind;

// The span refers to the record itself, so what the miniport writes lands there directly. The size
// is separate because a control may take fewer bytes than its type has, such as none at all.
template <typename Record>
std::span<BYTE> BytesOf(Record& record, ULONG size = sizeof(Record)) {
    return {reinterpret_cast<BYTE*>(&record), size};
}

class MiniportTest : public testing::Test {
protected:
    static constexpr ULONG kMemoryBytes = 4 << 20;

    template <typename Control>
    DWORD Send(typename Control::Input in, typename Control::Output& out, int head = 0) {
        DWORD returned = 0;
        return miniport_.IoControl(miniport_.Handle(head), Control::kCode, BytesOf(in, Control::kInputSize),
                                   BytesOf(out, Control::kOutputSize), returned);
    }

    // A failed call is reported but does not stop the test; the caller then gets the output as the
    // miniport left it, starting from zeros.
    template <typename Control>
    typename Control::Output Ask(typename Control::Input in, int head = 0) {
        typename Control::Output out{};
        EXPECT_EQ(Send<Control>(in, out, head), NO_ERROR);
        return out;
    }

    // The control has no output buffer of its own; results travel through the pointers in its
    // input record. The output may be a temporary such as ULONG{}, for operations that return
    // nothing of interest.
    template <typename Input, typename Output>
    DWORD UseMemoryService(MemoryOperation operation, const Input& input, Output&& output) {
        NoBuffer none;
        return Send<ioctl::MemoryService>({operation, &input, sizeof input, &output, sizeof output}, none);
    }

    // The status is not looked at: after a refusal the output is still zero, so the caller gets
    // null. The first word of a new block holds its bus address.
    ULONG* AllocAgp(ULONG pages) {
        AllocPagesOutput output{};
        UseMemoryService(MemoryOperation::AllocAgp,
                         AllocPagesInput{kMemoryServiceTag, pages, MemoryPlacement::ReadByChip}, output);
        return static_cast<ULONG*>(output.pvMemory);
    }

    // The layout comes back as validated; its flags are 0 when it is refused.
    HeadModeRequest Request(int head, std::initializer_list<Route> routes, SIZEL size, ULONG depth) {
        LayoutQuery query{Ask<ioctl::GetHeadConfig>({HeadUse::Desktop, ModeRange::Usual}).value, {}};
        // Overwrites only as many leading routes as are given; the rest of the record stays as the
        // miniport reported it.
        std::ranges::copy(routes, query.record.aRoutes);
        query.layout.ulWidth = size.cx;
        query.layout.ulHeight = size.cy;
        query.layout.ulBitsPerPixel = depth;
        query.layout.ulWindowStart = miniport_.Window(head).start;
        return {query.record, Ask<ioctl::ValidateHeadMode>(query, head).value, kAnyTiming};
    }

    // Hands the chip a trap, then a fence of 4 at the record's resume address.
    StatusRecord& KickTrapThenFence() {
        constexpr ULONG kRecordIndex = 10;
        ULONG* commands = AllocAgp(1);
        // Has to be read before the commands are copied in, because they overwrite the word that
        // holds the bus address.
        const ULONG start = commands[0];
        constexpr ULONG kOffset = kRecordIndex * sizeof(StatusRecord);
        // Nine words make 36 bytes, which gives the end address below. The trap takes the first
        // four, so the fence begins at byte 16, where the record tells the transfer to resume.
        std::ranges::copy(
            std::initializer_list<ULONG>{0x15151592, kOffset, 0x15151592, kOffset, 0x15159315, 0, 4, 0, 0},
            commands);
        StatusRecord& record = miniport_.Shared().statusPage.pPage[kRecordIndex];
        record.SetRequest(StatusRequest::PostValue);
        record.aulValues[0] = 77;
        record.ulResumeAddress = start + 16;

        miniport_.Shared().pChannel = &channel_;
        channel_.cTrapsOutstanding = 1;
        channel_.ulLastEndAddress = start + 36;
        chip_.Poke(Reg::InterruptEnable, interrupt::kTrap);
        chip_.Poke(Reg::CommandFetch, start);
        // Comes last, so that the record, the channel and the interrupt are ready once the chip
        // has commands to fetch.
        chip_.Poke(Reg::CommandEnd, channel_.ulLastEndAddress);
        return record;
    }

    sim::Environment environment_;
    // The chip is built on the environment, and the miniport on both, so these members have to
    // keep their order.
    sim::Chip chip_{environment_, {.videoMemoryBytes = kMemoryBytes}};
    sim::Miniport miniport_{environment_, chip_, {}};
    DmaChannel channel_{};
};

TEST_F(MiniportTest, FaultsOnMalformedCalls) {
    std::array<BYTE, 8> buffer{};
    DWORD returned = 0;
    const HANDLE handle = miniport_.Handle(0);
    EXPECT_DEATH(miniport_.IoControl(handle, ioctl::QueryChipType::kCode, {}, buffer, returned),
                 "wrong size");
    // This control takes no input, so even a valid buffer has the wrong size.
    EXPECT_DEATH(miniport_.IoControl(handle, ioctl::ResetDevice::kCode, buffer, {}, returned), "wrong size");
    EXPECT_DEATH(miniport_.IoControl(handle, 0x232FFC, {}, {}, returned), "not served");
    EXPECT_DEATH(miniport_.IoControl(nullptr, ioctl::ResetDevice::kCode, {}, {}, returned),
                 "no head's handle");

    RegDwordRead read{u"AGP"};
    // The name ends after three letters, and position 10 lies in the unused rest of the array. The
    // miniport insists that this rest is zero.
    read.awcName[10] = u'x';
    EXPECT_DEATH(Ask<ioctl::RegReadDword>(read), "not zero after a name");
}

TEST_F(MiniportTest, PagesLieUnsortedOnTheBusAndAreFreedOnlyAsTheirOwnKind) {
    miniport_.Memory().Limit(MemoryKind::Agp).blocks = 3;
    const std::array blocks{AllocAgp(2), AllocAgp(2), AllocAgp(2)};
    // The limit of three blocks is reached, so even a single page is refused.
    EXPECT_EQ(AllocAgp(1), nullptr);
    for (ULONG* block : blocks) {
        // Looking up the bus address leads back to the same memory, not to a copy.
        EXPECT_EQ(environment_.bus.From(block[0]).data(), reinterpret_cast<BYTE*>(block));
        EXPECT_EQ(environment_.bus.From(block[0]).size(), 2 * kPageSize);
    }
    // Rising addresses would make both comparisons true and falling ones both false. They differ
    // only when the middle block has the highest or the lowest address of the three.
    EXPECT_NE(*blocks[0] < *blocks[1], *blocks[1] < *blocks[2]);

    // Clearing the word shows that freeing does not depend on the block's contents, which the
    // driver may have overwritten.
    const ULONG busAddress = std::exchange(*blocks[0], 0);
    const FreeAgpInput asAgp{kMemoryServiceTag, blocks[0]};
    const FreePciInput asPci{kMemoryServiceTag, blocks[0], {}};
    // An AGP block offered as PCI memory is refused and stays allocated.
    EXPECT_NE(UseMemoryService(MemoryOperation::FreePci, asPci, ULONG{}), NO_ERROR);
    EXPECT_EQ(miniport_.Memory().Live().agp, 3);
    EXPECT_EQ(UseMemoryService(MemoryOperation::FreeAgp, asAgp, ULONG{}), NO_ERROR);
    EXPECT_EQ(miniport_.Memory().Live().agp, 2);
    EXPECT_DEATH(environment_.bus.From(busAddress), "maps nowhere");
    // The block is already gone, so freeing it a second time ends the process.
    EXPECT_DEATH(UseMemoryService(MemoryOperation::FreeAgp, asAgp, ULONG{}), "no block of its own");
}

TEST_F(MiniportTest, RefusedControlDoesNothingAndIsLogged) {
    // Only writes of the value 2 are refused, so the later write of 3 goes through.
    miniport_.Refuse<ioctl::RegWriteDword>([](const RegDwordWrite& write) { return write.ulValue == 2; });
    // Set to something other than success beforehand, so that a refused call that still filled in
    // the status would be noticed.
    RegStatus status = RegStatus::Failed;
    EXPECT_NE(Send<ioctl::RegWriteDword>({u"AGP", 2}, status), NO_ERROR);
    EXPECT_EQ(status, RegStatus::Failed);
    EXPECT_EQ(Ask<ioctl::RegReadDword>({u"AGP"}).ulValue, 1u);

    EXPECT_EQ(Ask<ioctl::RegWriteDword>({u"AGP", 3}), RegStatus::Success);
    EXPECT_EQ(Ask<ioctl::RegReadDword>({u"AGP"}).ulValue, 3u);
    // The list contains the refused write as well as the accepted one.
    EXPECT_EQ(miniport_.Requests<ioctl::RegWriteDword>().size(), 2u);
}

TEST_F(MiniportTest, EveryListedModeValidatesAndLiesInItsHeadsWindow) {
    for (const int head : {0, 1}) {
        const sim::MemoryWindow window = miniport_.Window(head);
        ASSERT_FALSE(miniport_.Head(head).modes.empty());
        for (const VIDEO_MODE_INFORMATION& mode : miniport_.Head(head).modes) {
            const SIZEL size{LONG(mode.VisScreenWidth), LONG(mode.VisScreenHeight)};
            const auto [record, layout, value] =
                Request(head, {head == 0 ? Route::FirstPipe : Route::SecondPipe}, size, mode.BitsPerPlane);
            ASSERT_EQ(layout.fl & layout::kPipes, layout::PipeOf(head));

            const HeadTiming timing = Ask<ioctl::ComputeHeadTiming>({layout, record, mode.Frequency}).value;
            EXPECT_EQ(timing.ulRefresh, mode.Frequency);
            // The offset counts pixels and the base bytes. Rounding up to whole bytes makes a
            // 15-bit pixel count as (15 + 7) / 8 = 2 bytes.
            EXPECT_EQ(timing.ulPrimaryPixelOffset * ((mode.BitsPerPlane + 7) / 8), timing.ulBase);
            EXPECT_EQ(timing.ulBase % 64, 0u);
            EXPECT_GE(timing.ulBase, window.start);
            // The picture's last byte may touch the end of the window but not pass it.
            EXPECT_LE(timing.ulBase + mode.ScreenStride * mode.VisScreenHeight, window.end);
        }
    }
    // This mode needs 3,145,728 bytes. That is less than the chip's 4,194,304, yet head 0 does not
    // get it.
    EXPECT_EQ(Request(0, {Route::FirstPipe}, {1024, 768}, 32).layout.fl, 0u);
}

TEST_F(MiniportTest, MergeBorrowsTheSecondCrtcUntilTheHeadNoLongerNeedsIt) {
    const sim::Crtc& second = chip_.Controller(1);
    const struct {
        Route route;
        SIZEL size;
        DesktopSplit split;
        // Byte offset at which the second controller starts. Side by side it skips half a row, 320
        // pixels of 2 bytes; stacked it skips 240 whole rows, 153,600 bytes.
        ULONG secondStart;
    } cases[] = {{Route::MergeSideBySide, {640, 240}, DesktopSplit::LeftRight, 320 * 2},
                 {Route::MergeStacked, {320, 480}, DesktopSplit::TopBottom, 320 * 2 * 240}};
    for (const auto& merge : cases) {
        const HeadModeRequest request = Request(0, {Route::FirstPipe, merge.route}, merge.size, 16);
        EXPECT_EQ(request.layout.split, merge.split);
        EXPECT_EQ(Ask<ioctl::SetHeadMode>(request).layout, request.layout);
        ASSERT_TRUE(second.Mode());
        // Either way each controller shows half of the merged desktop.
        EXPECT_EQ((SIZEL{second.Mode()->width, second.Mode()->height}), (SIZEL{320, 240}));
        EXPECT_EQ(second.ProgrammedStart(), merge.secondStart);
    }

    // Without the merge route head 0 needs one controller only, so the borrowed one is switched
    // off.
    const HeadModeRequest alone = Request(0, {Route::FirstPipe}, {320, 240}, 16);
    Ask<ioctl::SetHeadMode>(alone);
    EXPECT_FALSE(second.Mode());

    // Now the second controller belongs to head 1, so neither setting a mode on head 0 nor
    // resetting it may switch that controller off.
    Ask<ioctl::SetHeadMode>(Request(1, {Route::SecondPipe}, {320, 240}, 8), 1);
    Ask<ioctl::SetHeadMode>(alone);
    Ask<ioctl::ResetDevice>({});
    EXPECT_FALSE(chip_.Controller(0).Mode());
    EXPECT_TRUE(second.Mode());
    EXPECT_NE(chip_.VideoMemory()[kMemoryBytes / 2 - 1], 0);
}

TEST_F(MiniportTest, TrapIsCarriedOutAndTheTransferRestarted) {
    const StatusRecord& record = KickTrapThenFence();
    chip_.RunUntilIdle();

    EXPECT_TRUE(record.IsDone());
    // The value that the record asked to have posted arrives exactly once.
    EXPECT_EQ(miniport_.Interrupts().postedValues, std::vector<ULONG>{77});
    EXPECT_EQ(LONG{channel_.cTrapsOutstanding}, 0);
    // The fence lies behind the trap, so its value appears only if the transfer went on at the
    // resume address.
    EXPECT_EQ(ULONG{miniport_.Shared().ulFenceWord}, 4u);
}

TEST_F(MiniportTest, TrapUnderTheChannelsLockLeavesTheRestartToItsHolder) {
    const SharedLockRoutine lock = Ask<ioctl::QueryEngineLock>({}).pfnLock;
    volatile ULONG* word = &channel_.lock.ulLock;
    // Set before the commands are handed over, so that they are still pending when the lock is
    // taken.
    chip_.SetSchedule(sim::Schedule::Lazy);
    miniport_.Interrupts().interruptsUnderLock = true;
    const StatusRecord& record = KickTrapThenFence();

    // The misuse runs in a child process and leaves the lock word as it is for the steps that
    // follow.
    EXPECT_DEATH(lock(word, LockOperation::Release), "not held");
    EXPECT_EQ(lock(word, LockOperation::Take), kLockTaken);
    EXPECT_DEATH(lock(word, LockOperation::Take), "already held");
    // The trap was served while the lock was held. The different result tells the holder that a
    // restart is waiting.
    EXPECT_NE(lock(word, LockOperation::Release), kLockReleased);

    EXPECT_TRUE(record.IsDone());
    EXPECT_EQ(ULONG{channel_.ulRestartAddress}, record.ulResumeAddress);
    // The count stays at 1 and the fence at 0, because the miniport only noted the restart address
    // and did not start the transfer again.
    EXPECT_EQ(LONG{channel_.cTrapsOutstanding}, 1);
    EXPECT_EQ(ULONG{miniport_.Shared().ulFenceWord}, 0u);
}

}  // namespace
