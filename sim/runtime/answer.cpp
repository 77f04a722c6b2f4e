/*
 * Prints an answer as text, its code in hexadecimal, and sets the stream back to decimal.
 */
#include "sim/runtime/answer.h"

#include <ostream>

namespace sim {

std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    if (!answer.handled) return out << "not handled";
    return out << "handled with 0x" << std::hex << static_cast<DWORD>(answer.code) << std::dec;
}

}  // namespace sim
