// The private requests of the monitor records and profiles, the debug-output settings, the output properties
// and the output adjustment.

#include "display_config/private_escape.h"

// TODO: the monitor records and profiles, the debug-output settings, the output properties and the output
// adjustment. Until then no code of these groups is known.
std::span<const EscCodeRow> EscMonitorCodes() {
    return {};
}

std::span<const EscCodeRow> EscDebugCodes() {
    return {};
}

std::span<const EscCodeRow> EscOutputCodes() {
    return {};
}

std::span<const EscCodeRow> EscAdjustCodes() {
    return {};
}
