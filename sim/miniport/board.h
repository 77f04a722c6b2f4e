// Everything that the miniport keeps for one board, which the handlers of its I/O controls work on.
#pragma once

#include <array>
#include <vector>

#include "core/adapter_shared.h"
#include "platform/miniport_outputs.h"
#include "sim/chip/chip.h"
#include "sim/environment.h"
#include "sim/miniport/config.h"
#include "sim/miniport/displays.h"
#include "sim/miniport/interrupts.h"
#include "sim/miniport/memory.h"
#include "sim/miniport/outputs.h"
#include "sim/miniport/registry.h"
#include "sim/miniport/router.h"

namespace sim {

struct HeadState {
    std::vector<VIDEO_MODE_INFORMATION> modes;  // what the driver is offered; a test may change them
    std::optional<ULONG> modeIndex;
    bool surfaceEnabled = false;
};

struct Board {
    Board(Environment& environment, Chip& chip, const MiniportConfig& config);
    Board(const Board&) = delete;
    ~Board();

    Bus& bus;
    Chip& chip;
    MiniportConfig config;
    AdapterShared shared{};
    std::vector<StatusRecord> statusPage;
    MiniportMemory memory;
    Registry registry;
    Router router;
    FlipService flips;
    Displays displays;
    InterruptService interrupts;
    std::array<HeadState, kHeadCount> heads;
    sim::Outputs outputs;
    std::array<std::vector<UsageType>, kHeadCount> reportedUsages;  // so far, by the driver's last report

    // What the configuration tools change through the driver besides the outputs. Of the TV settings, the
    // words beyond the memory reservations, which follow the router; those that only the tools read start
    // as their own word numbers, so that a test sees which word went where.
    ULONG screenLock = 0;
    bool videoPortRunning = false;
    TvSettings tvSettings{0, 0, 0, {0, 0, 0, 0, 7, 8, 9, 10, 11, 12}};
};

}  // namespace sim
