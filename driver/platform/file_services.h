// Whole-file reading. The graphics engine gives this driver no such services, so both report failure.
#pragma once

#include <optional>
#include <span>

#include "platform/types.h"

inline std::optional<ULONG> QueryFileSize(const char* /*pszPath*/) {
    return std::nullopt;
}

inline bool ReadWholeFile(const char* /*pszPath*/, std::span<BYTE> /*contents*/) {
    return false;
}
