// Every allocation and every I/O control of a head's life is failed in turn. Whether the call then succeeds
// or not, the head must work afterwards and nothing may be left behind.

#include <algorithm>

#include "tests/core/head_checks.h"
#include "vertex_engine/global_instance.h"

namespace {

constexpr sim::Mode kFirstMode{64, 48, 8};
constexpr sim::Mode kOtherMode{100, 60, 16};

// Runs the action with one step failing. False when it has fewer steps.
template <typename Action>
bool FailStepOf(Rig& rig, int step, Action action) {
    rig.failures.FailStep(step);
    action();
    const bool fired = rig.failures.Fired();
    rig.failures.FailStep(0);
    return fired;
}

void DisableAndCheck(Rig& rig) {
    for (int head : {0, 1}) rig.Head(head).Disable();
    ExpectOnlyLastingMemory(rig);
}

TEST(FailingSteps, OfAPdevEnable) {
    ForEachFailingStep([](int step) {
        Rig rig{SmallBoard()};
        const bool fired = FailStepOf(rig, step, [&] { rig.Head(0).EnablePdev(kFirstMode); });
        DisableAndCheck(rig);
        return fired;
    });
}

class FailingChannelSteps : public testing::TestWithParam<ChannelMode> {};

TEST_P(FailingChannelSteps, OfTheFirstSurfaceEnable) {
    ForEachFailingStep([](int step) {
        Rig rig{
            SmallBoard({.channel = GetParam(), .machine = {.miniport = {.chipset = chipset::kNoAgpWrites}}})};
        sim::Display& head = rig.Head(0);
        EXPECT_TRUE(head.EnablePdev(kFirstMode));
        const auto liveObjects = [&] { return std::ranges::count(rig.engine.LiveObjects(), '\n'); };
        const auto before = liveObjects();

        const bool fired = FailStepOf(rig, step, [&] { head.EnableSurface(); });
        if (!head.IsEnabled()) {
            // The pipeline builder belongs to the driver, not to the head.
            EXPECT_EQ(liveObjects(), before + (SP_OpenGlobal() ? 1 : 0)) << rig.engine.LiveObjects();
            EXPECT_FALSE(rig.Pdev().bSurfaceEnabled || rig.miniport.Head(0).surfaceEnabled);
            EXPECT_TRUE(head.EnableSurface());
        }
        ExpectHeadShows(rig, 0, kFirstMode);
        DisableAndCheck(rig);
        return fired;
    });
}

INSTANTIATE_TEST_SUITE_P(Each, FailingChannelSteps, testing::ValuesIn(kAllChannelModes));

// The first head runs throughout, and must not be disturbed by what happens to the second.
template <typename Action, typename Recovery>
void FailEachStepOnSecondHead(Action action, Recovery recover) {
    ForEachFailingStep([&](int step) {
        Rig rig{SmallBoard()};
        for (int head : {0, 1}) rig.Enable(head, kFirstMode);
        sim::Display& head = rig.Head(1);

        bool succeeded = false;
        const bool fired = FailStepOf(rig, step, [&] { succeeded = action(head); });
        EXPECT_TRUE(succeeded || fired);
        ExpectHeadShows(rig, 1, recover(head, succeeded));
        ExpectHeadShows(rig, 0, kFirstMode);
        DisableAndCheck(rig);
        return fired;
    });
}

TEST(FailingSteps, OfAModeChange) {
    FailEachStepOnSecondHead([](sim::Display& head) { return head.ChangeMode(kOtherMode); },
                             [](sim::Display&, bool changed) { return changed ? kOtherMode : kFirstMode; });
}

TEST(FailingSteps, OfASwitchAwayAndBack) {
    FailEachStepOnSecondHead(
        [](sim::Display& head) { return head.AssertMode(false) && head.AssertMode(true); },
        [](sim::Display& head, bool) {
            EXPECT_TRUE(head.Pdev()->bSurfaceEnabled || head.AssertMode(true));
            return kFirstMode;
        });
}

TEST(FailingSteps, OfADisable) {
    ForEachFailingStep([](int step) {
        Rig rig{SmallBoard()};
        rig.Enable(0, kFirstMode);
        const bool fired = FailStepOf(rig, step, [&] { rig.Head(0).Disable(); });
        ExpectOnlyLastingMemory(rig);
        return fired;
    });
}

}  // namespace
