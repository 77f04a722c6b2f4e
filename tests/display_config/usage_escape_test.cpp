// The private requests of the usage modes, their settings and the TV, as a configuration tool sends them.

#include "display_config/escape_operations.h"
#include "sim/runtime/config_tool.h"
#include "tests/display_config/config_rig.h"

namespace {

using enum UsageType;
using Words = std::vector<ULONG>;

constexpr ULONG kQueryCapability = 0x40001;
constexpr ULONG kQueryUsage = 0x40002;
constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kGetSettings = 0x40004;
constexpr ULONG kSetSettings = 0x40005;
constexpr ULONG kTestConfig = 0x80001;

// Asks for the change to be tried on a copy of the configuration. It is the third word of
// kSetConfiguration, but the second of kSetSettings and kTestConfig.
constexpr ULONG kOnCopy = 1;

// The words of a reply up to n.
Words First(const sim::ToolReply& reply, std::size_t n) {
    // The reply must hold at least n words, as this is not checked.
    return {reply.words.begin(), reply.words.begin() + n};
}

class UsageRequests : public testing::Test {
protected:
    UsageRequests() {
        // Capabilities are answered only with this option, so it is set before the heads are
        // enabled.
        rig.Shared().info.flOptionsPresent |= kDualHeadOption;
        rig.EnableBoth();
    }

    Words Ask(ULONG code, std::initializer_list<ULONG> payload, std::size_t n = 8) {
        return First(tool.Request(code, payload), n);
    }

    // Counts the values written for a head; MultipleUnits belongs to the whole driver and is not
    // among them.
    int Saves() { return rig.miniport.CountOf(ioctl::RegWriteHeadDword::kCode); }
    ULONG Saved(const char16_t* name, int head = 0) {
        return rig.miniport.Registry().headDwords[head].at(name);
    }

