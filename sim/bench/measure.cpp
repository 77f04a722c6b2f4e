#include "sim/bench/measure.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace sim::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTries = 5;

// The machine's counters are ints, which a long try of large calls would overrun: they are taken in this
// often, well before a call of a few megabytes of commands could do that.
constexpr std::int64_t kRoundsBetweenCounts = 64;

// As wide as the longest name of an operation, so that the figures stand in columns.
constexpr int kNameWidth = 72;

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Keeps the compiler from dropping a copy whose result nobody reads.
void Touch(void* memory) {
    asm volatile("" : : "r"(memory) : "memory");
}

// What the machine counted over a whole try.
struct Totals {
    std::int64_t dwords = 0;
    std::int64_t paddingDwords = 0;
    std::int64_t kicks = 0;
    std::int64_t registerReads = 0;
    std::int64_t allocations = 0;
    std::int64_t ioControls = 0;
    std::int64_t handBacks = 0;

    // Adds the machine's counts and starts them again from zero.
    void TakeIn(Counters& counters) {
        dwords += counters.dwords;
        paddingDwords += counters.paddingDwords;
        kicks += counters.kicks;
        registerReads += counters.registerReads;
        allocations += counters.allocations;
        ioControls += counters.ioControls;
        handBacks += counters.handBacks;
        counters = {};
    }

    Figures PerCall(std::int64_t calls) const {
        const auto each = [calls](std::int64_t count) {
            return static_cast<double>(count) / static_cast<double>(calls);
        };
        return {.dwords = each(dwords - paddingDwords),
                .padding = each(paddingDwords),
                .kicks = each(kicks),
                .registerReads = each(registerReads),
                .allocations = each(allocations),
                .ioControls = each(ioControls),
                .handBacks = each(handBacks)};
    }
};

void PrintRatio(double seconds, double copySeconds) {
    if (copySeconds > 0) {
        std::printf(" %9.2f\n", seconds / copySeconds);
    } else {
        std::printf(" %9s\n", "-");
    }
}

}  // namespace

Bench::Bench(double seconds, std::string filter) : seconds_{seconds}, filter_{std::move(filter)} {}

bool Bench::Wants(const std::string& name) const {
    return name.find(filter_) != std::string::npos;
}

// Doubles the number of rounds until they take long enough to tell, then keeps the quickest of a few tries
// of that many: whatever else the computer does only ever slows a try down. `body` makes the rounds and
// returns how long of that was the work measured.
template <typename Body>
double Bench::SecondsEach(Body body) const {
    std::int64_t rounds = 1;
    double quickest = body(rounds);
    while (quickest < seconds_) {
        rounds *= 2;
        quickest = body(rounds);
    }
    for (int tryNumber = 1; tryNumber < kTries; ++tryNumber) quickest = std::min(quickest, body(rounds));
    return quickest / static_cast<double>(rounds);
}

double Bench::CopySeconds(double dwords) const {
    const std::size_t bytes = static_cast<std::size_t>(dwords * sizeof(std::uint32_t));
    if (bytes == 0) return 0;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    return SecondsEach([&](std::int64_t rounds) {
        const Clock::time_point start = Clock::now();
        for (std::int64_t round = 0; round < rounds; ++round) {
            std::memcpy(to.data(), from.data(), bytes);
            Touch(to.data());
        }
        return Seconds(Clock::now() - start);
    });
}

// The chip's time is the model's, not the driver's.
std::optional<Figures> Bench::Measure(const std::string& name, Machine& machine,
                                      const std::function<void()>& call) {
    if (!Wants(name)) return std::nullopt;
    call();
    machine.chip.RunUntilIdle();
    machine.chip.SetSchedule(Schedule::Discarding);
    std::int64_t calls = 0;
    Totals totals;
    const double seconds = SecondsEach([&](std::int64_t rounds) {
        machine.counters = {};
        totals = {};
        const Clock::duration chipBefore = machine.chip.TimeDiscarding();
        const Clock::time_point start = Clock::now();
        for (std::int64_t round = 1; round <= rounds; ++round) {
            call();
            if (round % kRoundsBetweenCounts == 0) totals.TakeIn(machine.counters);
        }
        const Clock::duration taken = Clock::now() - start;
        totals.TakeIn(machine.counters);
        calls = rounds;
        return Seconds(taken - (machine.chip.TimeDiscarding() - chipBefore));
    });
    Figures figures = totals.PerCall(calls);
    machine.chip.SetSchedule(Schedule::Eager);
    figures.seconds = seconds;
    figures.copySeconds = CopySeconds(figures.dwords + figures.padding);

    std::printf("%-*s %8.1f %7.1f %6.2f %6.2f %6.2f %6.2f %6.2f %10.2f", kNameWidth, name.c_str(),
                figures.dwords, figures.padding, figures.kicks, figures.registerReads, figures.allocations,
                figures.ioControls, figures.handBacks, figures.seconds * 1e6);
    PrintRatio(figures.seconds, figures.copySeconds);
    std::fflush(stdout);
    return figures;
}

void Bench::CompareTenfold(const std::string& what, const std::optional<Figures>& one,
                           const std::optional<Figures>& ten) {
    if (!one || !ten) return;
    std::printf("  ten times the %s: %.2f times the time\n", what.c_str(), ten->seconds / one->seconds);
    std::fflush(stdout);
}

void Bench::PrintHeading() {
    std::printf("%-*s %8s %7s %6s %6s %6s %6s %6s %10s %9s\n", kNameWidth, "operation, for each call",
                "dwords", "padding", "kicks", "reads", "allocs", "ioctls", "punts", "microsec", "per copy");
}

}  // namespace sim::bench
