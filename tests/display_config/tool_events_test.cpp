// The private requests that pass through to the miniport, and those by which the tools are woken and told.

#include <cstring>

#include "display_config/escape_operations.h"
#include "sim/engine/event.h"
#include "sim/runtime/config_tool.h"
#include "tests/display_config/config_rig.h"

namespace {

using Words = std::vector<ULONG>;

// A request whose header says what the test wants, whatever its real length.
std::vector<BYTE> Frame(ULONG code, ULONG cjIn, ULONG cjOut, const Words& payload = {}) {
    // Three header words of 12 bytes come first, so a payload of three words makes a true cjIn of
    // 24.
    Words words{code, cjIn, cjOut};
    words.insert(words.end(), payload.begin(), payload.end());
    std::vector<BYTE> bytes(words.size() * sizeof(ULONG));
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

// The words of a request are 32 bits wide, so the handle is narrowed to fit one.
ULONG HandleOf(sim::Event& event) {
    return static_cast<ULONG>(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
}

class ToolRequests : public testing::Test {
protected:
    // Lets a test choose the lengths in the header and the size of the reply buffer independently.
    // The default of 64 bytes gives the 16 words that some tests compare with.
    sim::ToolReply Send(ULONG code, ULONG cjIn, ULONG cjOut, const Words& payload = {}, ULONG cjBuffer = 64) {
        return tool.Send(Frame(code, cjIn, cjOut, payload), cjBuffer);
    }

    ConfigRig rig;
    PDEV& pdev = rig.Enable();
    sim::ConfigTool tool{rig.Head(0)};
    const int blocksBefore = rig.MiniportBlocks();
};

TEST_F(ToolRequests, PassTheirPayloadToTheMiniportFromTheWordAfterTheHeader) {
    const sim::ToolReply reply = tool.Request(0x80000001, {1, 2, 3, 4}, 12);
    EXPECT_EQ(reply.result, 1u);
    EXPECT_EQ(reply.words, (Words{2, 3, 4})) << "the stand-in gives its input back";
    const std::vector<sim::LoggedControl> sent = rig.miniport.Log();
    const auto passed = std::ranges::find(sent, ioctl::PassThrough::kCode, &sim::LoggedControl::code);
    ASSERT_NE(passed, sent.end());
    Words input(passed->input.size() / sizeof(ULONG));
    std::memcpy(input.data(), passed->input.data(), passed->input.size());
    EXPECT_EQ(input, (Words{2, 3, 4, 0})) << "cjIn - 12 bytes from byte 16, the last beyond the request";
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

TEST_F(ToolRequests, PassNothingOfSizesOutsideTheFrame) {
    const struct {
        ULONG cjIn;
        ULONG cjOut;
        ULONG word0;
    } cases[] = {
        {12, 8, 0},             // no payload
        {16, 0, 0},             // no reply
        {2045, 8, 0xFFFFFFFF},  // the payload would end beyond the work buffer
        {16, 2049, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    // The result stays 1 even when nothing is passed on; the failure is told in the first word, as
    // 0 or as all ones. An input length of 2045 would end at 16 + 2045 - 12 = 2049, one byte past
    // 2048, and the next case asks for 2049 bytes back. With the largest length the same sum wraps
    // to 3 in 32 bits and must not pass for a small one.
    for (const auto& [cjIn, cjOut, word0] : cases) {
        rig.miniport.Log().clear();
        const sim::ToolReply reply = Send(0x80000001, cjIn, cjOut, {1, 2}, 8);
        EXPECT_EQ(reply.result, 1u);
        EXPECT_EQ(reply.words, (Words{word0, 0})) << cjIn << " in, " << cjOut << " out";
        EXPECT_EQ(rig.miniport.CountOf(ioctl::PassThrough::kCode), 0);
    }

    // A refusal by the miniport gives the same word as a size that is too large.
    rig.miniport.Refuse<ioctl::PassThrough>();
    EXPECT_EQ(tool.Request(0x80000001, {1, 2}, 8).words, (Words{0xFFFFFFFF, 0}));
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

TEST_F(ToolRequests, CopyTheInformationAreaAndAnswerTheEmptyCode) {
    const sim::ToolReply info = tool.Request(0x80000002);
    ASSERT_EQ(info.result, 1u);
    EXPECT_EQ(std::memcmp(info.words.data(), &rig.Shared().info, sizeof(AdapterInfo)), 0);

    const sim::ToolReply empty = tool.Request(0x80000003, {5}, 16);
    EXPECT_EQ(empty.result, 1u);
    // The payload has no effect, and all 16 bytes of the reply are zero.
    EXPECT_EQ(empty.words, Words(4));
}

TEST_F(ToolRequests, HandOutEventRecordsThatOnlyTheirOwnPdevTakesBack) {
    sim::Event first;
    sim::Event second;
    // A first word of 1 registers the event in the second word and returns 1 with a record.
    // Sending that record back in the third word, after two zeros, removes it.
    const sim::ToolReply one = Send(0x90000001, 24, 8, {1, HandleOf(first), 0});
    const sim::ToolReply two = Send(0x90000001, 24, 8, {1, HandleOf(second), 0});
    ASSERT_EQ(one.words[0], 1u);
    ASSERT_EQ(two.words[0], 1u);
    EXPECT_NE(one.words[1], 0u);
    EXPECT_NE(one.words[1], two.words[1]);
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore + 2);

    rig.Enable(1, kSecondMode);
    // Counted again after the second head is enabled, so that its own blocks do not enter the
    // comparison.
    const int blocksWithSecond = rig.MiniportBlocks();
    sim::ConfigTool other{rig.Head(1)};
    EXPECT_EQ(other.Send(Frame(0x90000001, 24, 8, {0, 0, one.words[1]}), 8).words, (Words{0, 0}))
        << "a record of another PDEV";
    EXPECT_EQ(Send(0x90000001, 24, 8, {0, 0, one.words[1]}).words[0], 1u);
    EXPECT_EQ(Send(0x90000001, 24, 8, {0, 0, one.words[1]}).words[0], 0u) << "removed twice";
    EXPECT_EQ(rig.MiniportBlocks(), blocksWithSecond - 1);

    // The one left goes with its PDEV, mapping and all: a new PDEV finds the board as it was before both.
    rig.Head(0).Disable();
    EXPECT_EQ(rig.engine.LiveObjects().find("mapped event"), std::string::npos) << rig.engine.LiveObjects();
    rig.Enable(0);
    EXPECT_EQ(rig.MiniportBlocks(), blocksWithSecond - 2);
}

TEST_F(ToolRequests, RegisterNoEventWithTheWrongSizesOrWithoutOne) {
    sim::Event event;
    // Each pair differs from the required 24 and 8 in one length only: the input too short, the
    // output too long, the input too long.
    for (const auto& [cjIn, cjOut] : {std::pair{20u, 8u}, {24u, 12u}, {28u, 8u}}) {
        EXPECT_EQ(Send(0x90000001, cjIn, cjOut, {1, HandleOf(event), 0}).words, Words(16)) << cjIn;
    }
    EXPECT_EQ(Send(0x90000001, 24, 8, {1, 0x1234, 0}).words, Words(16)) << "no such event";
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);

    // A block that the miniport was made to keep stays with it.
    const std::string objectsBefore = rig.engine.LiveObjects();
    int kept = 0;
    ForEachFailingStep([&](int step) {
        // Emptied for each round so that a failed release is counted once, while kept adds up over
        // the rounds because such a block stays taken.
        rig.engine.FailedControls().clear();
        rig.failures.FailStep(step);
        const sim::ToolReply reply = Send(0x90000001, 24, 8, {1, HandleOf(event), 0});
        const bool fired = rig.failures.Fired();
        rig.failures.FailStep(0);
        for (const sim::FailedControl& control : rig.engine.FailedControls()) {
            kept += control.code == ioctl::ReleaseMemory::kCode;
        }
        // A registration that succeeded in spite of the failure is removed again, with failures
        // disarmed; otherwise its record would upset the counts below.
        if (reply.words[0] == 1) Send(0x90000001, 24, 8, {0, 0, reply.words[1]});
        EXPECT_TRUE(reply.words[0] == 1 || fired);
        EXPECT_EQ(rig.MiniportBlocks(), blocksBefore + kept);
        EXPECT_EQ(rig.engine.LiveObjects(), objectsBefore);
        return fired;
    });
}

TEST_F(ToolRequests, RevealTheHardwareTransformToDirect3D) {
    ASSERT_TRUE(pdev.d3d.bTnLCapsHidden);
    // The request needs no payload and answers 1 when it clears the flag.
    EXPECT_EQ(tool.Request(0x9000ffff, {}, 8).words, (Words{1, 0}));
    EXPECT_FALSE(pdev.d3d.bTnLCapsHidden);
}

TEST_F(ToolRequests, RegisterNotifyEventsOfTheConfigurationOnTheHead) {
    sim::Event configuration;
    sim::Event nothing;
    // The first word picks the kind of event, the second registers with 1 and removes with 0, and
    // the last is the event itself.
    EXPECT_EQ(tool.Request(0x10001, {1, 1, 7, 8, 9, 0, HandleOf(configuration)}, 4).words[0], 1u);
    EXPECT_EQ(tool.Request(0x10001, {2, 1, 0, 0, 0, 0, HandleOf(nothing)}, 4).words[0], 1u);
    pdev.pHeadObject->SignalNotifyEvents(notify::kAll);
    EXPECT_EQ(configuration.TimesSignalled(), 1);
    EXPECT_EQ(nothing.TimesSignalled(), 0) << "registered with mask 0";

    EXPECT_EQ(tool.Request(0x10001, {1, 0, 0, 0, 0, 0, HandleOf(configuration)}, 4).words[0], 1u);
    // Nothing is left to remove, so the second attempt answers 0.
    EXPECT_EQ(tool.Request(0x10001, {1, 0, 0, 0, 0, 0, HandleOf(configuration)}, 4).words[0], 0u);
    pdev.pHeadObject->SignalNotifyEvents(notify::kAll);
    EXPECT_EQ(configuration.TimesSignalled(), 1);
    EXPECT_EQ(tool.Request(0x10001, {2, 0, 0, 0, 0, 0, HandleOf(nothing)}, 4).words[0], 1u);
    EXPECT_EQ(rig.MiniportBlocks(), blocksBefore);
}

TEST_F(ToolRequests, TellANoticeOnce) {
    pdev.escapes.notice = {esc_change::kModeChange, 800, 600, 0, 75};
    EXPECT_EQ(tool.Request(0x10002, {}, 24).words, (Words{1, 8, 800, 600, 0, 75}));
    // Reading the notice clears it, so the second request finds no change.
    EXPECT_EQ(tool.Request(0x10002, {}, 24).words, (Words{1, 0, 0, 0, 0, 0}));

    // The height of 0 makes the size incomplete, and then the width, the 5 and the 75 are held
    // back as well; only the change itself is told.
    pdev.escapes.notice = {esc_change::kSettingChanged, 800, 0, 5, 75};
    EXPECT_EQ(tool.Request(0x10002, {}, 24).words, (Words{1, 1, 0, 0, 0, 0})) << "no size, no mode";
}

TEST_F(ToolRequests, QueryAndTakeTheScreenLock) {
    // 2 takes the lock and 1 merely asks. The first taker gets 1, a later one gets 2 because the
    // lock is held, and an unknown request gets 0 without reaching the miniport.
    EXPECT_EQ(tool.Request(0x10003, {2}, 4).words, Words{1});
    EXPECT_EQ(tool.Request(0x10003, {2}, 4).words, Words{2});
    EXPECT_EQ(tool.Request(0x10003, {1}, 4).words, Words{2});
    EXPECT_EQ(tool.Request(0x10003, {3}, 4).words, Words{0});
    EXPECT_EQ(rig.miniport.Requests<ioctl::GetScreenLock>(), Words{0});
    EXPECT_EQ(rig.miniport.Requests<ioctl::SetScreenLock>(), (Words{0, 0}));

    rig.miniport.EditReplies<ioctl::SetScreenLock>([](ScreenLockReply& reply) { reply.bValid = FALSE; });
    EXPECT_EQ(tool.Request(0x10003, {2}, 4).words, Words{0});
}

}  // namespace
