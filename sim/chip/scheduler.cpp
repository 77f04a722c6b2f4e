#include "sim/chip/scheduler.h"

#include <algorithm>
#include <utility>

#include "sim/fault.h"

namespace sim {
namespace {

constexpr std::uint64_t kLongestRound = Clock::kTicksPerSecond / 500;
constexpr std::uint64_t kLongestWait = 30 * Clock::kTicksPerSecond;

constexpr std::uint32_t kBlankPending[kCrtcs] = {status::kFirstBlankPending, status::kSecondBlankPending};

// One bit enables and clears the vertical blanks of both controllers.
constexpr std::uint32_t StatusBitsOf(std::uint32_t sources) {
    return (sources & interrupt::kTrap ? status::kTrapPending : 0) |
           (sources & interrupt::kVerticalSync ? status::kFirstBlankPending | status::kSecondBlankPending
                                               : 0);
}

}  // namespace

void Scheduler::SetSchedule(Schedule schedule) {
    schedule_ = schedule;
    NoteActivity();
    Settle();
}

void Scheduler::ClearInterrupts(std::uint32_t sources) {
    pending_ &= ~StatusBitsOf(sources);
    undelivered_ &= pending_;
}

void Scheduler::Raise(std::uint32_t source) {
    pending_ |= source;
    undelivered_ |= source;
}

void Scheduler::CollectInterrupts() {
    if (commands_.TakeTrap()) Raise(status::kTrapPending);
    for (int crtc = 0; crtc < kCrtcs; ++crtc) {
        if (display_.Controller(crtc).TakeBlank() && enabled_ & interrupt::kVerticalSync)
            Raise(kBlankPending[crtc]);
    }
}

// The handler's own register writes come back here; what they set going is taken up by the loop.
void Scheduler::Settle() {
    if (std::exchange(settling_, true)) return;
    for (;;) {
        if (schedule_ == Schedule::Eager) commands_.RunAll();
        if (schedule_ == Schedule::Discarding) RunAllDiscarding();
        CollectInterrupts();
        const std::uint32_t due = undelivered_ & StatusBitsOf(enabled_);
        if (!due) break;
        if (!handler_) Fault("interrupt %#x is due, but no handler is connected", due);
        undelivered_ &= ~due;
        ++environment_.counters.interrupts;
        handler_();
    }
    settling_ = false;
}

void Scheduler::RunAllDiscarding() {
    if (!commands_.HasWork()) return;
    const auto start = std::chrono::steady_clock::now();
    commands_.RunAll();
    discarding_ += std::chrono::steady_clock::now() - start;
}

bool Scheduler::StepIfLazy() {
    if (schedule_ != Schedule::Lazy || !commands_.HasWork()) return false;
    commands_.Step();
    NoteActivity();
    return true;
}

// It stops short at the beginning or end of a vertical blank, so that none is ever skipped.
void Scheduler::WaitTowards(std::uint64_t time) {
    const std::uint64_t ticks = std::min(time, display_.NextEdgeAt()) - environment_.clock.Now();
    environment_.clock.Advance(ticks);
    ticksWaited_ += ticks;
    if (ticksWaited_ > kLongestWait) Fault("a wait cannot end: %s", WhyNothingHappens());
    Settle();
}

void Scheduler::WaitUntil(std::uint64_t time) {
    while (environment_.clock.Now() < time) WaitTowards(time);
}

// Each round is as long as the wait so far, up to a limit: one look costs no time, a long wait few looks.
void Scheduler::WaitOneRound() {
    if (StepIfLazy()) {
        environment_.clock.Advance(1);
        return Settle();
    }
    WaitTowards(environment_.clock.Now() + std::clamp<std::uint64_t>(ticksWaited_, 1, kLongestRound));
}

void Scheduler::Poll() {
    polledSincePause_ = true;
    WaitOneRound();
}

void Scheduler::PollLine(const Crtc& crtc) {
    if (!crtc.IsScanning()) return Poll();
    polledSincePause_ = true;
    StepIfLazy();
    WaitUntil(crtc.NextLineAt());
}

// A loop that polls a register has had its round already; a second would make it miss scan lines.
void Scheduler::Pause() {
    if (!std::exchange(polledSincePause_, false)) WaitOneRound();
}

void Scheduler::RunUntilIdle() {
    while (commands_.HasWork() || commands_.StandsAtTrap()) {
        if (commands_.HasWork()) {
            commands_.RunAll();
            NoteActivity();
            Settle();
        } else {
            WaitTowards(Crtc::kNever);
        }
    }
}

void Scheduler::RunUntil(std::uint64_t time) {
    NoteActivity();
    WaitUntil(time);
}

const char* Scheduler::WhyNothingHappens() const {
    if (commands_.HasWork()) return "the chip is held";
    if (commands_.StandsAtTrap()) return "the fetch stands at a trap and is never restarted";
    if (engine_.WantsImageData()) return "a starved image load wants more data";
    return "the chip has finished all that it was given";
}

}  // namespace sim
