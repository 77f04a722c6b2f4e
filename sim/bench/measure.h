// What one operation costs the driver: the machine's counters for each call, and the driver's time with
// the chip discarding its input, as a multiple of a plain copy of the same bytes timed in the same run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "sim/engine/driver.h"
#include "sim/loader/linked_image.h"
#include "sim/machine.h"

namespace sim::bench {

struct Figures {
    double dwords = 0;   // before padding
    double padding = 0;  // no-op dwords
    double kicks = 0;
    double registerReads = 0;
    double allocations = 0;
    double ioControls = 0;
    double handBacks = 0;
    double seconds = 0;      // of the driver, for one call
    double copySeconds = 0;  // of a plain copy of all the call's dwords
};

class Bench {
public:
    // Each figure is the quickest of a few tries, each of at least `seconds`. Only operations whose names
    // contain `filter` run.
    Bench(double seconds, std::string filter);

    bool Wants(const std::string& name) const;

    // Makes the call once to warm it up, then again and again with the chip discarding, and prints a line.
    // Nothing, for an operation that is not wanted.
    std::optional<Figures> Measure(const std::string& name, Machine& machine,
                                   const std::function<void()>& call);

    // For a call that makes ten times the work of another: how much longer it takes.
    static void CompareTenfold(const std::string& what, const std::optional<Figures>& one,
                               const std::optional<Figures>& ten);

    static void PrintHeading();

private:
    template <typename Body>
    double SecondsEach(Body body) const;
    double CopySeconds(double dwords) const;

    double seconds_;
    std::string filter_;
};

// A machine with the driver linked into this program, enabled and with both heads still off.
struct Computer {
    Machine machine;
    LinkedImage image;
    Driver driver{image.EntryPoint()};
};

// Every operation that the program knows, in groups that share a machine.
void MeasureGdi(Bench& bench);
void MeasureDirectDraw(Bench& bench);
void MeasureDirect3D(Bench& bench);

}  // namespace sim::bench