    ConfigRig rig;
    sim::ConfigTool tool{rig.Head(0)};
    sim::ConfigTool second{rig.Head(1)};
};

TEST_F(UsageRequests, AnswerWhatTheBoardCanDoOnlyOnTheFirstHeadOfADualBoard) {
    rig.Config().ulMultipleUnits = 3;
    rig.Pdev().options.bBusMaster = 1;
    // Each item with its answer from the first head. Item 4 gives the DualView bit 0x800 and item
    // 8 the number set as ulMultipleUnits.
    const std::pair<ULONG, ULONG> kItems[] = {{1, 1}, {2, 1}, {3, 1}, {4, 0x800}, {5, 1},
                                              {6, 0}, {7, 1}, {8, 3}, {9, 0},     {0, 0}};
    for (const auto& [item, answer] : kItems) {
        EXPECT_EQ(tool.Request(kQueryCapability, {item}).words[0], answer) << item;
        EXPECT_EQ(second.Request(kQueryCapability, {item}).words[0], 0u) << item;
    }

    rig.Config().ulMultipleUnits = 0;
    EXPECT_EQ(tool.Request(kQueryCapability, {4}).words[0], 0x800u) << "with EnableDualView";
    // With no units and the option off the bit goes at last, since either of them is enough to set
    // it.
    rig.Option(u"EnableDualView") = 0;
    EXPECT_EQ(tool.Request(kQueryCapability, {4}).words[0], 0u);
    rig.miniport.Config().tvAttached = true;
    EXPECT_EQ(tool.Request(kQueryCapability, {6}).words[0], 1u);

    // The same bit as the DualView state, which is not tested without a state of the second output.
    rig.Config().ulMultipleUnits = 1;
    rig.miniport.Refuse<ioctl::GetHeadOutputState>();
    EXPECT_EQ(tool.Request(kQueryCapability, {4}).words[0], 0u) << "two units, but no output state";
    EXPECT_EQ(tool.Request(8).words[3] & 0x800, 0u);
    // Undoes the refusal, after which the one unit sets the bit again although the option is still
    // off.
    rig.miniport.Behave();
    EXPECT_EQ(tool.Request(kQueryCapability, {4}).words[0], 0x800u);
    rig.Config().ulMultipleUnits = 0;

    rig.Shared().info.flOptionsPresent &= ~kDualHeadOption;
    EXPECT_EQ(tool.Request(kQueryCapability, {1}).words[0], 0u);
}

TEST_F(UsageRequests, TellWhichModesArePresentAndActive) {
    // The two words say whether a mode is present and whether it is active.
    EXPECT_EQ(Ask(kQueryUsage, {1}, 2), (Words{0, 0}));
    EXPECT_EQ(Ask(kQueryUsage, {8}, 2), (Words{1, 1})) << "the other head's own desktop";
    ASSERT_TRUE(rig.SwitchOn(Clone));
    EXPECT_EQ(Ask(kQueryUsage, {1}, 2), (Words{1, 1}));
    // The clone covers this desktop without removing it, so it is present but not active.
    EXPECT_EQ(Ask(kQueryUsage, {8}, 2), (Words{1, 0}));
    EXPECT_EQ(Ask(kQueryUsage, {3}, 2), (Words{0, 0}));
    rig.Config().ulTvVideoSupport = 5;
    rig.Config().ulMultipleUnits = 2;
    // Here the first word is the stored value itself: 5 for the video support, and 2 in both words
    // for the units.
    EXPECT_EQ(Ask(kQueryUsage, {2}, 2), (Words{5, 0}));
    EXPECT_EQ(Ask(kQueryUsage, {4}, 2), (Words{2, 2}));
    EXPECT_EQ(First(second.Request(kQueryUsage, {1}), 2), (Words{0, 0}));
}

TEST_F(UsageRequests, SetTheSettingsThatApplyNoModeAndSaveThem) {
    const struct {
        Words request;
        Words reply;
    } kCases[] = {
        {{4, 1, 0}, {1, esc_change::kRestart}},                              // MultipleUnits changed
        {{4, 1, 0}, {1, 0}},                                                 // and again, to the same value
        {{3, 1, 0}, {1, esc_change::kRestart | esc_change::kUsageRequest}},  // merged by the units
        {{2, 7, 0}, {1, 1}},
        {{7, 1, 0}, {0, 0}},
        {{6, 1, 0}, {0, esc_change::kUsageRequest}},
        {{9, 1, 0}, {0, esc_change::kUsageRequest}},
    };
    // The order matters: the first case stores the 1 that the second finds unchanged, and the
    // merge in the third takes it back to 0, which is why that one reports a restart too.
    for (const auto& [request, reply] : kCases) {
        EXPECT_EQ(First(tool.Request(kSetConfiguration, request), 2), reply) << request[0];
    }
    EXPECT_EQ(rig.Config().ulMultipleUnits, 0u) << "taken back by the merge";
    EXPECT_EQ(rig.miniport.Registry().dwords.at(u"MultipleUnits"), 0u);
    EXPECT_EQ(Saved(u"MergeEnabled"), 1u);
    EXPECT_EQ(Saved(u"KinoraSupport"), 7u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
}

TEST_F(UsageRequests, TriedOnACopyChangeNothingAndSaveNothing) {
    const int savesBefore = Saves();
    // A whole copy taken beforehand, to compare with after requests that answer 1 just as real
    // ones do.
    const DisplayConfig before = rig.Config();
    for (const Words& request : {Words{1, 1, kOnCopy}, Words{3, 1, kOnCopy}, Words{4, 2, kOnCopy}}) {
        EXPECT_EQ(tool.Request(kSetConfiguration, request).words[0], 1u) << request[0];
    }
    EXPECT_EQ(tool.Request(kSetSettings, {1, kOnCopy, 1, 1}).words[0], 1u);
    EXPECT_EQ(Saves(), savesBefore);
    EXPECT_EQ(rig.Config().ulMultipleUnits, before.ulMultipleUnits);
    EXPECT_EQ(rig.Config().clone.bDualCrtc, before.clone.bDualCrtc);
    EXPECT_EQ(rig.Config().merge.bEnabled, before.merge.bEnabled);
    EXPECT_FALSE(rig.Has(Clone));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
    EXPECT_TRUE(rig.miniport.Requests<ioctl::SetPendingRecord>().empty());
}

TEST_F(UsageRequests, ApplyTheCloneAndReportWhatItLeftPending) {
    const sim::ToolReply reply = tool.Request(kSetConfiguration, {1, 1, 0});
    EXPECT_EQ(First(reply, 2), (Words{1, esc_change::kRoutingPending | esc_change::kUsageRequest}));
    EXPECT_EQ(First(reply, 6)[2], 640u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 640x480x32");
    ASSERT_EQ(rig.miniport.Requests<ioctl::SetPendingRecord>().size(), 1u);
    // The miniport is given the same record that the configuration keeps as pending, and given it
    // once.
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetPendingRecord>()[0], rig.Config().pending.record);

    // Switching the clone off brings back the second head's own desktop.
    EXPECT_EQ(First(tool.Request(kSetConfiguration, {1, 0, 0}), 2)[0], 1u);
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
    EXPECT_EQ(First(second.Request(kSetConfiguration, {1, 1, 0}), 2), (Words{0, 0})) << "the second head";
}

TEST_F(UsageRequests, GetAndSetTheSettingsOfEachCategory) {
    // The reply begins with the mask of the settings that were answered. The way of cloning is
    // bDualCrtc + 1, so 2 means a CRTC of its own, and setting 1 below clears the field.
    EXPECT_EQ(Ask(kGetSettings, {1, 1}, 2), (Words{1, 2})) << "a CRTC of its own";
    EXPECT_EQ(First(tool.Request(kSetSettings, {1, 0, 1, 1}), 2)[0], 1u);
    EXPECT_EQ(rig.Config().clone.bDualCrtc, 0u);
    EXPECT_EQ(Saved(u"CloneDualCrtc"), 0u);
    EXPECT_EQ(Ask(kGetSettings, {1, 1}, 2), (Words{1, 1}));
    EXPECT_EQ(Ask(kGetSettings, {1, 0}, 2), (Words{0, 0}));

    EXPECT_EQ(First(tool.Request(kSetSettings, {2, 0, 0x1F, 0x20000, 1, 2, 3, 4}), 2), (Words{0x1F, 1}));
    EXPECT_EQ(Ask(kGetSettings, {2, 0x1F}, 6), (Words{0x1F, 0x20000, 1, 2, 3, 4}));
    // Each setting keeps its place in the reply: mask 4 picks the third of the five, and the
    // places of the others read 0.
    EXPECT_EQ(Ask(kGetSettings, {2, 0x4}, 6), (Words{0x4, 0, 0, 2, 0, 0}));
    EXPECT_EQ(Saved(u"KinoraFieldScaling"), 4u);

    EXPECT_EQ(Ask(kGetSettings, {3, 3}, 3), (Words{3, 10, 2}));
    EXPECT_EQ(First(tool.Request(kSetSettings, {3, 0, 2, 0, 8}), 2), (Words{2, esc_change::kUsageRequest}));
    EXPECT_EQ(Ask(kGetSettings, {3, 2}, 3), (Words{2, 0, 8}));
    // 1 and 2 are the horizontal directions, 4 and 8 the others. If both sorts are given the
    // horizontal one wins, as in 6 = 2 + 4.
    for (const auto& [way, horizontal] : {std::pair{1u, 1u}, {4u, 0u}, {3u, 1u}, {6u, 1u}, {8u, 0u}}) {
        EXPECT_EQ(First(tool.Request(kSetSettings, {3, 0, 2, 0, way}), 1), Words{2}) << way;
        EXPECT_EQ(rig.Config().merge.bHorizontal, horizontal) << way;
    }
    // The bit is missing from the returned mask, and the field keeps the 0 that the last way, 8,
    // left in it.
    EXPECT_EQ(First(tool.Request(kSetSettings, {3, 0, 2, 0, 0x10}), 1), Words{0}) << "no such direction";
    EXPECT_EQ(rig.Config().merge.bHorizontal, 0u);

    // Mask 7 has three bits for six words, the four edges of the zoom rectangle and two settings,
    // so bits and words do not match one to one here.
    EXPECT_EQ(First(tool.Request(kSetSettings, {5, 0, 7, 10, 20, 110, 220, 2, 3}), 2),
              (Words{7, esc_change::kUsageRequest}));
    EXPECT_EQ(Ask(kGetSettings, {5, 7}, 7), (Words{7, 10, 20, 110, 220, 2, 3}));
    EXPECT_EQ(Saved(u"QXZoomPanningType"), 3u);

    EXPECT_EQ(Ask(kGetSettings, {4, 0xFF}, 2), (Words{0, 0})) << "no such category";
    EXPECT_EQ(First(tool.Request(kSetSettings, {4, 0, 0xFF}), 2), (Words{0, esc_change::kUsageRequest}));
}

TEST_F(UsageRequests, SwitchTheTvOutputOnlyWhenATvIsThere) {
    // Of mask 3 only the lowest bit comes back, because the output behind the other one cannot be
    // switched without a TV.
    EXPECT_EQ(First(tool.Request(kSetSettings, {6, 0, 3, 0, 2}), 2), (Words{1, 0})) << "no TV";
    rig.miniport.Config().tvAttached = true;
    EXPECT_EQ(Ask(kGetSettings, {6, 3}, 3), (Words{3, 3, 2}));

    const auto secondHeadModeSets = [&] {
        return std::ranges::count_if(rig.miniport.Log(), [](const sim::LoggedControl& control) {
            return control.code == ioctl::SetHeadMode::kCode && control.head == 1;
        });
    };
    rig.miniport.Log().clear();
    // Trying the switch reports the mode that would follow, but sends no output value and sets no
    // mode on the second head.
    const sim::ToolReply tried = tool.Request(kSetSettings, {6, kOnCopy, 2, 0, 1});
    EXPECT_EQ(First(tried, 6), (Words{2, 10, 640, 480, 32, rig.Config().current.ulTimingValue}));
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetOutputValue::kCode), 0);
    EXPECT_EQ(secondHeadModeSets(), 0);

