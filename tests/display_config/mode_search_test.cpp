/*
 * Checks with tables of inputs how a mode is picked from a list, how a layout is derived from a
 * split desktop, and how a requested refresh rate is matched to the rates a head allows. Each test
 * sets up its own data and calls one function per row, so the rows do not depend on their order.
 * Layouts are compared as text such as 800x600x16.
 */
#include "display_config/mode_search.h"

#include "tests/display_config/config_rig.h"

namespace {

TEST(FindClosestMode, ChoosesTheDepthAndThenTheSize) {
    constexpr HeadLayout kModes[] = {
        LayoutOfSize(640, 480, 8),   LayoutOfSize(640, 480, 15),  LayoutOfSize(640, 480, 16),
        LayoutOfSize(800, 600, 16),  LayoutOfSize(1280, 960, 16), LayoutOfSize(1280, 1024, 16),
        LayoutOfSize(1600, 900, 16), LayoutOfSize(640, 480, 24),  LayoutOfSize(800, 600, 32),
    };
    using enum Nearest;
    // The depth is settled first and the size is sought among modes of that depth: for 700x500x24
    // with {Above, Above} the next depth is 32, which leads to 800x600x32. Above accepts a size
    // equal to the target, but not an equal depth.
    const struct {
        HeadLayout target;
        ModeMatch match;
        const char* expected;
    } kCases[] = {
        {LayoutOfSize(800, 600, 16), {Same, Same}, "800x600x16"},
        {LayoutOfSize(800, 601, 16), {Same, Same}, "none"},
        {LayoutOfSize(800, 600, 12), {Same, Above}, "none"},
        {LayoutOfSize(800, 600, 16), {Same, Above}, "800x600x16"},
        {LayoutOfSize(801, 600, 16), {Same, Above}, "1280x960x16"},
        {LayoutOfSize(1000, 1000, 16),
         {Same, Above},
         "1280x960x16"},  // too low, but the height has no sign test
        {LayoutOfSize(1601, 900, 16), {Same, Above}, "none"},
        {LayoutOfSize(1279, 100, 16), {Same, Below}, "800x600x16"},
        {LayoutOfSize(1600, 900, 16), {Same, Below}, "1280x1024x16"},  // a wider mode must also be higher
        {LayoutOfSize(639, 480, 16), {Same, Below}, "none"},
        {LayoutOfSize(640, 480, 16), {Below, Same}, "640x480x15"},
        {LayoutOfSize(640, 480, 16), {Above, Same}, "640x480x24"},
        {LayoutOfSize(800, 600, 16), {Above, Same}, "none"},  // only the nearest depth is searched
        {LayoutOfSize(640, 480, 8), {Below, Above}, "none"},
        {LayoutOfSize(700, 500, 24), {Above, Above}, "800x600x32"},
    };
    for (const auto& [target, match, expected] : kCases) {
        const HeadLayout* found = FindClosestMode(kModes, target, match);
        EXPECT_EQ(found ? SizeOf(*found) : "none", expected) << "for " << SizeOf(target);
    }
}

TEST(DeriveLayout, TurnsTheDesktopByItsSplit) {
    using enum Derivation;
    using enum DesktopSplit;
    // One monitor gets half of the split axis. A merge halves an axis split the other way and
    // doubles its own, so SideBySide on TopBottom gives 1600x300. Rows marked false still expect
    // the source's size, so the result is filled in on failure too.
    const struct {
        Derivation how;
        DesktopSplit split;
        bool derived;
        const char* expected;
    } kCases[] = {
        {SingleMonitor, None, false, "800x600x16"},     {SingleMonitor, LeftRight, true, "400x600x16"},
        {SingleMonitor, TopBottom, true, "800x300x16"}, {SideBySide, None, true, "1600x600x16"},
        {SideBySide, LeftRight, false, "800x600x16"},   {SideBySide, TopBottom, true, "1600x300x16"},
        {Stacked, None, true, "800x1200x16"},           {Stacked, LeftRight, true, "400x1200x16"},
        {Stacked, TopBottom, false, "800x600x16"},
    };
    for (const auto& [how, split, derived, expected] : kCases) {
        HeadLayout source = LayoutOfSize(800, 600, 16);
        source.split = split;
        HeadLayout result;
        EXPECT_EQ(DeriveLayout(how, source, result), derived) << int(how) << " " << int(split);
        EXPECT_EQ(SizeOf(result), expected) << int(how) << " " << int(split);
        EXPECT_EQ(result.split, None);
    }
}

TEST(NormalizeTimingValue, LeavesRatesThatAreNotAllowedToTheMiniport) {
    HeadLayout allowed{};
    std::ranges::copy(std::array{60, 75, 85}, allowed.ajRefreshRates);
    // The rate 85 is in the array but beyond the count, so it must not match.
    allowed.cRefreshRates = 2;
    // 316 has the same low eight bits as 60, so comparing bytes would accept it. Zero passes
    // through without being listed.
    for (const auto& [value, expected] : {std::pair{75u, 75u},
                                          {85u, kAnyTiming},
                                          {256u + 60, kAnyTiming},
                                          {0u, 0u},
                                          {kAnyTiming, kAnyTiming}}) {
        EXPECT_EQ(NormalizeTimingValue(value, allowed), expected) << value;
    }
}

}  // namespace
