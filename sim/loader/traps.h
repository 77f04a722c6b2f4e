// Lets code that was compiled for a real machine run on the simulated one. Its register and port
// instructions fault in a Linux process, and a signal handler carries them out through platform/machine.h.
#pragma once

#include <csignal>
#include <cstdint>
#include <span>

namespace sim {

// While one exists it has SIGSEGV, SIGALRM and the real-time interval timer to itself. Faults outside
// `code` go to whoever handled them before.
class Traps {
public:
    explicit Traps(std::span<const std::uint8_t> code);
    ~Traps();
    Traps(const Traps&) = delete;
    Traps& operator=(const Traps&) = delete;

private:
    static void OnFault(int signal, siginfo_t* info, void* context);
    static void OnTimer(int signal, siginfo_t* info, void* context);

    // The code from `address` on; empty when the address lies elsewhere.
    std::span<const std::uint8_t> CodeFrom(std::uintptr_t address) const;
    bool IsPauseAt(std::uintptr_t address) const;

    std::span<const std::uint8_t> code_;
    struct sigaction formerFaultAction_;
    struct sigaction formerTimerAction_;
};

}  // namespace sim