    rig.miniport.Log().clear();
    EXPECT_EQ(First(tool.Request(kSetSettings, {6, 0, 2, 0, 1}), 2), (Words{2, 10}));
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetOutputValue>(), Words{1});
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetPendingRecord>().back(), rig.Config().current.record);
    EXPECT_EQ(secondHeadModeSets(), 1) << "the desktop of the second head is set again for the new output";
    EXPECT_EQ(Ask(kGetSettings, {6, 2}, 3), (Words{2, 0, 1}));
    EXPECT_EQ(First(tool.Request(kSetSettings, {6, 0, 2, 0, 1}), 2), (Words{2, 0})) << "already on";

    // A video on the TV only learns of the switch: no routing is made pending for it.
    ASSERT_EQ(tool.Request(kTestConfig, {1, 0, 320, 240, 16, 0, 2, 0}).words[0], 1u);
    ASSERT_TRUE(rig.Has(TvVideo));
    rig.miniport.Log().clear();
    EXPECT_EQ(First(tool.Request(kSetSettings, {6, 0, 2, 0, 2}), 6), (Words{2, 1, 0, 0, 0, 0}));
    // The tool's 2 reaches the miniport as 0, whereas its 1 was passed on as 1.
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetOutputValue>(), Words{0});
    EXPECT_TRUE(rig.miniport.Requests<ioctl::SetPendingRecord>().empty());
}

