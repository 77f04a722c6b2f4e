// What the chip, the miniport and the graphics engine of one machine have in common: its clock, its
// bus, its counters and its plan of failures.
#pragma once

#include <cstdint>

#include "sim/bus.h"

namespace sim {

// Virtual time, in ticks of the performance counter. It moves only when the driver waits, polls or
// reads the counter, so a run repeats exactly.
class Clock {
public:
    static constexpr std::uint64_t kTicksPerSecond = 1'250'000;

    std::uint64_t Now() const { return ticks_; }
    void Advance(std::uint64_t ticks) { ticks_ += ticks; }

private:
    std::uint64_t ticks_ = 0;
};

// What the driver has cost so far. To measure a call, clear them with `counters = {}` and make it.
struct Counters {
    int dwords = 0;         // taken in by the chip: fetched, or written to a drawing register or a port
    int paddingDwords = 0;  // those of `dwords` that lie in no-op packets
    int kicks = 0;          // writes to the command end register
    int interrupts = 0;
    int registerReads = 0;
    int registerWrites = 0;
    int allocations = 0;  // pool blocks, engine objects and miniport memory asked for by the driver
    int ioControls = 0;
    int handBacks = 0;      // drawing calls that the driver passed to the graphics engine
    int securedRanges = 0;  // of user memory, by EngSecureMem
    // The most stack that the driver's own frames held at a service call or a register access.
    int stackBytes = 0;
};

// Makes one step fail. A step is anything the driver asks for that can be refused: an allocation, the
// making of an engine object, an I/O control.
class FailurePlan {
public:
    // The next step is number 1; 0 cancels the plan.
    void FailStep(int number) {
        stepsLeft_ = number;
        fired_ = false;
    }
    bool Fired() const { return fired_; }

    // Called once for each step by whoever serves it.
    bool NextStepFails() {
        if (stepsLeft_ == 0 || --stepsLeft_ > 0) return false;
        fired_ = true;
        return true;
    }

private:
    int stepsLeft_ = 0;
    bool fired_ = false;
};

struct Environment {
    Clock clock;
    Bus bus;
    Counters counters;
    FailurePlan failures;
};

}  // namespace sim
