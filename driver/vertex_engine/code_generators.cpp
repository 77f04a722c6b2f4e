/*
 * Holds the table that leads from an intermediate opcode to the function that appends its words,
 * and the check that stands before nearly all of those functions. A node's opcode indexes the
 * table; Guarded then refuses misuse of a0 or skips an output that cannot be written, and
 * otherwise passes the node on to the real generator.
 */
#include "vertex_engine/code_generators.h"

#include "vertex_engine/generator_support.h"
#include "vertex_engine/instruction_words.h"

namespace {

bool ReadsAddressRegister(const IntermediateInst& node) {
    for (const InstOperand& source : node.Src)
        if (source.bValid && source.dwFile == operand_file::kAddress) return true;
    return false;
}

// a0 is an integer register that only MOV can fill and no word reads as a vector: any other use of it would
// name the scratch register of the same number. An output whose mask was never decoded has nowhere to go.
template <NodeGenerator pfnGenerate>
BOOL APIENTRY Guarded(CompilerZLMR& compiler, IntermediateInst& node) {
    // For an output in memory dwFile is not taken as a register file, so bMemory has to be looked
    // at first.
    const bool bToAddress = !node.Dst.bMemory && node.Dst.dwFile == operand_file::kAddress;
    if (ReadsAddressRegister(node) ||
        (bToAddress && node.dwOpcode != static_cast<DWORD>(ShaderOpcode::Mov))) {
        // The flag and the FALSE go together: a generator returns 0 only for a compile that has
        // failed.
        compiler.bFailed = true;
        return FALSE;
    }
    if (DestIsMemory(node) && !DestMaskDecoded(node)) return TRUE;
    return pfnGenerate(compiler, node);
}

// Runs at compile time, so an opcode beyond the end of the table stops the build.
constexpr std::array<NodeGenerator, inter_op::kCount> MakeNodeGenerators() {
    std::array<NodeGenerator, inter_op::kCount> generators{};
    // Filling first means that an opcode without a line below appends nothing and no entry is
    // null.
    generators.fill(Gen_Empty);
    // The opcode is auto because two kinds come in: ShaderOpcode enumerators and the inter_op
    // constants of the fused matrix runs.
    const auto set = [&](auto opcode, NodeGenerator generator) {
        generators[static_cast<DWORD>(opcode)] = generator;
    };
    using enum ShaderOpcode;
    set(Nop, Gen_NOP);
    set(Mov, Guarded<Gen_MOV>);
    set(Add, Guarded<Gen_ADD>);
    set(Sub, Guarded<Gen_SUB>);
    set(Mad, Guarded<Gen_MAD>);
    set(Mul, Guarded<Gen_MUL>);
    set(Rcp, Guarded<Gen_RCP>);
    set(Rsq, Guarded<Gen_RSQ>);
    set(Dp3, Guarded<Gen_DP3>);
    set(Dp4, Guarded<Gen_DP4>);
    set(Min, Guarded<Gen_MIN>);
    set(Max, Guarded<Gen_MAX>);
    set(Slt, Guarded<Gen_SLT>);
    set(Sge, Guarded<Gen_SGE>);
    set(Exp, Guarded<Gen_EXP>);
    set(Log, Guarded<Gen_LOG>);
    set(Lit, Guarded<Gen_LIT>);
    set(Dst, Guarded<Gen_DST>);
    set(Lrp, Guarded<Gen_LRP>);
    set(Frc, Guarded<Gen_FRC>);
    set(M4x4, Guarded<Gen_M4x4>);
    set(M4x3, Guarded<Gen_M4x3>);
    set(M3x4, Guarded<Gen_M3x4>);
    set(M3x3, Guarded<Gen_M3x3>);
    set(M3x2, Guarded<Gen_M3x2>);
    set(Expp, Guarded<Gen_EXPP>);
    set(Logp, Guarded<Gen_LOGP>);
    set(inter_op::kM4x4Av2, Guarded<Gen_m4x4Av2>);
    set(inter_op::kM4x3Av2, Guarded<Gen_m4x3Av2>);
    set(inter_op::kM3x4Av2, Guarded<Gen_m3x4Av2>);
    set(inter_op::kM3x3Av2, Guarded<Gen_m3x3Av2>);
    set(inter_op::kM3x2Av2, Guarded<Gen_m3x2Av2>);
    return generators;
}

}  // namespace

constinit const std::array<NodeGenerator, inter_op::kCount> kNodeGenerators = MakeNodeGenerators();

BOOL APIENTRY Gen_Empty(CompilerZLMR&, IntermediateInst&) {
    return TRUE;
}

BOOL APIENTRY Gen_NOP(CompilerZLMR& compiler, IntermediateInst&) {
    EmitNop(compiler);
    return GeneratorResult(compiler);
}
