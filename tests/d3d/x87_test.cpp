/*
 * Checks the x87 arithmetic against the standard library and at its limits, then the rounding
 * helpers, the control word guard and the saving of the unit for a scope.
 */
#include "platform/x87.h"

#include <cmath>
#include <limits>

#include "tests/support/rig.h"

namespace {

TEST(X87, AgreesWithTheMathsLibrary) {
    for (double x : {0.001, 0.5, 1.0, 2.75, 30.0}) {
        const std::pair<double, double> results[] = {
            {x87::Sqrt(x), std::sqrt(x)},           {x87::Cos(x), std::cos(x)},
            {x87::Exp(-x), std::exp(-x)},           {x87::Exp(x), std::exp(x)},
            {x87::Pow(x, 12.5), std::pow(x, 12.5)},
        };
        // Comparing the ratio with 1 makes the tolerance relative, so it suits exp(-30) as well as
        // exp(30).
        for (const auto& [own, library] : results) EXPECT_NEAR(own / library, 1, 1e-12) << x;
    }
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(x87::Exp(-kInfinity), 0);
    EXPECT_EQ(x87::Pow(0.5, kInfinity), 0);
    EXPECT_EQ(x87::Pow(0, 0), 1);
    EXPECT_EQ(x87::Pow(0, 3), 0);
}

TEST(X87, RoundsAsAskedAndGivesTheControlWordBack) {
    const WORD before = x87::ControlWord();
    EXPECT_EQ(x87::Truncate(-2.75), -2);
    EXPECT_EQ(x87::Floor(-2.25), -3);
    EXPECT_EQ(x87::RoundToLong(2.75), 3);
    // A value too large for a LONG gives the lowest LONG instead of being clamped to the highest.
    EXPECT_EQ(x87::RoundToLong(1e20), std::numeric_limits<LONG>::min());

    const WORD trapping = before & ~x87::kMaskAllExceptions;
    x87::SetControlWord(trapping);
    {
        const x87::ControlWordGuard guard;
        EXPECT_EQ(x87::ControlWord(), before);
    }
    // Read before the old word returns, but compared only afterwards, so that the check itself
    // runs with the usual exception masks.
    const WORD after = x87::ControlWord();
    x87::SetControlWord(before);
    EXPECT_EQ(after, trapping);
}

TEST(X87, SavesTheUnitForAScope) {
    Rig rig;
    const x87::SavedState saved;
    EXPECT_TRUE(saved);
    EXPECT_NE(rig.engine.LiveObjects().find("floating-point"), std::string::npos);
}

}  // namespace
