// The whole simulated computer: a board with its chip and miniport, the graphics engine and the
// processor. One exists at a time, since the driver reaches it through plain functions.
#pragma once

#include "sim/chip/chip.h"
#include "sim/engine/engine.h"
#include "sim/environment.h"
#include "sim/miniport/miniport.h"
#include "sim/processor.h"

namespace sim {

struct MachineConfig {
    ChipConfig chip{};
    MiniportConfig miniport{};
    ProcessorConfig processor{};
};

class Machine : public Environment {
public:
    explicit Machine(const MachineConfig& config = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    static Machine& Current();

    ProcessorConfig processor;
    ConfigurationPorts ports;
    Chip chip;
    Miniport miniport;
    Engine engine;
};

}  // namespace sim
