// The words that the driver sends, for tests that check them literally or count them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "sim/machine.h"

using Dwords = std::vector<std::uint32_t>;

// Whole packets, with the words that padding leaves unwritten set to 0.
Dwords WithoutPadding(Dwords words);

// What the chip fetches for `draw`, in the same form and without no-op packets; the machine's counters are
// then those of `draw` alone. For a bus-master channel, and for drawing that needs no secondary list.
Dwords PacketsOf(sim::Machine& machine, const std::function<void()>& draw);
