// Runs of dot products that together multiply a vector by a matrix, one component each, become one matrix
// product, which the vertex engine does as a unit.
#pragma once

#include <span>

#include "vertex_engine/shader_instruction.h"

// `run` starts at the instruction in hand and ends with the shader's last. True when a run was fused: `fused`
// holds the product and `cAbsorbed` counts the instructions after the first that it took in. False leaves
// both untouched.
bool APIENTRY FuseInstructions(std::span<const CompileInstRecord> run, CompileInstRecord& fused,
                               ULONG& cAbsorbed);
