// Seeded random requests of a configuration tool, with the miniport refusing some of the modes: whatever
// the order, each head lists each usage mode once and runs what was last programmed for it, a trial moves
// nothing, and the video memory comes back.

#include <set>

#include "display_config/escape_operations.h"
#include "sim/runtime/config_tool.h"
#include "tests/display_config/config_rig.h"
#include "tests/support/random.h"

namespace {

using enum UsageType;
using Words = std::vector<ULONG>;

constexpr ULONG kSetConfiguration = 0x40003;
constexpr ULONG kSetSettings = 0x40005;

// What a trial must leave as it is.
struct LiveState {
    std::string crtcs;
    HeadLayout first;
    HeadLayout second;
    std::vector<UsageType> firstModes;
    std::vector<UsageType> secondModes;
    int programmed;

    bool operator==(const LiveState&) const = default;
};

class RandomRequests : public testing::Test {
protected:
    RandomRequests() {
        rig.Shared().info.flOptionsPresent |= kDualHeadOption;
        rig.EnableBoth();
    }

    std::vector<UsageType> Modes(int head) {
        const UsageTypes types = rig.Manager().ListedUsageModes(rig.Config(head));
        return {types.begin(), types.end()};
    }

    int Programmed() {
        int count = 0;
        for (const DWORD code : {ioctl::SetHeadMode::kCode, ioctl::SetHeadPowerState::kCode,
                                 ioctl::SetPendingRecord::kCode, ioctl::SetOutputValue::kCode}) {
            count += rig.miniport.CountOf(code);
        }
        return count;
    }

    LiveState Live() {
        return {rig.Crtcs(), rig.Config(0).current.layout, rig.Config(1).current.layout, Modes(0), Modes(1),
                Programmed()};
    }

    Words RandomRequest(Random& random, bool onCopy) {
        const ULONG value = random.Between(0, 1);
        switch (random.Between(0, 5)) {
            case 0: return {kSetConfiguration, random.OneOf<ULONG>({1, 3, 5, 8}), value, onCopy};
            case 1: return {kSetConfiguration, 4, value, onCopy};
            case 2: return {kSetSettings, 1, onCopy, 1, random.OneOf<ULONG>({1, 2})};
            case 3: return {kSetSettings, 3, onCopy, 2, 0, random.OneOf<ULONG>({2, 8})};
            case 4: {
                const ULONG left = random.Between(0, 400);
                const ULONG top = random.Between(0, 300);
                return {kSetSettings,
                        5,
                        onCopy,
                        1,
                        left,
                        top,
                        left + random.Between(0, 320),
                        top + random.Between(0, 240)};
            }
            default: return {kSetSettings, 2, onCopy, 0x1F, 0x10000, 1, 2, 1, 0};
        }
    }

    // A refusal of every mode of a routing that shares a desktop, or of none. The heads' own desktops stay
    // possible, so that a head can always fall back on one.
    void RefuseSome(Random& random) {
        rig.miniport.Behave();
        if (random.OneIn(3)) return;
        rig.RefuseToSet(random.OneOf(
            {Route::CloneOnOwnCrtc, Route::CloneByCopy, Route::MergeSideBySide, Route::MergeStacked}));
    }

    // As a tool does when a reply asks for another desktop mode.
    void ChangeModeIfAsked(Random& random, const sim::ToolReply& reply) {
        if (!(reply.words[1] & esc_change::kModeChange) || random.OneIn(3)) return;
        const sim::Mode mode{static_cast<int>(reply.words[2]), static_cast<int>(reply.words[3]),
                             static_cast<int>(reply.words[4])};
        rig.Head(0).ChangeMode(mode);
    }

    void ExpectConsistent() {
        for (int head = 0; head < 2; ++head) {
            SCOPED_TRACE(testing::Message{} << "head " << head);
            const std::vector<UsageType> modes = Modes(head);
            EXPECT_EQ(std::set(modes.begin(), modes.end()).size(), modes.size())
                << "a usage mode listed twice";
            const auto& shown = rig.miniport.Desktop(head);
            ASSERT_TRUE(shown.has_value());
            EXPECT_EQ(SizeOf(rig.Config(head).current.layout), SizeOf(*shown));
            EXPECT_EQ(rig.Config(head).current.layout.fl, shown->fl);
        }
    }

    ConfigRig rig;
    sim::ConfigTool tool{rig.Head(0)};
};

TEST_F(RandomRequests, KeepOneModeOfEachTypeAndShowWhatWasLastProgrammed) {
    const ULONG freeBefore = rig.FreeVideoMemory();
    Random random{113};
    for (int step = 0; step < 60 && !HasFailure(); ++step) {
        SCOPED_TRACE(testing::Message{} << "step " << step);
        RefuseSome(random);
        const bool onCopy = random.OneIn(3);
        const Words request = RandomRequest(random, onCopy);
        const LiveState before = Live();

        const sim::ToolReply reply = tool.Request(request[0], std::span{request}.subspan(1));
        ASSERT_EQ(reply.result, 1u);
        if (onCopy) {
            EXPECT_EQ(Live(), before) << "a trial of " << std::hex << request[0] << " " << request[1];
        } else {
            ChangeModeIfAsked(random, reply);
        }
        ExpectConsistent();
    }

    // Back to two desktops of their own, in the modes that they started with.
    rig.miniport.Behave();
    for (const ULONG item : {4, 5, 3, 1}) tool.Request(kSetConfiguration, {item, 0, 0});
    ASSERT_TRUE(rig.Head(0).ChangeMode(kFirstMode));
    ASSERT_TRUE(rig.Head(1).ChangeMode(kSecondMode));
    EXPECT_EQ(rig.Crtcs(), "640x480x32 400x300x16");
    EXPECT_EQ(rig.FreeVideoMemory(), freeBefore);
}

}  // namespace