TEST_F(UsageRequests, CarryTheTvSettingsWordByWord) {
    // Bit n of the mask belongs to word n + 1 of the reply, counted from 0, so nine bits and the
    // mask itself fill ten words.
    EXPECT_EQ(Ask(kGetSettings, {7, 0x1FF}, 10),
              (Words{0x1FF, 10, 11, rig.Config().reservation.ulBandwidth, rig.Config().reservation.cjScreen,
                     0, 8, 9, rig.Config().reservation.cjExtra, 7}));

    // Mask 0x9C has bits 2, 3, 4 and 7, whose values stand in words 5, 6, 7 and 10 of the payload,
    // counted from 0: the bandwidth 30, the memory 40, the opaque 50 and the extra 60. The
    // miniport gets a mask of its own, 0xF for these four.
    const sim::ToolReply reply = tool.Request(kSetSettings, {7, 0, 0x9C, 0, 0, 30, 40, 50, 0, 0, 60});
    EXPECT_EQ(First(reply, 2), (Words{0x9C, esc_change::kSettingChanged | esc_change::kRestart}));
    const TvSettingsChange sent = rig.miniport.Requests<ioctl::SetTvSettings>().back();
    EXPECT_EQ((Words{sent.cjSecondHeadMemory, sent.cjSecondHeadExtra, sent.ulSecondHeadBandwidth,
                     sent.ulOpaque, sent.flChanged, static_cast<ULONG>(sent.bTrial)}),
              (Words{40, 60, 30, 50, 0xF, 0}));
    EXPECT_EQ(Ask(kGetSettings, {7, 0x10}, 6)[5], 50u);

    // Bit 3 without bit 7 is turned down, though the request does reach the miniport, marked as a
    // trial.
    EXPECT_EQ(First(tool.Request(kSetSettings, {7, kOnCopy, 0x8, 0, 0, 0, 40}), 1), Words{0})
        << "memory without its extra";
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetTvSettings>().back().bTrial, TRUE);
}

