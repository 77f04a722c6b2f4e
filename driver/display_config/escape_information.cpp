// The private requests of the board and head information, the head mode and panning requests and the driver
// options.

#include "display_config/private_escape.h"

// TODO: the board and head information, the head mode and panning requests and the driver options. Until then
// no code of these groups is known.
std::span<const EscCodeRow> EscInformationCodes() {
    return {};
}

std::span<const EscCodeRow> EscHeadModeCodes() {
    return {};
}

std::span<const EscCodeRow> EscOptionCodes() {
    return {};
}
