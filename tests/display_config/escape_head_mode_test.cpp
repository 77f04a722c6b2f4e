// The head mode and panning requests, and the driver options that the tools change.

#include <utility>

#include "tests/display_config/escape_rig.h"

namespace {

// Sends numbered requests through EscapeRig and compares the reply words with the driver's state
// and with what reached the miniport. The request's result and its first word mean different
// things: a refused zoom still returns result 1, with word 0 at zero. Trials must leave the live
// mode alone, accepted timings and zooms change it, and panning goes through the PointerPanning
// usage mode. The option tests check registry traffic as well, where an unchanged value is read
// but not written.
constexpr ULONG kTryMode = 0x10000000;
constexpr ULONG kTestTiming = 0x10000002;
constexpr ULONG kSetTiming = 0x10000003;
constexpr ULONG kPanOrigin = 0x10000004;
constexpr ULONG kPanToPoint = 0x10000005;
constexpr ULONG kZoom = 0x10000006;
constexpr ULONG kSetZoom = 0x10000007;
constexpr ULONG kQueryTiming = 0x10000008;
constexpr ULONG kGetOption = 0x20000000;
constexpr ULONG kSetOption = 0x20000001;

// The 16 words of a timing at the given rate.
std::vector<ULONG> TimingWords(ULONG refresh) {
    // The vector starts zeroed, so a timing made here carries nothing but its rate in word 0.
    std::vector<ULONG> words(16);
    words[0] = refresh;
    return words;
}

std::vector<ULONG> Concat(std::vector<ULONG> first, const std::vector<ULONG>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(HeadModeRequests, AnswerFixedWordsAndThePanningState) {
    EscapeRig rig;
    const struct {
        int head;
        ULONG code;
        std::vector<ULONG> reply;
    } cases[] = {
        {0, kPanOrigin, {0, 0}}, {0, kZoom, {1, 7}},      {1, kZoom, {1, 1}},
        {0, 0x1000000b, {0, 0}}, {0, 0x1000000c, {7, 0}}, {1, 0x1000000d, {0, 0}},
    };
    for (const auto& test : cases) {
        const sim::ToolReply reply = rig.Ask(test.head, test.code);
        EXPECT_EQ(reply.result, 1u) << std::hex << test.code;
        EXPECT_EQ(Words(reply, test.reply.size()), test.reply) << std::hex << test.code;
        EXPECT_TRUE(rig.Sent().empty()) << std::hex << test.code;
    }
}

TEST(HeadModeRequests, ATrialChangesNothingLiveAndRefusesFlagsItCannotTry) {
    EscapeRig rig;
    const std::string before = rig.Crtcs();
    // Copied by value, since a reference would follow the very change that the loop below is
    // looking for.
    const HeadMode current = rig.Config().current;

    // The sixth word holds flags that make a trial fail outright; the seventh, used below, selects
    // the range of modes.
    EXPECT_EQ(rig.Ask(0, kTryMode, {0, 0, 640, 480, 32, 1, 0}).words[0], 0u);
    EXPECT_EQ(rig.Ask(0, kTryMode, {0, 0, 640, 480, 32, 0x80, 0}).words[0], 0u);
    EXPECT_TRUE(rig.Sent().empty()) << "a trial with a refused flag is not evaluated";
    EXPECT_EQ(rig.Ask(0, 0x10000001, {0, 0, 640, 480, 32}).words[0], 0u)
        << "an evaluation always changes the layout";

    // The range of modes that the miniport is asked for goes by the first flag that names one.
    const std::pair<ULONG, ModeRange> ranges[] = {
        {0, ModeRange::Usual},       {1, ModeRange::FirstTrial},    {8, ModeRange::SecondTrial},
        {16, ModeRange::ThirdTrial}, {0x19, ModeRange::FirstTrial},
    };
    for (const auto& [flags, range] : ranges) {
        EXPECT_EQ(rig.Ask(0, kTryMode, {0, 0, 800, 600, 16, 0, flags}).words[0], 1u) << flags;
        EXPECT_EQ(rig.miniport.Requests<ioctl::GetHeadConfig>().back().range, range) << flags;
        // The same flags with a width of 9999 are refused, and neither the accepted nor the
        // refused trial may set a mode.
        EXPECT_EQ(rig.Ask(0, kTryMode, {0, 0, 9999, 600, 16, 0, flags}).words[0], 0u) << flags;
        EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
        EXPECT_EQ(rig.Crtcs(), before);
        EXPECT_EQ(rig.Config().current.layout, current.layout);
    }
}

TEST(HeadModeRequests, PassTimingsToTheMonitorWithTheCurrentMode) {
    EscapeRig rig;
    // The timing starts at word 4 of this request, after four leading words. The monitor takes a
    // rate of 75 and rejects 120, and the rejected request is the one examined next.
    EXPECT_EQ(rig.Ask(0, kTestTiming, Concat({0, 0, 0, 0}, TimingWords(75))).words[0], 1u);
    EXPECT_EQ(rig.Ask(0, kTestTiming, Concat({0, 0, 0, 0}, TimingWords(120))).words[0], 0u);
    const auto tested = rig.miniport.Requests<ioctl::GetOutputTiming>().back();
    EXPECT_EQ(tested.timing.ulRefresh, 120u);
    EXPECT_EQ(tested.layout, rig.Config().current.layout);
    EXPECT_EQ(tested.record, rig.Config().current.record);

    EXPECT_EQ(rig.Ask(0, kSetTiming, TimingWords(120)).words[0], 0u);
    EXPECT_FALSE(rig.miniport.Outputs().outputTiming);
    // Written directly to stand for a zoom in progress. The refused timing above stored nothing,
    // while the accepted one below must also put the divisor back to 1.
    rig.Config().panning.ulZoomDivisor = 2;
    EXPECT_EQ(rig.Ask(0, kSetTiming, TimingWords(75)).words[0], 1u);
    ASSERT_TRUE(rig.miniport.Outputs().outputTiming);
    EXPECT_EQ(rig.miniport.Outputs().outputTiming->ulRefresh, 75u);
    EXPECT_EQ(rig.Config().panning.ulZoomDivisor, 1u) << "a new timing ends the zoom";

    // Words 0 to 2 are size and depth, words 4 and 5 the two adjustments, and the timing begins at
    // word 6.
    const std::vector<ULONG> query = Concat({1024, 768, 16, 0, 7, 8}, TimingWords(60));
    const sim::ToolReply timing = rig.Ask(1, kQueryTiming, query);
    const auto asked = rig.miniport.Requests<ioctl::QueryOutputTiming>().back();
    EXPECT_EQ(asked.request.record, rig.Config(1).current.record);
    EXPECT_EQ(asked.request.layout, LayoutOfSize(1024, 768, 16));
    EXPECT_EQ(asked.aulAdjustment[0], 7u);
    EXPECT_EQ(asked.aulAdjustment[1], 8u);
    EXPECT_EQ(timing.words[0], 1u);
    EXPECT_EQ(timing.words[1], 60u) << "the timing follows from word 1";
    rig.miniport.Refuse<ioctl::QueryOutputTiming>();
    // A refused query clears the whole answer: one result word and the 16 words of the timing.
    EXPECT_EQ(Words(rig.Ask(1, kQueryTiming, query), 17), std::vector<ULONG>(17));
}

TEST(HeadModeRequests, RefuseAZoomDivisorOfZeroAndAFramedPicture) {
    EscapeRig rig;
    const PanningParams before = rig.Config().panning;
    // The request itself is answered, so result is 1; the refusal shows in word 0 alone, and the
    // old divisor stays.
    const sim::ToolReply reply = rig.Ask(0, kSetZoom, {0});
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.words[0], 0u);
    EXPECT_EQ(rig.Config().panning.ulZoomDivisor, before.ulZoomDivisor);

    // Set by hand to make the picture framed. Divisor 2 is otherwise valid, so the refusal can
    // come from the frame alone, and neither the usage mode nor the pan mode may be touched.
    rig.Config().current.layout.fl |= layout::kFramed;
    rig.miniport.Log().clear();
    EXPECT_EQ(rig.Ask(0, kSetZoom, {2}).words[0], 0u);
    EXPECT_EQ(rig.Config().panning.ulZoomDivisor, before.ulZoomDivisor);
    EXPECT_FALSE(rig.Has(UsageType::PointerPanning));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanMode::kCode), 0);
}