TEST_F(UsageRequests, ReadTheTvStateAndMoveThePicture) {
    rig.miniport.Config().tvAttached = true;
    EXPECT_EQ(Ask(0x40006, {}, 4), (Words{1, 640, 480, 0}));
    EXPECT_EQ(Ask(0x40008, {1, 2, 3, 4, 5}, 5), (Words{1, 2, 8, 4, 0}));
    rig.miniport.Refuse<ioctl::GetTvState>();
    EXPECT_EQ(Ask(0x40006, {}, 4), Words(4));
}

TEST_F(UsageRequests, ListTheModesOfTheSecondPipe) {
    // The payload is an index into the list. The last word, 320 * 240, agrees with one byte per
    // pixel at 8 bits.
    EXPECT_EQ(Ask(0x40007, {0}, 5), (Words{1, 320, 240, 8, 320 * 240}));
    ASSERT_FALSE(rig.miniport.Requests<ioctl::GetModeList>().empty());
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetModeList>().back().record.aRoutes[0], Route::SecondPipe);
    // Taken before the next two requests, at least one of which has to ask the miniport for the
    // count again.
    const ULONG cModes = rig.miniport.Requests<ioctl::GetModeCount>().size();
    // An index past the end of the list gives nothing but zeros.
    EXPECT_EQ(Ask(0x40007, {100000}, 5), Words(5));
    EXPECT_EQ(First(second.Request(0x40007, {1}), 1), Words{1}) << "either head";
    EXPECT_GT(rig.miniport.Requests<ioctl::GetModeCount>().size(), cModes);
    rig.miniport.Refuse<ioctl::GetHeadConfig>();
    EXPECT_EQ(Ask(0x40007, {0}, 5), Words(5));
}

TEST_F(UsageRequests, TestAVideoModeOfTheSecondOutputAndSaveAfterwards) {
    rig.miniport.Config().tvAttached = true;
    const int savesBefore = Saves();
    const sim::ToolReply tried = tool.Request(kTestConfig, {1, kOnCopy, 720, 576, 16, 0, 2, 0});
    // The video of 720x576 is fitted to the TV's 640x480 and keeps its own 16 bits.
    EXPECT_EQ(First(tried, 8), (Words{1, 640, 480, 16, 0, 640, 1, 0}));
    // The trial was accepted, but the mode exists only in the copy.
    EXPECT_FALSE(rig.Has(TvVideo));
    EXPECT_GT(Saves(), savesBefore) << "the test saves whatever it did";
    EXPECT_EQ(rig.Config().tvSource.ulWidth, 0u) << "a copy's video size is its own";
}

}  // namespace
