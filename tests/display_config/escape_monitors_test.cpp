// The requests about monitors: records and profiles in the registry, maker strings, events, and the
// debug-output settings.

#include "display_config/debug_settings.h"
#include "tests/display_config/escape_rig.h"

namespace {

constexpr ULONG kWriteRecord = 0x40000005;
constexpr ULONG kReadRecord = 0x40000006;
constexpr ULONG kWriteMakers = 0x40000012;
constexpr ULONG kReadMakers = 0x40000013;
constexpr ULONG kWriteDebug = 0x50000002;
constexpr ULONG kReadDebug = 0x50000003;

constexpr DWORD kWriteBlock = ioctl::RegWriteBlock::kCode;

using Bytes = std::vector<BYTE>;

// Text and Fill count in bytes, Word in 32-bit words. The key has bytes 16 to 143, the value name
// 144 to 207 and the data 208 to 1231, so the count sits at word 308, byte 1232, and the request
// ends at 1236.
RequestBytes RecordWrite(std::string_view key, std::string_view value, ULONG count) {
    RequestBytes request{kWriteRecord, 1236};
    request.Text(16, key).Text(144, value).Word(308, count);
    // The fill stops at 1024 bytes even when the count is larger, since byte 1232 already belongs
    // to the count. A request with count 1025 therefore carries the excessive number without
    // damaging it.
    for (ULONG i = 0; i < count && i < 1024; ++i) request.Fill(208 + i, 1, static_cast<BYTE>(i * 7));
    return request;
}

TEST(MonitorRecords, GoToTheRegistryUnderTheToolsNamesAndComeBack) {
    EscapeRig rig;
    sim::Registry& stored = rig.miniport.Registry();
    // Written through head 1 and read back through head 0 below: the record lies in the driver's
    // scope, which both heads share.
    EXPECT_EQ(rig.SendBytes(1, RecordWrite("Monitors\\A", "Record", 1024).Bytes()).words[0], 1u);
    const Bytes& block = stored.blocks.at({RegScope::Driver, u"Monitors\\A", u"Record"});
    ASSERT_EQ(block.size(), 1024u);
    // The last byte shows that the block was not cut short: 1023 * 7 is 7161, which is 249 in one
    // byte.
    EXPECT_EQ(block[1023], static_cast<BYTE>(1023 * 7));

    // The read request has a shorter header than the write: the key starts at byte 12, the value
    // name at 140, and 12 + 128 + 64 gives 204.
    RequestBytes read{kReadRecord, 204};
    read.Text(12, "Monitors\\A").Text(140, "Record");
    const sim::ToolReply reply = rig.SendBytes(0, read.Bytes());
    EXPECT_EQ(std::memcmp(reply.words.data(), block.data(), block.size()), 0);
    // The success word lies behind the 1024 data bytes, which fill words 0 to 255. A caller has to
    // look there and not at word 0, which is record data.
    EXPECT_EQ(reply.words[257], 1u);

    RequestBytes absent{kReadRecord, 204};
    absent.Text(12, "Monitors\\A").Text(140, "Other");
    EXPECT_EQ(rig.SendBytes(0, absent.Bytes()).words, std::vector<ULONG>(512));
}

TEST(MonitorRecords, ThatDoNotFitTheRegistryRequestAreRefusedBeforeAnythingIsSent) {
    EscapeRig rig;
    // 128 letters fill the key's field completely and 64 the value name's, so neither has room for
    // its terminator. Each refused request breaks just one limit, and the third one does so with
    // 1025 bytes of data.
    const std::string longKey(128, 'k');
    const std::string longValue(64, 'v');
    const std::vector<RequestBytes> refused = {
        RecordWrite(longKey, "Record", 4),
        RecordWrite("Key", longValue, 4),
        RecordWrite("Key", "Record", 1025),
    };
    for (const RequestBytes& request : refused) {
        const sim::ToolReply reply = rig.SendBytes(0, request.Bytes());
        // The code is known, so the result is 1 even though the request is turned down; only the
        // zero words tell the caller that nothing was written.
        EXPECT_EQ(reply.result, 1u);
        EXPECT_EQ(reply.words, std::vector<ULONG>(512));
        EXPECT_TRUE(rig.Sent().empty());
    }
    RequestBytes read{kReadRecord, 204};
    read.Text(12, "Key").Text(140, longValue);
    EXPECT_EQ(rig.SendBytes(0, read.Bytes()).words, std::vector<ULONG>(512));
    EXPECT_TRUE(rig.Sent().empty());

    // 127 and 63 letters plus a terminator fill the fields of 128 and 64 bytes exactly. The count
    // of 0 is accepted too.
    EXPECT_EQ(rig.SendBytes(0, RecordWrite(std::string(127, 'k'), std::string(63, 'v'), 0).Bytes()).words[0],
              1u)
        << "the longest names that end inside their fields";
}

// Two fields of 64 bytes follow a header of 12, which puts the model at byte 76 and the end at
// 140.
RequestBytes MakerStrings(std::string_view maker, std::string_view model) {
    RequestBytes request{kWriteMakers, 140};
    request.Text(12, maker).Text(76, model);
    return request;
}

TEST(MakerStrings, AreKeptPerHeadAndReadBack) {
    EscapeRig rig;
    sim::Registry& stored = rig.miniport.Registry();
    EXPECT_EQ(rig.SendBytes(1, MakerStrings("Maker", "Model 9").Bytes()).words[0], 1u);
    // Maker and model are separate registry values, so one request needs two block writes.
    EXPECT_EQ(rig.Sent(), (std::vector<DWORD>{kWriteBlock, kWriteBlock}));
    const Bytes& maker = stored.blocks.at({RegScope::SecondMonitor, u"", u"ZelmarManufacturer"});
    // The whole field of 64 bytes is stored, not just the five letters and their terminator.
    EXPECT_EQ(maker.size(), 64u);
    EXPECT_EQ(std::string(maker.begin(), maker.begin() + 5), "Maker");
    EXPECT_FALSE(stored.blocks.contains({RegScope::FirstMonitor, u"", u"ZelmarModel"}));

    const sim::ToolReply reply = rig.Ask(1, kReadMakers);
    EXPECT_EQ(reply.words[0], 1u);
    // Word 0 is the success flag, so the strings start at byte 4 and, one field of 64 bytes later,
    // at byte 68.
    const char* bytes = reinterpret_cast<const char*>(reply.words.data());
    EXPECT_STREQ(bytes + 4, "Maker");
    EXPECT_STREQ(bytes + 68, "Model 9");
    EXPECT_EQ(rig.Ask(0, kReadMakers).words[0], 0u) << "head 0 has none";
}

TEST(MakerStrings, ThatTheMiniportRefusesAreNotReportedAsWritten) {
    EscapeRig rig;
    // Here the controls themselves go through and both strings are sent, yet the reply must be 0.
    // The answer can't rest on the control's success alone; the refusal further down covers the
    // other way to fail.
    rig.miniport.Registry().readOnly = true;
    EXPECT_EQ(rig.SendBytes(0, MakerStrings("Maker", "Model").Bytes()).words[0], 0u);
    EXPECT_EQ(rig.Sent(), (std::vector<DWORD>{kWriteBlock, kWriteBlock})) << "the miniport took the first";

    rig.miniport.Registry().readOnly = false;
    rig.miniport.Refuse<ioctl::RegWriteBlock>();
    EXPECT_EQ(rig.SendBytes(0, MakerStrings("Maker", "Model").Bytes()).words[0], 0u);
    EXPECT_EQ(rig.Sent(), std::vector<DWORD>{kWriteBlock}) << "the second waits for the first";
}

TEST(MonitorProfiles, AreSetFoundAndDropped) {
    EscapeRig rig;
    sim::Outputs& outputs = rig.miniport.Outputs();
    // Width, height, colour depth, a zero word and the flags come first, then sixteen timing words
    // numbered from 100, so that a word in a reply tells its own place.
    std::vector<ULONG> profile{800, 600, 16, 0, 32};
    for (ULONG i = 0; i < 16; ++i) profile.push_back(100 + i);
    EXPECT_EQ(Words(rig.Ask(0, 0x40000007), 2), (std::vector<ULONG>{0, 0}));
    EXPECT_EQ(rig.Ask(0, 0x40000009, profile).words[0], 1u);
    // This reference points into the table that the drop below empties, so it must not be read
    // after that request. The flags sent as 32 are kept as 6.
    const MonitorProfile& kept = outputs.profiles.at({0, 800, 600, 16});
    EXPECT_EQ(kept.fl, 6u) << "a monitor's own profile";
    EXPECT_EQ(kept.timing.ulRefresh, 100u);

    EXPECT_EQ(Words(rig.Ask(1, 0x40000007), 2), (std::vector<ULONG>{0, 0})) << "of the other head";
    EXPECT_EQ(rig.Ask(0, 0x40000008, {1}).words[0], 1u);
    // Switching the profile on also sends the head's current record as its pending one.
    EXPECT_EQ(rig.miniport.Outputs().pendingRecords[0], rig.Config().current.record);
    EXPECT_EQ(Words(rig.Ask(0, 0x40000007), 2), (std::vector<ULONG>{1, 1}));

    const sim::ToolReply found = rig.Ask(0, 0x4000000a, {800, 600, 16, 0});
    EXPECT_EQ(found.words[0], 32u);
    // Twelve of the sixteen timing words come back: words 1 to 12 hold 100 to 111, and word 13
    // stays zero.
    EXPECT_EQ(found.words[1], 100u) << "a profile with a timing gives its words";
    EXPECT_EQ(found.words[12], 111u);
    EXPECT_EQ(found.words[13], 0u) << "but not those that it does not have";

    rig.miniport.Log().clear();
    EXPECT_EQ(rig.Ask(0, 0x4000000b).words[0], 1u);
    EXPECT_TRUE(outputs.profiles.empty());
    // Dropping the profiles also turns the registry switch off, so the head doesn't go on asking
    // for a profile that is gone.
    EXPECT_EQ(rig.miniport.Registry().headDwords[0].at(u"EnableMonitorProfile"), 0u);
    EXPECT_EQ(rig.miniport.CountOf(kWriteBlock), 2) << "the maker strings are emptied";
}

TEST(MonitorProfiles, WithoutAProfileTheTimingIsComputed) {
    EscapeRig rig;
    const sim::ToolReply computed = rig.Ask(0, 0x4000000a, {640, 480, 32, 0});
    // Word 0 tells where the timing came from: 16 for a computed one, 32 in the test above for one
    // taken from a profile.
    EXPECT_EQ(computed.words[0], 16u) << "no profile";
    const ModeTiming shown = rig.Shared().info.aCrtc[0].timing;
    EXPECT_EQ(std::memcmp(&computed.words[1], &shown, 12 * sizeof(ULONG)), 0)
        << "the mode shown, at its rate";
    // Asking for a timing must not change the screen.
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetHeadMode::kCode), 0);
    EXPECT_EQ(rig.miniport.Requests<ioctl::ComputeModeTiming>().back().ulTimingValue,
              rig.Config().current.ulTimingValue)
        << "the mode shown keeps its timing value";
    EXPECT_EQ(rig.Ask(0, 0x4000000a, {800, 600, 32, 0}).words[0], 16u);
    EXPECT_EQ(rig.miniport.Requests<ioctl::ComputeModeTiming>().back().ulTimingValue, kAnyTiming)
        << "another mode leaves the timing to the miniport";

    // The scan word of a rate's timing goes back with its low four bits only.
    rig.miniport.EditReplies<ioctl::ComputeModeTiming>(
        [](Validated<ModeTiming>& reply) { reply.value.flScan |= 0x1230; });
    // The last word counts the allowed rates from 0, so 1 picks the second and 3 lies past the
    // end. The edit above puts extra bits into the scan word; without them the check of word 12
    // would pass even if nothing were masked.
    const sim::ToolReply rate = rig.Ask(0, 0x4000000d, {640, 480, 32, 0, 1});
    // This ends the edit but keeps the log, which the next line still reads.
    rig.miniport.Behave();
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetHeadConfig>().back().range, ModeRange::RefreshTrial);
    EXPECT_EQ(rate.words[0], 1u);
    EXPECT_EQ(rate.words[1], 75u) << "the second rate that the mode allows";
    EXPECT_EQ(rate.words[12], rig.Shared().info.aCrtc[0].timing.flScan & 0xF);
    EXPECT_EQ(rig.Ask(0, 0x4000000d, {640, 480, 32, 0, 3}).words[0], 0u) << "past the allowed rates";

    // The reply is 1 here as well, so only the count of controls and the empty table show that no
    // profile was set.
    EXPECT_EQ(rig.Ask(0, 0x40000009, {9999, 480, 32, 0, 512}).words[0], 1u) << "a mode that cannot be set";
    EXPECT_EQ(rig.miniport.CountOf(ioctl::SetMonitorProfile::kCode), 0);
    EXPECT_TRUE(rig.miniport.Outputs().profiles.empty());

    // The word sent is an index into the list of sizes. Past its end the first word turns to 0 and
    // no size is given.
    const sim::ToolReply sizes = rig.Ask(0, 0x4000000c, {2});
    EXPECT_EQ(Words(sizes, 3), (std::vector<ULONG>{1, 640, 480}));
    EXPECT_EQ(Words(rig.Ask(0, 0x4000000c, {99}), 3), (std::vector<ULONG>{0, 0, 0}));
}