// The miniport pans in steps of 8 pixels across and one line down, so the point is rounded up to (104, 60).
TEST(HeadModeRequests, ZoomAndPanThroughPointerPanning) {
    EscapeRig rig;
    EXPECT_EQ(rig.Ask(0, kSetZoom, {2}).words[0], 1u);
    EXPECT_TRUE(rig.IsActive(UsageType::PointerPanning));
    EXPECT_EQ(Words(rig.Ask(0, kZoom), 2), (std::vector<ULONG>{2, 7}));

    EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {100, 60}), 2), (std::vector<ULONG>{104, 60}));
    const std::vector<POINTL> sent = rig.miniport.Requests<ioctl::SetPanOrigin>();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), (POINTL{104, 60}));
    EXPECT_EQ(Words(rig.Ask(0, kPanOrigin), 2), (std::vector<ULONG>{104, 60}))
        << "the window's corner is on the point";

    // A window that pans from its centre is given a pointer on the centre of the window wanted; one that
    // the tools move themselves is not moved.
    ASSERT_TRUE(
        rig.Manager().SetUsageModeParam(rig.Config(), PanningParams{2, pan_type::kFromCenter, FALSE}));
    EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {100, 61}), 2), (std::vector<ULONG>{104, 61}));
    // At divisor 2 the window is 320x240, so its centre lies 640 / 4 = 160 across and 480 / 4 =
    // 120 down from its corner. For the point (100, 61) the pointer goes to (260, 181), and the
    // corner is then rounded to (104, 61).
    EXPECT_EQ(rig.Config().ptlPointer, (POINTL{100 + 640 / 4, 61 + 480 / 4}));
    ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), PanningParams{2, pan_type::kAtEdge, TRUE}));
    rig.miniport.Log().clear();
    EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {200, 60}), 2), (std::vector<ULONG>{0, 0}));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetPanOrigin::kCode), 0);
    ASSERT_TRUE(rig.Manager().SetUsageModeParam(rig.Config(), PanningParams{2, pan_type::kAtEdge, FALSE}));
    HeadTiming& timing = rig.Config().current.timing;
    // The old steps are kept and put back afterwards, because the large coordinates below depend
    // on the step of 8 for their rounding.
    const SIZEL sizlSteps = std::exchange(timing.sizlPanStep, SIZEL{0, 0});
    EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {101, 61}), 2), (std::vector<ULONG>{101, 61}))
        << "a CRTC that gives no step pans by the pixel";
    timing.sizlPanStep = sizlSteps;
    for (const ULONG ulType : {pan_type::kAtEdge, pan_type::kFromCenter}) {
        rig.Config().panning.ulPanningType = ulType;
        // Rounding 0x7FFFFFF9 up to a multiple of 8 gives 0x80000000, one past the largest LONG,
        // while the step of one line leaves 0x7FFFFFFF as it is. The reply shows the rounded
        // words, but no origin may be sent to the miniport.
        EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {0x7FFFFFF9, 0x7FFFFFFF}), 2),
                  (std::vector<ULONG>{0x80000000, 0x7FFFFFFF}))
            << "far off the desktop";
        EXPECT_TRUE(rig.miniport.Requests<ioctl::SetPanOrigin>().empty());
    }

    EXPECT_EQ(rig.Ask(0, kSetZoom, {1}).words[0], 1u);
    EXPECT_EQ(Words(rig.Ask(0, kPanToPoint, {100, 60}), 2), (std::vector<ULONG>{0, 0})) << "no zoom, no pan";
    EXPECT_TRUE(rig.miniport.Requests<ioctl::SetPanOrigin>().empty());
}

