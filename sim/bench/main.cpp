// Prints what the common operations cost the driver linked into this program. It judges nothing.
#include <CLI/CLI.hpp>

#include <cstdio>

#include "sim/bench/measure.h"
#include "sim/program.h"

namespace {

struct Options {
    double seconds = 0.05;
    // Stays empty when no FILTER is given, and each name contains the empty string, so nothing is
    // skipped.
    std::string filter;
};

void Run(int argc, char** argv) {
    Options options;
    CLI::App app{
        "Prints the counters and the driver's own time of each common operation, with the chip "
        "discarding its input. Times are multiples of a plain copy of the same dwords.",
        "bench"};
    app.add_option("--seconds", options.seconds, "How long each figure is timed for")
        ->check(CLI::Range(0.001, 3600.0))
        ->capture_default_str();
    app.add_option("FILTER", options.filter, "Only the operations whose names contain it")->type_name("");
    // Only a request for help is handled here: it prints the text and returns before a machine is
    // built. Other parse errors, such as 0 for --seconds, leave this function as exceptions.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return;
    }
    sim::bench::Bench bench{options.seconds, options.filter};
    // Comes first, since the measurements print their lines as they go.
    sim::bench::Bench::PrintHeading();
    sim::bench::MeasureGdi(bench);
    sim::bench::MeasureDirectDraw(bench);
    sim::bench::MeasureDirect3D(bench);
}

}  // namespace

int main(int argc, char** argv) {
    return sim::RunProgram("bench", [&] { Run(argc, argv); });
}
