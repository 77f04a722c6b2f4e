// The combiner's words for Direct3D's operations and arguments.
#pragma once

#include "d3d/stage_operation.h"

// For an operation that the chip does not have, they select the texture.
DWORD ColorOperationWord(DWORD dwOp, ULONG iStage);
DWORD AlphaOperationWord(DWORD dwOp, ULONG iStage);

// Whether the chip can do the operation without its second combiner stage.
bool ColorFitsOneStage(DWORD dwOp, ULONG iStage);
bool AlphaFitsOneStage(DWORD dwOp, ULONG iStage);

// The first argument can only be the texture, and the second anything else. What the chip cannot take adds
// nothing.
DWORD ColorArgumentsWord(const StageOperation& color, ULONG iStage);
DWORD AlphaArgumentsWord(const StageOperation& alpha, ULONG iStage);
