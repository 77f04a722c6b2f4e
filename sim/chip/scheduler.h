// When things happen: how far the command unit gets and how much time passes while the driver waits, and
// the interrupts that come of both.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "sim/chip/command_unit.h"
#include "sim/chip/display_unit.h"
#include "sim/chip/schedule.h"
#include "sim/environment.h"

namespace sim {

class Scheduler {
public:
    Scheduler(Environment& environment, CommandUnit& commands, const DrawingEngine& engine,
              DisplayUnit& display)
        : environment_{environment}, commands_{commands}, engine_{engine}, display_{display} {}

    void SetSchedule(Schedule schedule);
    void ConnectInterrupt(std::function<void()> handler) { handler_ = std::move(handler); }

    // In the bits of Reg::Status, Reg::InterruptEnable and Reg::InterruptClear.
    std::uint32_t PendingInterrupts() const { return pending_; }
    std::uint32_t EnabledInterrupts() const { return enabled_; }
    void EnableInterrupts(std::uint32_t sources) { enabled_ = sources; }
    void ClearInterrupts(std::uint32_t sources);

    // The driver has written a register, so it is not stuck.
    void NoteActivity() { ticksWaited_ = 0; }

    // Does all that is due without waiting: an eager chip's work, and the interrupts.
    void Settle();

    // One round of a wait, for anything or for the next line of a controller.
    void Poll();
    void PollLine(const Crtc& crtc);
    void Pause();

    void RunUntilIdle();
    void RunUntil(std::uint64_t time);

    // The real time spent carrying out work under Schedule::Discarding, which is the model's and not the
    // driver's. Nothing else in the machine reads a real clock.
    std::chrono::steady_clock::duration TimeDiscarding() const { return discarding_; }

private:
    void RunAllDiscarding();
    bool StepIfLazy();
    void WaitTowards(std::uint64_t time);
    void WaitUntil(std::uint64_t time);
    void WaitOneRound();
    void Raise(std::uint32_t source);
    void CollectInterrupts();
    const char* WhyNothingHappens() const;

    Environment& environment_;
    CommandUnit& commands_;
    const DrawingEngine& engine_;
    DisplayUnit& display_;

    Schedule schedule_ = Schedule::Eager;
    std::uint64_t ticksWaited_ = 0;  // since the driver or the command unit last did anything
    bool polledSincePause_ = false;
    bool settling_ = false;
    std::chrono::steady_clock::duration discarding_{};

    std::function<void()> handler_;
    std::uint32_t enabled_ = 0;
    std::uint32_t pending_ = 0;
    std::uint32_t undelivered_ = 0;
};

}  // namespace sim
