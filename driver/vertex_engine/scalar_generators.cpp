// The generators of the scalar group, whose result is one value in a 32-bit register: the dot products, the
// reciprocal and the reciprocal square root, with the short forms that write or push that value directly.
#include "vertex_engine/code_generators.h"
#include "vertex_engine/generator_support.h"
#include "vertex_engine/instruction_words.h"

namespace {

constexpr DWORD kWholeMask = 0xF;
constexpr DWORD kPortSet = 1;
constexpr DWORD kSwizzleXxxx = 0x00;

bool ReadsPlainOrDirect(const IntermediateInst& node, ULONG iSource) {
    return IsPlainTemporary(node.Src[iSource]) ||
           (IsDirectSlot(node, iSource) && !SourceIsNegated(node, iSource));
}

// A dot product of a temporary with a temporary or a slot, neither negated, pushes its 32-bit register.
bool PushesDotItself(const IntermediateInst& node) {
    if (!DestIsMemory(node) || node.Dst.bScalarOut) return false;
    return (IsPlainTemporary(node.Src[0]) && ReadsPlainOrDirect(node, 1)) ||
           (IsPlainTemporary(node.Src[1]) && ReadsPlainOrDirect(node, 0));
}

bool IsTemporaryAsItStands(const InstOperand& operand) {
    return IsTemporary(operand) && operand.dwSwizzle == kSwizzleXyzw;
}

// The dot product in S spread into a 128-bit register, then merged or pushed.
void DeliverDot(CompilerZLMR& compiler, ScratchRegisters& scratch, const IntermediateInst& node, DWORD dwDot,
                bool bPushDotOnce) {
    const DWORD dwSpread = scratch.Take128();
    EmitVMov(compiler, dwSpread, dwDot, 0, 0);
    if (WritesRegister(node))
        return zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwSpread, node.Dst.dwWriteMask);
    if (bPushDotOnce) return EmitVMov(compiler, node.Dst.bSlot, dwDot, kPortSet, 0);
    PushToOutput(compiler, node, dwSpread);
}

// A source that gives the reciprocal its value in lane x as it stands.
bool ReciprocalReadsDirectly(const IntermediateInst& node, bool bForOutput) {
    const InstOperand& source = node.Src[0];
    if (source.bNegate) return false;
    const bool bTemporaryX = IsTemporary(source) && source.dwSwizzle == kSwizzleXxxx;
    const bool bReplicateSlot = IsDirectSlot(node, 0) && IsReplicateSwizzle(source.dwSwizzle);
    return bTemporaryX || (bForOutput && bReplicateSlot);
}

// The reciprocal gives its result in every lane, so a source read as it stands needs no fetch and the
// result no spreading.
BOOL ReciprocalDirectly(CompilerZLMR& compiler, const IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const InstOperand& source = node.Src[0];
    const DWORD dwSource = source.bMemory ? source.bSlot : source.dwReg;
    const DWORD portSource = source.bMemory ? kPortSet : 0;
    if (DestIsMemory(node) && node.Dst.dwWriteSteps == 1) {
        EmitVRcp(compiler, node.Dst.bSlot, dwSource, kPortSet, portSource);
        return GeneratorResult(compiler);
    }
    const DWORD dwResult = scratch.Take128();
    EmitVRcp(compiler, dwResult, dwSource, 0, portSource);
    if (WritesRegister(node))
        zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwResult, kWholeMask);
    else
        PushToOutput(compiler, node, dwResult);
    return GeneratorResult(compiler);
}

// A value in a 32-bit register, merged, or spread from lane x and pushed.
void DeliverScalar(CompilerZLMR& compiler, const IntermediateInst& node, DWORD dwResult) {
    if (WritesRegister(node))
        return zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwResult, node.Dst.dwWriteMask);
    FetchSwizzled(compiler, dwResult, dwResult, selector::kXxxx);
    PushToOutput(compiler, node, dwResult);
}

}  // namespace

