// The fixture of nearly every test: a fresh machine with a freshly loaded driver and its two heads.
//
//     Rig rig{{.channel = ChannelMode::PciBusMaster}};
//     PDEV& pdev = rig.Enable(0, {320, 240, 16});
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <ostream>

#include "core/channel.h"
#include "core/pdev.h"
#include "sim/engine/display.h"
#include "sim/loader/linked_image.h"
#include "sim/machine.h"

constexpr int kAllDepths[] = {8, 15, 16, 24, 32};
constexpr ChannelMode kAllChannelModes[] = {ChannelMode::RegisterFile, ChannelMode::PciBusMaster,
                                            ChannelMode::AgpBusMaster};

constexpr sim::Mode SmallMode(int bitsPerPixel = 32) {
    return {320, 240, bitsPerPixel};
}

// The choices that tests vary most; `machine` has all the others.
struct RigConfig {
    ChipType chip = ChipType::Type15;
    ChannelMode channel = ChannelMode::AgpBusMaster;  // brought about through the registry
    sim::Schedule schedule = sim::Schedule::Lazy;
    sim::MachineConfig machine = {};
};

std::ostream& operator<<(std::ostream& out, const RigConfig& config);

class Rig : public sim::Machine {
public:
    explicit Rig(const RigConfig& config = {});

    // Unloads the driver, and fails the test if it has left anything with the graphics engine.
    ~Rig();

    sim::Driver& Driver() { return loaded_->driver; }
    sim::Display& Head(int head) { return loaded_->heads.at(head); }
    PDEV& Pdev(int head = 0) { return *Head(head).Pdev(); }
    AdapterShared& Shared() { return miniport.Shared(); }
    DmaChannel& Channel() { return *Shared().pChannel; }

    // A registry value; it takes effect at the next PDEV.
    ULONG& Option(const char16_t* name) { return miniport.Registry().dwords[name]; }

    // Ends the test when the head does not come up.
    PDEV& Enable(int head = 0, const sim::Mode& mode = SmallMode());

    // What a monitor shows once the chip has carried out everything that it was given.
    sim::Picture Monitor(int head = 0);

    // Disables both heads and loads the driver afresh. The miniport and the chip go on as they are.
    void ReloadDriver();

private:
    struct LoadedDriver {
        explicit LoadedDriver(sim::Machine& machine);

        sim::LinkedImage image;
        sim::Driver driver;
        std::array<sim::Display, kHeadCount> heads;
    };

    std::optional<LoadedDriver> loaded_;
};

// Calls `attempt(step)` for step 1, 2, 3 and so on. An attempt makes its rig, plans the failure with
// `rig.failures.FailStep(step)`, tries, checks, and returns `rig.failures.Fired()`.
template <typename Attempt>
void ForEachFailingStep(Attempt attempt) {
    for (int step = 1; !testing::Test::HasFailure(); ++step) {
        SCOPED_TRACE(testing::Message{} << "step " << step << " fails");
        if (attempt(step)) continue;
        EXPECT_GT(step, 1) << "there was no step to fail";
        return;
    }
}
