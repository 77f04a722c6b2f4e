// The graphics chip, as the driver, the miniport and a test see it. docs/chip.md says what its
// registers mean.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "chip/chip_type.h"
#include "chip/crtc.h"
#include "chip/registers.h"
#include "sim/chip/crtc.h"
#include "sim/chip/memory.h"
#include "sim/chip/schedule.h"
#include "sim/chip/trace.h"
#include "sim/environment.h"
#include "sim/picture.h"

namespace sim {

struct ChipConfig {
    ChipType type = ChipType::Type15;
    std::uint32_t videoMemoryBytes = 32 << 20;
    std::uint32_t videoFieldsPerSecond = 60;  // of the source at the video port; 0 when none is connected
};

class Chip {
public:
    static constexpr std::uint32_t kRegisterWindowBytes = 0x4000;

    Chip(Environment& environment, const ChipConfig& config);
    ~Chip();

    const ChipConfig& Config() const;
    std::span<std::uint8_t> VideoMemory() const;

    // The window's pages are inaccessible: whoever catches an access passes it to Read or Write.
    RegisterWindow* Registers() const;

    // The driver's accesses, of 1, 2 or 4 bytes. They are counted and traced, and polling lets time pass.
    std::uint32_t Read(std::uint32_t offset, int size);
    void Write(std::uint32_t offset, int size, std::uint32_t value);

    // The miniport's accesses, which are neither counted nor traced and take no time.
    std::uint32_t Peek(Reg reg);
    void Poke(Reg reg, std::uint32_t value);
    std::uint8_t Peek(CrtcReg reg) const;
    void Poke(CrtcReg reg, std::uint8_t value);

    // One round of a waiting loop. Faults when the wait cannot end.
    void Pause();

    // A chip starts out eager, and catches up when it is made so again.
    void SetSchedule(Schedule schedule);
    std::chrono::steady_clock::duration TimeDiscarding() const;

    // Carries out all the work given so far, under any schedule. Time passes only while the fetch stands
    // at a trap that the miniport serves at a later vertical blank.
    void RunUntilIdle();
    bool IsIdle() const;

    // Lets time pass, with its interrupts, until a controller's next vertical blank has begun.
    void RunUntilVerticalBlank(int crtc);

    // The handler is called when an enabled source in Reg::Status becomes pending, never from inside itself.
    // After a trap, Reg::Trap holds the entry's value and the fetch stands until Reg::CommandFetch and
    // Reg::CommandEnd are written.
    void ConnectInterrupt(std::function<void()> handler);
    void ConnectFenceWord(volatile std::uint32_t* word);

    Crtc& Controller(int crtc);

    // The next frame that a controller sends to its monitor, the hardware cursor included.
    Picture ScanOut(int crtc) const;

    // Starts an empty trace, which grows until the next call.
    const ChipTrace& StartTrace();

    // From now on the engine faults when it writes video memory outside these ranges; none lifts the rule.
    void ConfineDrawing(std::vector<MemoryRange> ranges);

private:
    struct Core;
    std::unique_ptr<Core> core_;
};

}  // namespace sim
