// How the simulated machine stops a run that a real one would have hung, crashed or drawn garbage in.
#pragma once

namespace sim {

// Prints "machine fault: " and the message, and aborts.
[[noreturn, gnu::format(printf, 1, 2)]] void Fault(const char* format, ...);

}  // namespace sim

// Marks a routine that the DLL calls: the DLL keeps its stack aligned to 4 bytes only.
#define CALLED_BY_DRIVER __attribute__((force_align_arg_pointer))
