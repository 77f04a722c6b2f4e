// Every piece of the library: its id, its name, its tier and its code.
#pragma once

#include <map>

#include "tools/microcode/assembler.h"
#include "tools/microcode/name.h"

namespace microcode {

enum class Tier {
    Working,  // computes what its name says, as far as no other piece or vertex fetch has done it
    HandOff,  // stands for work that the chip's model does itself
    Trap,     // never selected by this driver; stops the machine
};

struct LibraryPiece {
    Name name;
    Tier tier;
    USHORT flags;
    Program program;
};

// By id.
std::map<ULONG, LibraryPiece> Library();

}  // namespace microcode
