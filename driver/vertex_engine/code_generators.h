// The code generators of the vertex engine's shader compiler, one for each intermediate opcode. Each appends
// the words that compute its node: it prepares the sources, computes the result with one word, a short form
// or a fixed sequence, and delivers it into a register under the write mask or into an output slot. Each
// gives back every scratch register it took, and returns 0 only when the compile has failed (the register
// pool ran dry or the code buffer is full).
#pragma once

#include <array>

#include "vertex_engine/compiler_zlmr.h"

extern const std::array<NodeGenerator, inter_op::kCount> kNodeGenerators;

// Opcodes that no instruction yields append nothing.
BOOL APIENTRY Gen_Empty(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_NOP(CompilerZLMR& compiler, IntermediateInst& node);

// The vector group: one word, written into the destination itself where it can be.
BOOL APIENTRY Gen_MOV(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_ADD(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_SUB(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_MAD(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_MUL(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_MIN(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_MAX(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_SLT(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_SGE(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_DST(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_LRP(CompilerZLMR& compiler, IntermediateInst& node);

// The scalar group: a value in a 32-bit register.
BOOL APIENTRY Gen_RCP(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_RSQ(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_DP3(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_DP4(CompilerZLMR& compiler, IntermediateInst& node);

// The long sequences.
BOOL APIENTRY Gen_EXP(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_LOG(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_LIT(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_FRC(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_EXPP(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_LOGP(CompilerZLMR& compiler, IntermediateInst& node);

// The matrix products: the vector first, and the fused runs whose rows come first.
BOOL APIENTRY Gen_M4x4(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_M4x3(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_M3x4(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_M3x3(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_M3x2(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_m4x4Av2(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_m4x3Av2(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_m3x4Av2(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_m3x3Av2(CompilerZLMR& compiler, IntermediateInst& node);
BOOL APIENTRY Gen_m3x2Av2(CompilerZLMR& compiler, IntermediateInst& node);
