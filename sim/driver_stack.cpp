/*
 * Turns stack pointers seen during a call into the driver into depths below DriverCall::start, and
 * keeps the deepest in the current machine's counters.
 */
#include "sim/driver_stack.h"

#include <algorithm>

#include "sim/fault.h"
#include "sim/machine.h"

namespace sim {
namespace {

void Note(std::uintptr_t start, std::uintptr_t stackPointer) {
    if (stackPointer > start) Fault("the driver's stack pointer lies above the start of the call");
    int& deepest = Machine::Current().counters.stackBytes;
    // The stack grows downwards: a start of 0x1000 and a pointer of 0xF80 give 128 bytes.
    deepest = std::max(deepest, static_cast<int>(start - stackPointer));
}

}  // namespace

void NoteDriverStack(std::uintptr_t stackPointer) {
    if (DriverCall::start == 0) Fault("the DLL runs in a call whose start was not marked");
    Note(DriverCall::start, stackPointer);
}

void NoteLinkedDriverStack(std::uintptr_t stackPointer) {
    if (DriverCall::start != 0) Note(DriverCall::start, stackPointer);
}

}  // namespace sim
