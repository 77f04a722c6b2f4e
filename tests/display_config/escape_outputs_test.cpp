// The requests that read and set the second output's properties and adjust its picture, and the monitor
// timings that the tools list.

#include "tests/display_config/escape_rig.h"

namespace {

constexpr DWORD kGetProperties = ioctl::GetOutputProperties::kCode;
constexpr DWORD kGetFlags = ioctl::GetOutputFlags::kCode;
constexpr DWORD kOutputState = ioctl::GetHeadOutputState::kCode;

TEST(OutputPropertyRequests, ReachEachPropertyBySelector) {
    EscapeRig rig;
    OutputProperties& kept = rig.miniport.Outputs().properties;
    // Property n holds 10 + n, so each expected value names the property that was read: 17 is
    // property 7.
    kept = {{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}};
    // Bits 1, 2, 5, 7 and 8 are set, one for each adjustable property. Selector 64 of the second
    // set means property 8 and gives 1; selector 4 means property 9 and gives 0. The fifth word of
    // a range reply comes from the same mask: 0 for property 3 and 1 for property 2.
    rig.miniport.Outputs().adjustableProperties = 0x1A6;
    const RequestCase cases[] = {
        {"adjustable, second set", 0, 0x60000000, {64}, {1}, {kGetFlags}},
        {"not adjustable", 0, 0x60000000, {4}, {0}, {kGetFlags}},
        {"no such selector", 0, 0x60000000, {1}, {0}, {kGetFlags}},
        {"second set", 0, 0x60000001, {32}, {17}, {kGetProperties}},
        {"second set, other", 0, 0x60000001, {4}, {19}, {kGetProperties}},
        {"second set, none", 0, 0x60000001, {2}, {0}, {kGetProperties}},
        {"range",
         0,
         0x60000003,
         {16},
         {0, 128, 255, 0, 1},
         {kGetProperties, kGetProperties, kGetProperties, kGetProperties, kGetFlags}},
        {"range of another",
         0,
         0x60000003,
         {2},
         {1, 128, 255, 0, 1},
         {kGetProperties, kGetProperties, kGetProperties, kGetProperties, kGetFlags}},
        {"range, none",
         0,
         0x60000003,
         {64},
         {0, 0},
         {kGetProperties, kGetProperties, kGetProperties, kGetProperties, kGetFlags}},
        {"first set", 0, 0x60000004, {8}, {14}, {kOutputState, kGetProperties}},
        {"first set, other", 0, 0x60000004, {32}, {16}, {kOutputState, kGetProperties}},
        {"output selector", 0, 0x60000006, {1}, {0}, {ioctl::QueryOutputSelector::kCode}},
        {"output's selector", 0, 0x60000007, {}, {0}, {kOutputState}},
        {"TV on the output", 0, 0x60000008, {}, {0}, {kOutputState}},
        {"TV standard", 0, 0x60000009, {}, {2}, {}},
        {"TV switch", 0, 0x6000000b, {}, {0}, {kOutputState}},
        {"TV standards", 0, 0x60000010, {}, {5}, {kGetFlags}},
    };
    for (const RequestCase& test : cases) ExpectAnswer(rig, test);
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetOutputFlags>().back(), OutputFlagsQuery::TvStandards);
    // The extra bits make the miniport report 0xF5; only the low three may reach the tools, which
    // leaves 5.
    rig.miniport.EditReplies<ioctl::GetOutputFlags>([](OutputFlags& reply) { reply.flTvStandards |= 0xF0; });
    EXPECT_EQ(rig.Ask(0, 0x60000010).words[0], 5u) << "three standards at most";
    rig.miniport.Behave();

    // The table above compares control codes only, and a range request sends the same code four
    // times. The queries themselves show that each asks for a different set, and in which order.
    rig.Ask(0, 0x60000003, {16});
    std::vector<PropertySet> sets;
    for (const OutputPropertyQuery& query : rig.miniport.Requests<ioctl::GetOutputProperties>()) {
        sets.push_back(query.set);
    }
    EXPECT_EQ(sets, (std::vector<PropertySet>{PropertySet::Minimum, PropertySet::Maximum, PropertySet::Step,
                                              PropertySet::Default}));
}

