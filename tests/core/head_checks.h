// What the tests of enabling and switching ask of a head, and of the board once both heads are gone.
#pragma once

#include "tests/support/rig.h"

// Little video memory and few modes, for tests that make many rigs.
RigConfig SmallBoard(RigConfig config = {});

// Draws into two corners through the driver, and looks for the result on the head's monitor.
void ExpectHeadShows(Rig& rig, int head, const sim::Mode& mode);

// The channel and the program memory outlast the heads; nothing else may, but for a block that the miniport
// was made to refuse taking back.
void ExpectOnlyLastingMemory(Rig& rig);
