/*
 * Sets up the simulated machine, loads the driver into it and takes both down again. Registry
 * options and the chip's schedule are set before the driver is loaded, and all that hangs on the
 * driver sits in one optional, so it can be replaced while the machine lives on.
 */
#include "tests/support/rig.h"

#include <stdexcept>

namespace {

sim::MachineConfig MachineOf(const RigConfig& config) {
    sim::MachineConfig machine = config.machine;
    machine.chip.type = config.chip;
    return machine;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RigConfig& config) {
    constexpr const char* kSchedules[] = {"eager", "lazy", "held"};
    return out << "chip type " << static_cast<ULONG>(config.chip) << ", channel mode "
               << static_cast<ULONG>(config.channel) << ", " << kSchedules[static_cast<int>(config.schedule)];
}

Rig::LoadedDriver::LoadedDriver(sim::Machine& machine)
    : driver{image.EntryPoint()},
      heads{sim::Display{machine.engine, driver, machine.miniport.Handle(0)},
            sim::Display{machine.engine, driver, machine.miniport.Handle(1)}} {}

Rig::Rig(const RigConfig& config) : Machine{MachineOf(config)} {
    if (config.channel == ChannelMode::RegisterFile) Option(u"BusMastering") = 0;
    if (config.channel == ChannelMode::PciBusMaster) Option(u"AGP") = 0;
    chip.SetSchedule(config.schedule);
    loaded_.emplace(*this);
}

Rig::~Rig() {
    // The unload must run with no failure planned and an eager chip, and LiveObjects() tells what
    // the driver left only after it.
    failures.FailStep(0);
    miniport.Behave();
    chip.SetSchedule(sim::Schedule::Eager);
    loaded_.reset();
    EXPECT_EQ(engine.LiveObjects(), "") << "left behind by the driver";
}

PDEV& Rig::Enable(int head, const sim::Mode& mode) {
    if (!Head(head).Enable(mode))
        throw std::runtime_error{"head " + std::to_string(head) + " did not come up"};
    return Pdev(head);
}

sim::Picture Rig::Monitor(int head) {
    chip.RunUntilIdle();
    return chip.ScanOut(head);
}

void Rig::ReloadDriver() {
    // emplace destroys the old heads, driver and image before it builds the new ones.
    loaded_.emplace(*this);
}