TEST(OutputPropertyRequests, SetOneWordWithItsMask) {
    EscapeRig rig;
    // The same selector means different properties under the two codes: 4 is property 9 in the
    // second set but 5 in the first.
    const struct {
        ULONG code;
        ULONG selector;
        ULONG property;  // or 10 for none
    } cases[] = {
        {0x60000002, 4, 9}, {0x60000002, 32, 7}, {0x60000002, 64, 8},  {0x60000002, 1, 10},
        {0x60000005, 1, 1}, {0x60000005, 2, 2},  {0x60000005, 16, 3},  {0x60000005, 8, 4},
        {0x60000005, 4, 5}, {0x60000005, 32, 6}, {0x60000005, 64, 10},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::Message{} << std::hex << test.code << " " << test.selector);
        EXPECT_EQ(rig.Ask(0, test.code, {test.selector, 77}).words[0], 77u);
        const OutputPropertyChange sent = rig.miniport.Requests<ioctl::SetOutputProperties>().back();
        // A selector without a property still sends a change, with an empty mask and all words
        // zero, and the reply repeats the value.
        OutputPropertyChange expected{};
        if (test.property < 10) {
            expected.properties.aul[test.property] = 77;
            // The mask has one bit for each property, so property 9 gives 0x200. A missing or
            // wrong bit would make the miniport skip the value or write a different one.
            expected.flChanged = 1u << test.property;
        }
        // The whole structure is compared, so a stray value in another property fails the test
        // even where the mask leaves it out.
        EXPECT_EQ(std::memcmp(&sent, &expected, sizeof sent), 0);
    }
    EXPECT_EQ(rig.miniport.Outputs().properties.aul[6], 77u);
    rig.miniport.Refuse<ioctl::SetOutputProperties>();
    EXPECT_EQ(rig.Ask(0, 0x60000005, {1, 78}).words[0], 0u) << "a failed control leaves the zero reply";
    EXPECT_EQ(rig.Ask(0, 0x60000002, {4, 78}).words[0], 0u);
}

TEST(OutputPropertyRequests, TheMirroredViewFollowsTheCopySelector) {
    EscapeRig rig;
    MirrorRecord mirror{};
    // The board keeps only a pointer to this local record. The record is destroyed before the rig,
    // so the pointer has to be cleared at the end of the test.
    rig.Board().pMirror = &mirror;
    const struct {
        ULONG value;
        BOOL synchronized;
        BOOL banded;
    } steps[] = {{2, TRUE, TRUE}, {5, TRUE, TRUE}, {1, TRUE, FALSE}, {0, FALSE, FALSE}};
    // Any value but 0 turns the synchronized copy on, and values above 1 also turn banding on. The
    // steps end with 0, so that both flags are off before the last check.
    for (const auto& step : steps) {
        EXPECT_EQ(rig.Ask(0, 0x60000005, {32, step.value}).words[0], step.value);
        EXPECT_EQ(mirror.bSynchronizedCopy, step.synchronized) << step.value;
        EXPECT_EQ(mirror.bBanded, step.banded) << step.value;
    }
    mirror.ulRefreshMode = kMirrorRefreshByCopy;
    // Value 2 switched the flag on in the first step; here it must stay off because of the refresh
    // mode alone.
    rig.Ask(0, 0x60000005, {32, 2});
    EXPECT_FALSE(mirror.bSynchronizedCopy) << "a view that refreshes by copy keeps its way";
    rig.Board().pMirror = nullptr;
}

TEST(OutputPropertyRequests, ChooseTheStandardAndTheTvSwitch) {
    EscapeRig rig;
    EXPECT_EQ(rig.Ask(0, 0x6000000a, {8}).words[0], 0u);
    EXPECT_TRUE(rig.Sent().empty()) << "an unknown selector sends nothing";
    // The selector is a single bit and the value sent is its position: 1, 2 and 4 become 0, 1 and
    // 2. They go to property 0, hence the mask of 1.
    for (const auto& [selector, value] : {std::pair{1u, 0u}, {2u, 1u}, {4u, 2u}}) {
        EXPECT_EQ(rig.Ask(0, 0x6000000a, {selector}).words[0], selector);
        const OutputPropertyChange sent = rig.miniport.Requests<ioctl::SetOutputProperties>().back();
        EXPECT_EQ(sent.flChanged, 1u);
        EXPECT_EQ(sent.properties.aul[0], value);
    }
    // Reading turns the number back into its bit. Number 3 has no selector of its own and is
    // reported as 1, like number 0.
    for (const auto& [standard, reply] : {std::pair{0, 1u}, {1, 2u}, {2, 4u}, {3, 1u}}) {
        rig.Shared().info.jTvStandard = standard;
        EXPECT_EQ(rig.Ask(1, 0x60000009).words[0], reply);
    }

    EXPECT_EQ(rig.Ask(0, 0x6000000c, {3}).words[0], 0u) << "no TV";
    rig.miniport.Config().tvAttached = true;
    EXPECT_EQ(rig.Ask(0, 0x6000000c, {3}).words[0], 3u);
    // The switch set one line above is read back, and the two requests after it, which gave 0 in
    // the table without a TV, now give 1.
    EXPECT_EQ(rig.Ask(0, 0x6000000b).words[0], 3u);
    EXPECT_EQ(rig.Ask(0, 0x60000008).words[0], 1u);
    EXPECT_EQ(rig.Ask(0, 0x60000007).words[0], 1u);
}

