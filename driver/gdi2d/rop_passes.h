// How each raster operation that reads both a pattern and a source breaks down into passes of two operands.
#pragma once

#include <span>

#include "gdi2d/raster_op.h"

enum class RopOperand : char { Pattern = 'P', Source = 'S', Destination = 'D', Temporary = 'T' };

// The operation sees what is drawn into as its destination, and what is read as its pattern or its source.
struct RopPass {
    RopOperand read;
    RopOperand drawn;  // the destination or the temporary surface
    Rop3 rop3;
};

// Empty for an operation that the chip draws in one go.
std::span<const RopPass> PassesOf(Rop3 rop3);