TEST(MonitorDescriptor, IsSentAndReportedBack) {
    EscapeRig rig;
    const sim::ToolReply reply = rig.Ask(1, 0x40000016, {30, 70, 56, 76, 1152, 864});
    EXPECT_EQ(reply.words[0], 1u);
    // The request came from head 1, and its limits land on the output with the same index. The
    // fields are in a different order from the reply checked below.
    const MonitorLimits& described = rig.miniport.Outputs().outputs[1].described;
    EXPECT_EQ(described.ulWidth, 1152u);
    EXPECT_EQ(described.ulMaxLineRate, 70u);
    EXPECT_EQ(rig.miniport.Outputs().pendingRecords[1], rig.Config(1).current.record);
    EXPECT_EQ(rig.Ask(1, 0x40000017).words[0], 1u);

    // Head 0 asks about the other output, so it sees what was just described through head 1. The
    // size moves to the front, 76 to word 5 as the rate, and the remaining limits 30, 70 and 56 to
    // words 7 to 9.
    const sim::ToolReply preferred = rig.Ask(0, 0x7000000e);
    EXPECT_EQ(Words(preferred, 10), (std::vector<ULONG>{1152, 864, 0, 0, 0, 76, 1, 30, 70, 56}));
}

TEST(MonitorEvents, AreRegisteredForTheHeadAndSignalled) {
    EscapeRig rig;
    sim::Event event;
    // The request carries the handle in one 32-bit word, so it is narrowed here from pointer size.
    const ULONG handle = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
    // The fifth word registers with 1 and unregisters with 0; the sixth is the event's handle.
    EXPECT_EQ(rig.Ask(1, 0x40000014, {1, 2, 3, 0, 1, handle}).words[0], 1u);
    rig.Pdev(1).pHeadObject->SignalNotifyEvents(notify::kMonitor);
    // Signalling head 0 as well proves that the event hangs on head 1 alone: the count must stay
    // at 1.
    rig.Pdev(0).pHeadObject->SignalNotifyEvents(notify::kMonitor);
    EXPECT_EQ(event.TimesSignalled(), 1);
    EXPECT_EQ(rig.Ask(1, 0x40000014, {1, 2, 3, 0, 0, handle}).words[0], 1u);
    EXPECT_EQ(rig.Ask(1, 0x40000014, {1, 2, 3, 0, 0, handle}).words[0], 0u) << "no longer registered";
    EXPECT_EQ(rig.Ask(1, 0x40000000, {1, 2, 3, 0, 1, 0x1234}).words[0], 0u) << "no such event";

    rig.Pdev().pointer.ptlLastMove = {17, 23};
    EXPECT_EQ(Words(rig.Ask(0, 0x40000015), 3), (std::vector<ULONG>{1, 17, 23}));
}