TEST(OutputAdjust, SendsOnlyWhatChangesAndTellsTheTools) {
    EscapeRig rig;
    sim::Event event;
    ASSERT_TRUE(rig.Pdev().pHeadObject->RegisterNotifyEvent({}, event.UserHandle(), notify::kConfiguration,
                                                            rig.miniport.Handle(0)));
    // The head's pending record is emptied so that it differs from the current one. The check of
    // the miniport's record then proves that the current one was sent.
    rig.Config().pending.record = {};
    EXPECT_EQ(rig.Ask(0, 0x7000000d, {800, 600, 72}).words[0], 1u);
    // The order matters: the state is read first to see whether anything changes, and the record
    // follows only after the adjustment.
    EXPECT_EQ(rig.Sent(), (std::vector<DWORD>{kOutputState, ioctl::SetOutputAdjust::kCode,
                                              ioctl::SetPendingRecord::kCode}));
    // Head 0 asked, but the adjustment goes to output 1.
    EXPECT_EQ(rig.miniport.Outputs().outputs[1].adjusted, (OutputMode{800, 600, 72}));
    EXPECT_EQ(rig.miniport.Outputs().pendingRecords[0], rig.Config().current.record);
    const EscNotice& notice = rig.Pdev().escapes.notice;
    EXPECT_EQ(notice.flPending, 10u);
    // The notice describes the mode that head 0 shows, 640 by 480 at its own rate, not the 800 by
    // 600 given to the output.
    EXPECT_EQ(notice.ulWidth, 640u);
    EXPECT_EQ(notice.ulHeight, 480u);
    EXPECT_EQ(notice.ulRefresh, rig.Config().current.timing.ulRefresh);
    EXPECT_EQ(event.TimesSignalled(), 1);

    EXPECT_EQ(rig.Ask(0, 0x7000000d, {800, 600, 72}).words[0], 1u);
    EXPECT_EQ(rig.Sent(), std::vector<DWORD>{kOutputState}) << "the output has those values";
    EXPECT_EQ(Words(rig.Ask(0, 0x7000000e), 7), (std::vector<ULONG>{800, 600, 0, 0, 0, 72, 1}));
    EXPECT_EQ(Words(rig.Ask(1, 0x7000000e), 7), (std::vector<ULONG>{1600, 1200, 0, 0, 0, 85, 1}))
        << "head 1 asks for the first output, which was not adjusted";

    rig.miniport.Refuse<ioctl::SetPendingRecord>();
    EXPECT_EQ(rig.Ask(0, 0x7000000d, {1024, 768, 60}).words[0], 0u);
    // Neither the repeated request nor the failed one signals the event again; the tools hear only
    // of an adjustment that went through.
    EXPECT_EQ(event.TimesSignalled(), 1);
    rig.Config().ulMultipleUnits = 1;
    EXPECT_EQ(rig.Ask(0, 0x7000000d, {800, 600, 72}).words[0], 0u);
    // The refusal set above is still in force, so a reply of 0 alone would prove little. The empty
    // list shows that with several units the request stops before its first control.
    EXPECT_TRUE(rig.Sent().empty());
    rig.Config().ulMultipleUnits = 0;
    // The event is a local that goes away before the rig, so it is taken off the head first.
    EXPECT_TRUE(rig.Pdev().pHeadObject->UnregisterNotifyEvent(event.UserHandle(), notify::kAll));
}

TEST(PreferredTiming, HasDefaultsWithoutAnOutputState) {
    EscapeRig rig;
    EXPECT_EQ(Words(rig.Ask(0, 0x7000000e), 11),
              (std::vector<ULONG>{1280, 1024, 0, 0, 0, 75, 1, 31, 80, 56, 135000}));
    rig.miniport.Refuse<ioctl::GetHeadOutputState>();
    // Without a state the reply falls back to a fixed 1024 by 768 at 60, and word 6, which is 1 in
    // the other replies, turns to 0.
    EXPECT_EQ(Words(rig.Ask(0, 0x7000000e), 8), (std::vector<ULONG>{1024, 768, 0, 0, 0, 60, 0, 0}));
}

