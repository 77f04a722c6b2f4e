// How deep the driver's own stack goes. A kernel thread has 12 KB of stack for the graphics engine and the
// driver together, and nothing warns before it runs out, so the machine measures the driver's part: from the
// point where the engine or the runtime called into it down to each service it calls and each register or
// port it touches. The deepest of these goes to the counters.
#pragma once

#include <cstdint>
#include <utility>

namespace sim {

// Of the function that this is inlined into, before it calls anything.
[[gnu::always_inline]] inline std::uintptr_t StackPointer() {
    std::uintptr_t pointer;
    asm volatile("movl %%esp, %0" : "=r"(pointer));
    return pointer;
}

// Lives for one call into the driver and marks where its stack starts. A call made from inside the driver,
// by a service that calls it back, is measured from its own start, and the outer one goes on when it returns.
class DriverCall {
public:
    explicit DriverCall(std::uintptr_t stackStart) : outer_{std::exchange(start, stackStart)} {}
    ~DriverCall() { start = outer_; }
    DriverCall(const DriverCall&) = delete;
    DriverCall& operator=(const DriverCall&) = delete;

    // Where the innermost call that is still running started; 0 outside the driver.
    static inline std::uintptr_t start = 0;

private:
    std::uintptr_t outer_;
};

// Calls a routine of the driver's. The stack starts at this frame's base: below it lie only a few saved
// registers, the routine's arguments and its return address. The stack pointer of the caller would not do,
// since the compiler leaves the arguments of earlier calls on the stack for a while.
template <typename Routine, typename... Arguments>
[[gnu::noinline, gnu::no_sanitize_address]] auto CallDriver(Routine routine, Arguments&&... arguments) {
    const DriverCall call{reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0))};
    return routine(std::forward<Arguments>(arguments)...);
}

// Code of the machine's own that runs in the middle of a call into the driver, such as a signal handler: its
// frames are not the driver's.
class OutsideDriver {
public:
    OutsideDriver() : start_{std::exchange(DriverCall::start, 0)} {}
    ~OutsideDriver() { DriverCall::start = start_; }
    OutsideDriver(const OutsideDriver&) = delete;
    OutsideDriver& operator=(const OutsideDriver&) = delete;

private:
    std::uintptr_t start_;
};

// With the DLL's stack pointer at a service call or a register access. Only a call that CallDriver made can
// be measured, so a stack pointer outside one stops the run.
void NoteDriverStack(std::uintptr_t stackPointer);

// The same for the linked driver, from the Linux side of platform/machine.h, where the figure also holds the
// sanitizers' share of each frame. Outside a marked call it is ignored: tests call the linked driver's
// routines directly.
void NoteLinkedDriverStack(std::uintptr_t stackPointer);

}  // namespace sim
