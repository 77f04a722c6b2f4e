/*
 * Checks the processor's feature word against a table of simulated processors, and the measured
 * scanout period against the simulated clock.
 */
#include "core/cpu.h"

#include "core/timing.h"
#include "tests/support/rig.h"

namespace {

TEST(Processor, FeatureWord) {
    constexpr ULONG k3DNow = 0x80000000;
    const struct {
        sim::ProcessorConfig processor;
        FLONG expected;
    } cases[] = {
        {{.hasCpuid = false}, 0x001},
        {{}, 0x677},
        {{.features = 1 << 4}, 0x407},
        {{.features = 1 << 5}, 0x017},
        {{.features = 1 << 12}, 0x027},
        {{.features = 1 << 23}, 0x047},
        {{.vendor = "AuthenticAMD", .signature = 0x588, .features = 0, .extendedFeatures = k3DNow}, 0x18B},
        {{.vendor = "AuthenticAMD", .signature = 0x1587, .features = 0, .extendedFeatures = 1}, 0x00B},
        {{.vendor = "AuthenticAMD", .signature = 0x600, .features = 0, .extendedFeatures = 0xC0000000},
         0x18B},
        {{.vendor = "AuthenticAMD", .signature = 0x600, .features = 0, .extendedFeatures = 0x40000000},
         0x08B},
        {{.vendor = "AuthenticAMD", .signature = 0x600, .features = 0}, 0x08B},
        {{.vendor = "AnotherMaker", .extendedFeatures = k3DNow}, 0x673},
    };

    sim::Machine machine;
    for (const auto& c : cases) {
        machine.processor = c.processor;
        EXPECT_EQ(DetectCpuFeatures(), c.expected);
    }
}

TEST(ScanoutPeriod, IsOneFrameOfTheSecondCrtc) {
    Rig rig;
    PDEV& pdev = rig.Enable(0);
    // Only this head runs at 75 Hz, and its frame is the one measured, although the first head's
    // device is passed in.
    rig.Enable(1, {320, 240, 16, 75});
    constexpr double kFrame = sim::Clock::kTicksPerSecond / 75.0;
    EXPECT_NEAR(MeasureScanoutPeriod(pdev), kFrame, kFrame / 100);
}

TEST(ScanoutPeriod, IsZeroAfterASecondWhenTheCrtcStandsStill) {
    Rig rig;
    PDEV& pdev = rig.Enable(0);
    const auto start = rig.clock.Now();
    // Without a second head nothing moves, so the wait has to end by itself.
    EXPECT_EQ(MeasureScanoutPeriod(pdev), 0);
    EXPECT_NEAR(double(rig.clock.Now() - start) / sim::Clock::kTicksPerSecond, 1.0, 0.05);
}

}  // namespace
