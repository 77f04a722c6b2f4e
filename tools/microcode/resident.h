// What the driver places or sends apart from the library: the three resident programs, the tables of
// slot words, and the setup engine's programs.
#pragma once

#include <vector>

#include "tools/microcode/assembler.h"

namespace microcode {

Program ResidentEntryProgram();
Program ResidentServiceProgram();
Program ResidentStageProgram();

// Words A and B of every slot, table after table.
std::vector<ULONG> VertexLayoutTables();

std::vector<ULONG> SetupPrograms();

}  // namespace microcode
