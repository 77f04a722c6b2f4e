/*
 * Flushes stdout before the message, because abort need not write out what is still buffered
 * there.
 */
#include "sim/fault.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace sim {

void Fault(const char* format, ...) {
    std::fflush(stdout);
    std::fputs("machine fault: ", stderr);
    std::va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    std::fputc('\n', stderr);
    std::abort();
}

}  // namespace sim