TEST(MonitorTimings, CountThroughEveryRateOfEveryModeAndAreListedOnce) {
    EscapeRig rig;
    // The words of the record that the request does not name stay as the miniport gave them.
    rig.miniport.EditReplies<ioctl::GetHeadConfig>([](Validated<HeadModeRecord>& reply) {
        reply.value.aRoutes[1] = Route::SecondPipe;
        for (ModeBound& bound : reply.value.aBounds) bound.aulReserved[0] = 5;
    });
    // Counted before the first request, so that the block which keeps the list shows up as exactly
    // one more.
    const int blocks = rig.MiniportBlocks();
    const sim::ToolReply first = rig.Ask(0, 0x70000017, {0});
    EXPECT_EQ(first.words[0], 1u);
    EXPECT_EQ(rig.Sent(), (std::vector<DWORD>{ioctl::GetHeadConfig::kCode, ioctl::GetModeCount::kCode,
                                              ioctl::GetModeList::kCode}));
    const HeadModeRecord asked = rig.miniport.Requests<ioctl::GetModeCount>().back();
    EXPECT_EQ(asked.aRoutes[0], Route::FirstPipe);
    EXPECT_EQ(asked.aRoutes[1], Route::SecondPipe);
    // The request sets the kind and the size of the bound. The 5 in the reserved words comes from
    // the edited reply and shows that the rest of the record is passed on untouched.
    EXPECT_EQ(asked.aBounds[0], (ModeBound{ModeBoundKind::OfSize, 640, 480, {5, 0, 0, 0}}));
    EXPECT_EQ(asked.aBounds[1], asked.aBounds[0]);
    EXPECT_EQ(rig.MiniportBlocks(), blocks + 1) << "the list is kept";

    std::vector<std::vector<ULONG>> timings;
    // The index runs over all rates of all modes. The limit of 1000 only makes the loop end if the
    // request never reports the end of the list.
    for (ULONG n = 0; n < 1000; ++n) {
        const sim::ToolReply reply = rig.Ask(0, 0x70000017, {n});
        EXPECT_EQ(rig.Sent(), std::vector<DWORD>{ioctl::GetHeadConfig::kCode}) << "the list is read once";
        if (reply.words[0] == 0) {
            EXPECT_EQ(Words(reply, 4), std::vector<ULONG>(4)) << "past the last rate";
            break;
        }
        timings.push_back(Words(reply, 4));
    }
    // This has to stop the test, because the lines below read entries 0 to 3. Six entries are two
    // modes with three rates each.
    ASSERT_GE(timings.size(), 6u);
    const ULONG width = timings[0][1], height = timings[0][2];
    EXPECT_EQ(timings[0], (std::vector<ULONG>{1, width, height, 60}));
    EXPECT_EQ(timings[1], (std::vector<ULONG>{1, width, height, 75}));
    EXPECT_EQ(timings[2], (std::vector<ULONG>{1, width, height, 85}));
    // Each mode offers the same three rates, and no count lands past a mode's last one.
    constexpr ULONG kRates[] = {60, 75, 85};
    EXPECT_EQ(timings.size() % std::size(kRates), 0u);
    // Entry n belongs to mode n / 3 and rate n % 3, so entry 4 is the second mode at 75.
    for (std::size_t n = 0; n < timings.size(); ++n) EXPECT_EQ(timings[n][3], kRates[n % 3]) << n;
    EXPECT_NE(timings[3][1] * timings[3][2], width * height) << "the next mode follows";

    // The list is already kept, but each request still reads the head's record first, so a refusal
    // there gives the zero reply.
    rig.miniport.Refuse<ioctl::GetHeadConfig>();
    EXPECT_EQ(Words(rig.Ask(0, 0x70000017, {0}), 4), std::vector<ULONG>(4));
}

TEST(MonitorTimings, GoBackToTheMiniportWithThePdev) {
    int blocksLeft[2] = {};
    // The first pass never asks for the list and gives the number of blocks that remain without
    // it. Comparing against that pass means the test needs no fixed number.
    for (const bool listed : {false, true}) {
        EscapeRig rig;
        if (listed) {
            EXPECT_EQ(rig.Ask(0, 0x70000017, {0}).words[0], 1u);
        }
        rig.Head(0).Disable();
        // Counted after the head is disabled but while the rig still lives, so that a block
        // released only with the rig would show as left over.
        blocksLeft[listed] = rig.MiniportBlocks();
    }
    EXPECT_EQ(blocksLeft[true], blocksLeft[false]);
}

}  // namespace
