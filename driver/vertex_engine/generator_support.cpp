/*
 * Carries a generator from its operands to its delivered result. Sources are prepared and held by
 * a ScratchRegisters object, VectorResultPlace picks where the last core word writes, and
 * FinishVectorResult, given that same place, merges or pushes whatever is still in a temporary.
 * Long sequences skip the choice and call DeliverFromTemporary directly. The scratch object has to
 * outlive the words that use its registers, since its destructor returns them to the pool.
 */
#include "vertex_engine/generator_support.h"

#include "vertex_engine/instruction_words.h"

namespace {

constexpr DWORD kWholeMask = 0xF;
constexpr DWORD kPortSet = 1;
// Two bits choose the source lane for each of the four lanes, so 0x55, binary 01 01 01 01, reads
// lane y four times.
constexpr DWORD kReplicateSwizzles[] = {0x00, 0x55, 0xAA, 0xFF};

// Asked about output slots: true when the last core word cannot write the slot itself, because the
// result is pushed several times or its lane x has to be spread first.
bool NeedsPushesFromRegister(const IntermediateInst& node) {
    return node.Dst.dwWriteSteps != 1 || node.Dst.bScalarOut;
}

}  // namespace

ScratchRegisters::~ScratchRegisters() {
    for (ULONG i = 0; i < cHeld_; ++i) {
        const Held& held = aHeld_[i];
        if (held.bWide)
            FreeUsed128BitReg(compiler_, held.bRegister);
        else
            FreeUsed32BitReg(compiler_, held.bRegister);
    }
}

// Register number 0 stands for a request that the pool refused, so it is never recorded or freed.
void ScratchRegisters::Hold(DWORD dwRegister, bool bWide) {
    // Nothing that the pool could not give, and never more than the two files hold.
    if (!dwRegister || cHeld_ == kMostHeld) return;
    aHeld_[cHeld_++] = {static_cast<BYTE>(dwRegister), bWide};
}

DWORD ScratchRegisters::Take128() {
    const DWORD dwRegister = GetNext128BitRegAvail(compiler_);
    Hold(dwRegister, true);
    return dwRegister;
}

DWORD ScratchRegisters::Take32() {
    const DWORD dwRegister = GetNext32BitRegAvail(compiler_);
    Hold(dwRegister, false);
    return dwRegister;
}

PreparedSource ScratchRegisters::Adopt(PreparedSource source) {
    if (!source.isSlot) Hold(source.dwReg, true);
    return source;
}

bool IsTemporary(const InstOperand& operand) {
    return !operand.bMemory && operand.dwFile == operand_file::kRegister;
}

bool IsPlainTemporary(const InstOperand& operand) {
    return IsTemporary(operand) && operand.dwSwizzle == kSwizzleXyzw && !operand.bNegate;
}

bool IsDirectSlot(const IntermediateInst& node, ULONG iSource) {
    const InstOperand& operand = node.Src[iSource];
    return SourceIsMemory(node, iSource) && SourceHasHwSwizzle(node, iSource) && !operand.dwMissingComps &&
           !operand.bPackedColor;
}

bool IsReplicateSwizzle(DWORD dwSwizzle) {
    for (DWORD dwReplicate : kReplicateSwizzles)
        if (dwSwizzle == dwReplicate) return true;
    return false;
}

bool WritesRegister(const IntermediateInst& node) {
    return !DestIsMemory(node);
}

bool WritesWholeRegister(const IntermediateInst& node) {
    return WritesRegister(node) && DestMaskIs(node, kWholeMask);
}

PreparedSource PrepareSource(CompilerZLMR& compiler, ScratchRegisters& scratch, const IntermediateInst& node,
                             ULONG iSource) {
    PreparedSource source{};
    switch (iSource) {
        case 0: source.dwReg = PrepareSrc0(compiler, node, source.isSlot); break;
        case 1: source.dwReg = PrepareSrc1(compiler, node, source.isSlot); break;
        default: source.dwReg = PrepareSrc2(compiler, node, source.isSlot); break;
    }
    return scratch.Adopt(source);
}

DWORD SourceInRegister(CompilerZLMR& compiler, ScratchRegisters& scratch, const IntermediateInst& node,
                       ULONG iSource, PreparedSource source, bool bOwnRegister) {
    // The register is the shader's own when preparation returned the very number that the operand
    // names. Such a register is copied only on request; one that preparation filled is returned as
    // it is, and a slot is copied in either case.
    const bool bOwn =
        !source.isSlot && IsTemporary(node.Src[iSource]) && source.dwReg == node.Src[iSource].dwReg;
    if (!source.isSlot && !(bOwnRegister && bOwn)) return source.dwReg;
    const DWORD dwCopy = scratch.Take128();
    EmitVMov(compiler, dwCopy, source.dwReg, 0, PortOf(source));
    return dwCopy;
}

ResultPlace VectorResultPlace(ScratchRegisters& scratch, const IntermediateInst& node, DWORD dwPushRegister) {
    // A register written under mask 0xF is final at once; under mask 0x3 the result goes to a
    // temporary, so that the merge can keep lanes z and w. A slot with one push and no scalar
    // output is written through its port, and is final too.
    if (WritesWholeRegister(node)) return {node.Dst.dwReg, 0, true};
    if (DestIsMemory(node) && !NeedsPushesFromRegister(node)) return {node.Dst.bSlot, kPortSet, true};
    if (DestIsMemory(node) && node.Dst.dwWriteSteps != 1 && dwPushRegister != kNoPushRegister)
        return {dwPushRegister, 0, false};
    return {scratch.Take128(), 0, false};
}

// Needs the place that VectorResultPlace gave for the same node, since bFinal decides whether any
// word is still emitted.
void FinishVectorResult(CompilerZLMR& compiler, const IntermediateInst& node, ResultPlace written) {
    if (written.bFinal) return;
    if (WritesRegister(node))
        return zlmr_writeMaskDest(compiler, node.Dst.dwReg, written.dwReg, node.Dst.dwWriteMask);
    DeliverFromTemporary(compiler, node, written.dwReg);
}

void PushToOutput(CompilerZLMR& compiler, const IntermediateInst& node, DWORD dwReg) {
    // Every push moves the whole register: three write steps give three identical moves to the
    // same slot.
    for (DWORD i = 0; i < node.Dst.dwWriteSteps; ++i) EmitVMov(compiler, node.Dst.bSlot, dwReg, kPortSet, 0);
}

// The spread of lane x overwrites dwResult in place, so the caller must pass a register whose old
// contents it no longer needs.
void DeliverFromTemporary(CompilerZLMR& compiler, const IntermediateInst& node, DWORD dwResult, bool bFill) {
    if (WritesRegister(node))
        return zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwResult, node.Dst.dwWriteMask);
    // Fog and the point size take lane x, which their slot writes from a lane of its own.
    if (node.Dst.bScalarOut && bFill) FetchSwizzled(compiler, dwResult, dwResult, selector::kXxxx);
    PushToOutput(compiler, node, dwResult);
}

BOOL GeneratorResult(const CompilerZLMR& compiler) {
    // The emitters return nothing and go on after a failure, so this flag is where a generator
    // learns of it.
    return !compiler.bFailed;
}