TEST(PointerPanningRequests, RegisterTheirEventWithTheNoticeOnlySwitch) {
    EscapeRig rig;
    sim::Event event;
    const ULONG handle = static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
    // The fourth word is the switch and the fifth the handle. The switch does two things: it sets
    // the notice-only flag and decides whether the event is registered or taken off.
    EXPECT_EQ(rig.Ask(0, 0x40000001, {4, 5, 6, 1, handle}).words[0], 1u);
    EXPECT_TRUE(rig.Config().panning.bNotifyOnly);
    EXPECT_EQ(rig.Ask(0, 0x40000002).words[0], 1u);
    rig.Pdev().pHeadObject->SignalNotifyEvents(notify::kWindowMustPan);
    EXPECT_EQ(event.TimesSignalled(), 1);

    EXPECT_EQ(rig.Ask(0, 0x40000001, {4, 5, 6, 0, handle}).words[0], 1u);
    EXPECT_FALSE(rig.Config().panning.bNotifyOnly);
    // All kinds are signalled, so a registration left under any of them would raise the count to
    // 2.
    rig.Pdev().pHeadObject->SignalNotifyEvents(notify::kAll);
    EXPECT_EQ(event.TimesSignalled(), 1) << "unregistered with the switch";
    EXPECT_EQ(rig.Ask(0, 0x40000001, {4, 5, 6, 1, 0x1234}).words[0], 1u)
        << "the reply tells only that the parameters were set";
}