TEST(DriverOptions, AreReadAndWrittenByIndex) {
    EscapeRig rig;
    rig.Option(u"LargeCursor") = 1;
    rig.Option(u"UseZ32") = 0;
    constexpr DWORD kRead = ioctl::RegReadDword::kCode;
    constexpr DWORD kWrite = ioctl::RegWriteDword::kCode;
    // The rows run in order and share the registry. LargeCursor starts at 1, so setting 1 is just
    // a read, and setting 0 is a read and a write. Bus mastering likewise writes the first time
    // and not the second. Unknown options, and the cursor options on head 1, are turned down
    // before the registry is read.
    const RequestCase cases[] = {
        {"bus mastering", 0, kGetOption, {7}, {1, rig.Option(u"BusMastering")}, {kRead}},
        {"depth buffers", 1, kGetOption, {11}, {1, 0}, {kRead}},
        {"large cursor", 0, kGetOption, {13}, {1, 1}, {kRead}},
        {"large cursor on head 1", 1, kGetOption, {13}, {0, 0}, {}},
        {"an unknown option", 0, kGetOption, {12}, {0, 0}, {}},
        {"large cursor unchanged", 0, kSetOption, {13, 1}, {1, 0}, {kRead}},
        {"large cursor off", 0, kSetOption, {13, 0}, {1, 0}, {kRead, kWrite}},
        {"alpha cursor on head 1", 1, kSetOption, {15, 1}, {0, 0}, {}},
        {"an unknown option set", 1, kSetOption, {12, 1}, {0, 1}, {}},
        {"bus mastering off", 1, kSetOption, {7, 0}, {1, 1}, {kRead, kWrite}},
        {"bus mastering off again", 1, kSetOption, {7, 0}, {1, 0}, {kRead}},
        {"nothing", 0, 0x20000002, {7}, {0, 0}, {}},
        {"nothing either", 0, 0x2000000b, {7}, {0, 0}, {}},
    };
    for (const RequestCase& test : cases) ExpectAnswer(rig, test);
    EXPECT_EQ(rig.Option(u"LargeCursor"), 0u);
    EXPECT_EQ(rig.Option(u"BusMastering"), 0u);
    EXPECT_FALSE(rig.Pdev().pointer.bLargeCursor);
}

