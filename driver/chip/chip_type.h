// The members of the chip family, by the number that the miniport reports.
#pragma once

#include "platform/types.h"

enum class ChipType : ULONG {
    Type10 = 10,
    Type11 = 11,
    Type12 = 12,
    Type13 = 13,
    Type15 = 15,
    Type16 = 16,
    Type17 = 17,
    Type18 = 18,  // driven as type 15
};

// These address a surface by its byte origin and have the fast drawing paths; the rest are the "older chips".
constexpr bool IsNewerChip(ChipType type) {
    return type == ChipType::Type15 || type == ChipType::Type17;
}
