// The private requests of the miniport pass-through, the event records, the notices, the usage modes and the
// configuration test.

#include "display_config/private_escape.h"

// TODO: the miniport pass-through, the event records, the notices, the usage modes and the configuration
// test. Until then no code of these groups is known.
std::span<const EscCodeRow> EscMiniportCodes() {
    return {};
}

std::span<const EscCodeRow> EscEventCodes() {
    return {};
}

std::span<const EscCodeRow> EscNoticeCodes() {
    return {};
}

std::span<const EscCodeRow> EscUsageCodes() {
    return {};
}

std::span<const EscCodeRow> EscTestCodes() {
    return {};
}