BOOL APIENTRY Gen_DP4(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource first = PrepareSource(compiler, scratch, node, 0);
    const PreparedSource second = PrepareSource(compiler, scratch, node, 1);
    if (WritesWholeRegister(node) && IsPlainTemporary(node.Src[0]) && IsPlainTemporary(node.Src[1])) {
        EmitVDp4(compiler, node.Dst.dwReg, first.dwReg, second.dwReg, 0, 0, 0);
        return GeneratorResult(compiler);
    }
    const DWORD dwDot = scratch.Take32();
    EmitVDp4(compiler, dwDot, first.dwReg, second.dwReg, 0, PortOf(first), PortOf(second));
    if (PushesDotItself(node)) {
        PushToOutput(compiler, node, dwDot);
        return GeneratorResult(compiler);
    }
    DeliverDot(compiler, scratch, node, dwDot, false);
    return GeneratorResult(compiler);
}

BOOL APIENTRY Gen_DP3(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource first = PrepareSource(compiler, scratch, node, 0);
    const PreparedSource second = PrepareSource(compiler, scratch, node, 1);
    const DWORD dwDot = scratch.Take32();
    EmitDp3Macro(compiler, dwDot, first.dwReg, second.dwReg, 0, PortOf(first), PortOf(second));
    // Two temporaries, at most one of them negated (which preparation has done), merge the 32-bit register.
    const bool bFromTemporaries = IsTemporaryAsItStands(node.Src[0]) && IsTemporaryAsItStands(node.Src[1]) &&
                                  !(node.Src[0].bNegate && node.Src[1].bNegate);
    if (WritesRegister(node) && bFromTemporaries) {
        zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwDot, node.Dst.dwWriteMask);
        return GeneratorResult(compiler);
    }
    if (PushesDotItself(node)) {
        PushToOutput(compiler, node, dwDot);
        return GeneratorResult(compiler);
    }
    const bool bPushDotOnce = node.Dst.dwWriteSteps == 1 && !node.Dst.bScalarOut;
    DeliverDot(compiler, scratch, node, dwDot, bPushDotOnce);
    return GeneratorResult(compiler);
}

BOOL APIENTRY Gen_RCP(CompilerZLMR& compiler, IntermediateInst& node) {
    const bool bDirectToRegister = WritesWholeRegister(node) && ReciprocalReadsDirectly(node, false);
    const bool bDirectToOutput =
        DestIsMemory(node) && !node.Dst.bScalarOut && ReciprocalReadsDirectly(node, true);
    if (bDirectToRegister || bDirectToOutput) return ReciprocalDirectly(compiler, node);
    ScratchRegisters scratch{compiler};
    const PreparedSource source = PrepareSource(compiler, scratch, node, 0);
    const DWORD dwResult = scratch.Take32();
    EmitVRcp(compiler, dwResult, source.dwReg, 0, PortOf(source));
    DeliverScalar(compiler, node, dwResult);
    return GeneratorResult(compiler);
}

// 1 / sqrt(|x|), through the logarithm; the macro writes an output of one push itself.
BOOL APIENTRY Gen_RSQ(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource source = PrepareSource(compiler, scratch, node, 0);
    const DWORD dwMagnitude = scratch.Take128();
    EmitVAbs(compiler, dwMagnitude, source.dwReg, 0, PortOf(source));
    if (DestIsMemory(node) && node.Dst.dwWriteSteps == 1 && !node.Dst.bScalarOut) {
        EmitRsqMacro(compiler, node.Dst.bSlot, dwMagnitude, kPortSet, 0);
        return GeneratorResult(compiler);
    }
    const DWORD dwResult = scratch.Take32();
    EmitRsqMacro(compiler, dwResult, dwMagnitude, 0, 0);
    DeliverScalar(compiler, node, dwResult);
    return GeneratorResult(compiler);
}