TEST(DriverOptions, PointerSwitchesFollowTheValueAndDepthBuffersTellTheTools) {
    EscapeRig rig;
    sim::Event event;
    ASSERT_TRUE(rig.Pdev(1).pHeadObject->RegisterNotifyEvent({}, event.UserHandle(), notify::kConfiguration,
                                                             rig.miniport.Handle(1)));
    rig.Ask(0, kSetOption, {14, 1});
    EXPECT_TRUE(rig.Pdev().pointer.bForceColorCursor);
    rig.Ask(0, kSetOption, {14, 0});
    EXPECT_FALSE(rig.Pdev().pointer.bForceColorCursor);
    rig.Ask(0, kSetOption, {15, 0});
    EXPECT_FALSE(rig.Pdev().pointer.bAlphaShapes);
    // Any non-zero value counts as on: 2 turns the alpha shapes back on after the 0 before it.
    rig.Ask(0, kSetOption, {15, 2});
    EXPECT_TRUE(rig.Pdev().pointer.bAlphaShapes);

    const ULONG depth = rig.Option(u"UseZ32");
    // Negating the stored value guarantees a change whatever the default is. The second request
    // sends the same !depth, which by then is the stored value, so the event is not signalled
    // again.
    EXPECT_EQ(Words(rig.Ask(1, kSetOption, {11, !depth}), 2), (std::vector<ULONG>{1, 0}));
    EXPECT_EQ(rig.Pdev(1).escapes.notice.flPending, 1u);
    EXPECT_EQ(event.TimesSignalled(), 1);
    rig.Ask(1, kSetOption, {11, !depth});
    EXPECT_EQ(event.TimesSignalled(), 1) << "an unchanged value tells nobody";
    // The event is declared after the rig and so is destroyed first; the head must let go of it
    // before that.
    EXPECT_TRUE(rig.Pdev(1).pHeadObject->UnregisterNotifyEvent(event.UserHandle(), notify::kAll));
}

}  // namespace