TEST(PointerPanningRequests, ReportTheirParameters) {
    EscapeRig rig;
    EXPECT_EQ(rig.Ask(0, 0x40000002).words[0], 0u);
    EXPECT_EQ(rig.Ask(0, 0x40000011).words[0], 0u);
    EXPECT_EQ(rig.Ask(0, 0x40000010, {1}).words[0], 1u);
    // The low bit follows the request while the bit of value 2 is set either way: 1 gives 3 and 0
    // gives 2.
    EXPECT_EQ(rig.Config().panning.ulPanningType, 3u);
    EXPECT_EQ(rig.Ask(0, 0x40000011).words[0], 1u);
    EXPECT_EQ(rig.Ask(0, 0x40000010, {0}).words[0], 1u);
    EXPECT_EQ(rig.Config().panning.ulPanningType, 2u);
}

// The four settings are words 3 to 6, bytes 12 to 27, and the file list takes the 256 bytes from
// 28 on.
RequestBytes DebugWrite(std::string_view files) {
    RequestBytes request{kWriteDebug, 28 + 256};
    request.Word(3, 5).Word(4, 4).Word(5, 3).Word(6, 1).Text(28, files);
    return request;
}

TEST(DebugSettingsRequests, AreWrittenAndReadBack) {
    EscapeRig rig;
    // Without stored values the third setting reads as all ones, not as 0, and the file list is
    // empty.
    EXPECT_EQ(Words(rig.Ask(0, kReadDebug), 5), (std::vector<ULONG>{0, 0, 0xFFFFFFFF, 0, 0}));
    EXPECT_EQ(rig.SendBytes(0, DebugWrite("heap.cpp;mode.cpp").Bytes()).words[0], 1u);
    // Read through the other head: the settings belong to the driver as a whole, not to a head.
    const sim::ToolReply reply = rig.Ask(1, kReadDebug);
    EXPECT_EQ(Words(reply, 4), (std::vector<ULONG>{5, 4, 3, 1}));
    EXPECT_STREQ(reinterpret_cast<const char*>(&reply.words[4]), "heap.cpp;mode.cpp");
    EXPECT_EQ(rig.miniport.Registry().blocks.at({RegScope::Debug, u"", u"DBGOutFiles"}).size(), 256u);

    // 255 letters and a terminator fill the 256 bytes of the list exactly; the next request has
    // one letter more and no terminator inside the field.
    const std::string longest(255, 'f');
    EXPECT_EQ(rig.SendBytes(0, DebugWrite(longest).Bytes()).words[0], 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&rig.Ask(0, kReadDebug).words[4]), longest.c_str());
    EXPECT_EQ(rig.SendBytes(0, DebugWrite(std::string(256, 'g')).Bytes()).words, std::vector<ULONG>(512));
    EXPECT_TRUE(rig.Sent().empty()) << "a list too long for the settings is refused";
}

}  // namespace
