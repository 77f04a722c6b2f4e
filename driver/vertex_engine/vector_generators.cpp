// The generators of the vector group, whose last word computes the whole result lane by lane, and the short
// forms that spare them the fetch of a source.
#include "vertex_engine/code_generators.h"
#include "vertex_engine/generator_support.h"
#include "vertex_engine/instruction_words.h"

namespace {

// Gen_DST copies lanes out of this register wherever a factor needs a 1, so it counts on each lane
// it reads there holding 1.
constexpr DWORD kOnes = 30;
constexpr DWORD kZeros = 31;
constexpr DWORD kSpareRegister = 0;  // f0, which the allocator never hands out
// The port argument that makes an emitter take the number beside it as a slot; with 0 the same
// number is a register.
constexpr DWORD kPortSet = 1;

using VectorEmitter = void (*)(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS,
                               DWORD portT);

// Fits the one-source move to the signature that the table shares, dropping the second source's
// register and port.
void EmitMovOf(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD, DWORD portD, DWORD portS, DWORD) {
    EmitVMov(compiler, fd, fs, portD, portS);
}

struct VectorRow {
    VectorEmitter pfnEmit;
    // How many operands GenerateVector prepares; it must match what pfnEmit reads.
    ULONG cSources;
    bool bFetchSameOnce;  // a temporary read twice under one swizzle is fetched once
};

constexpr VectorRow kMovRow{EmitMovOf, 1, false};
constexpr VectorRow kAddRow{EmitVAdd, 2, true};
constexpr VectorRow kSubRow{EmitVSub, 2, false};
constexpr VectorRow kMulRow{EmitVMul, 2, false};
constexpr VectorRow kMinRow{EmitVMin, 2, true};
constexpr VectorRow kMaxRow{EmitVMax, 2, true};
constexpr VectorRow kSltRow{EmitVSlt, 2, true};
constexpr VectorRow kSgeRow{EmitVSge, 2, true};

// The operand as the word can read it without a fetch: a temporary's register, or a slot.
ResultPlace DirectOperand(const IntermediateInst& node, ULONG iSource) {
    const InstOperand& source = node.Src[iSource];
    // The result type serves for a source here: its bSlot member carries the port bit. Swizzle and
    // negation are lost, so callers must first have checked ReadsDirectly and must deal with the
    // sign themselves.
    return source.bMemory ? ResultPlace{source.bSlot, kPortSet, false} : ResultPlace{source.dwReg, 0, false};
}

bool ReadsDirectly(const IntermediateInst& node, ULONG iSource) {
    const InstOperand& source = node.Src[iSource];
    // A negation is not refused here, since the callers fold it into the word they choose. A
    // swizzled temporary such as r0.yzxw fails, because it needs a fetch first.
    return (IsTemporary(source) && source.dwSwizzle == kSwizzleXyzw) || IsDirectSlot(node, iSource);
}

bool ReadsOneTemporaryTwice(const IntermediateInst& node) {
    const InstOperand& first = node.Src[0];
    const InstOperand& second = node.Src[1];
    // Both reads must give the same value: add r1, r0.xxxx, r0.xxxx qualifies, while r0 with -r0,
    // or r0.xxxx with r0.yyyy, does not. Any negation sends the pair down the ordinary path,
    // because FetchOnce applies swizzles but no signs.
    return WritesRegister(node) && IsTemporary(first) && IsTemporary(second) && first.dwReg == second.dwReg &&
           first.dwSwizzle == second.dwSwizzle && !first.bNegate && !second.bNegate;
}

PreparedSource FetchOnce(CompilerZLMR& compiler, ScratchRegisters& scratch, const InstOperand& source) {
    // With no swizzle to apply, the temporary itself is returned and no word is emitted, so the
    // caller must treat the register as read-only.
    if (source.dwSwizzle == kSwizzleXyzw) return {source.dwReg, 0};
    const DWORD dwFetched = scratch.Take128();
    FetchSwizzled(compiler, dwFetched, source.dwReg, SwizzleSelector(source.dwSwizzle));
    return {dwFetched, 0};
}

// The common path of the two-source generators and the plain move: sources first, then the place
// for the result, then the one word that computes it, then the step that finishes the destination.
// The scratch registers stay taken until the function returns, so none is reused between these
// steps.
BOOL GenerateVector(CompilerZLMR& compiler, const IntermediateInst& node, const VectorRow& row) {
    ScratchRegisters scratch{compiler};
    // Zeroed, so that a one-source row passes defined values for the second source, which
    // EmitMovOf ignores.
    PreparedSource aSource[2]{};
    if (row.bFetchSameOnce && ReadsOneTemporaryTwice(node)) {
        aSource[0] = aSource[1] = FetchOnce(compiler, scratch, node.Src[0]);
    } else {
        for (ULONG i = 0; i < row.cSources; ++i) aSource[i] = PrepareSource(compiler, scratch, node, i);
    }
    // Chosen after the sources are prepared, because that may already have taken scratch
    // registers. The place may be a slot, which is why its flag goes to the emitter as the
    // destination's port.
    const ResultPlace result = VectorResultPlace(scratch, node);
    row.pfnEmit(compiler, result.dwReg, aSource[0].dwReg, aSource[1].dwReg, result.bSlot, PortOf(aSource[0]),
                PortOf(aSource[1]));
    FinishVectorResult(compiler, node, result);
    return GeneratorResult(compiler);
}

// a0 takes the integer part of lane x, as the address prologue reads it.
BOOL MoveToAddress(CompilerZLMR& compiler, const IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource source = PrepareSource(compiler, scratch, node, 0);
    const DWORD dwInteger = scratch.Take128();
    // The integers go to a scratch register, which leaves the source unchanged for later
    // instructions, and from there to the register that the destination names.
    EmitVFtoI(compiler, dwInteger, source.dwReg, 0, PortOf(source));
    EmitMfc1(compiler, node.Dst.dwReg, dwInteger);
    return GeneratorResult(compiler);
}

bool IsNegatedMove(const IntermediateInst& node) {
    // The negating word writes straight to the destination with no merge step, so the mask must
    // cover the whole register. A move such as mov r0.x, -r1 takes the general path instead.
    return WritesWholeRegister(node) && SourceIsNegated(node, 0) && ReadsDirectly(node, 0);
}

bool IsLaneMove(const IntermediateInst& node) {
    const DWORD dwMask = node.Dst.dwWriteMask;
    // The mask has one bit for each lane: 4 is z alone and passes, 3 is x and y together and does
    // not.
    const bool bOneLane = dwMask == 1 || dwMask == 2 || dwMask == 4 || dwMask == 8;
    return WritesRegister(node) && bOneLane && IsDirectSlot(node, 0) && !SourceIsNegated(node, 0) &&
           IsReplicateSwizzle(node.Src[0].dwSwizzle);
}

// The slot gives its one component in every lane, so a lane word carries it into the lane that the mask
// names; the high lanes go through a temporary that keeps the other one.
BOOL MoveIntoLane(CompilerZLMR& compiler, const IntermediateInst& node) {
    const DWORD dwDest = node.Dst.dwReg;
    const DWORD dwSlot = node.Src[0].bSlot;
    switch (node.Dst.dwWriteMask) {
        // A lane word changes one of the two low lanes and keeps the rest of the register, so
        // masks 1 (x) and 2 (y) need no merge.
        case 1: EmitVGetY(compiler, dwDest, dwSlot, 0, kPortSet); break;
        case 2: EmitVPutY(compiler, dwDest, dwSlot, 0, kPortSet); break;
        default: {
            ScratchRegisters scratch{compiler};
            const DWORD dwHigh = scratch.Take128();
            // Lanes z and w come down to the x and y places, where the lane words can reach them.
            // With r0 = (a, b, c, d), slot value s and mask 4, the temporary goes from (c, d) to
            // (s, d), and r0 ends as (a, b, s, d).
            EmitVGetHi(compiler, dwHigh, dwDest, 0, 0);
            if (node.Dst.dwWriteMask == 4)
                EmitVGetY(compiler, dwHigh, dwSlot, 0, kPortSet);
            else
                EmitVPutY(compiler, dwHigh, dwSlot, 0, kPortSet);
            EmitVPutHi(compiler, dwDest, dwHigh, 0, 0);
        }
    }
    return GeneratorResult(compiler);
}

// x + (-y) is x - y, without the negation's word.
bool IsSubtraction(const IntermediateInst& node) {
    // Exactly one source may be negated: with none it is a plain sum, and with both no single
    // subtraction gives -x - y.
    return WritesWholeRegister(node) && SourceIsNegated(node, 0) != SourceIsNegated(node, 1) &&
           ReadsDirectly(node, 0) && ReadsDirectly(node, 1);
}

BOOL AddAsSubtraction(CompilerZLMR& compiler, const IntermediateInst& node) {
    // For add r1, -r0, r2 this is 0, so the minuend is source 1 and the word computes r2 - r0. The
    // order matters, as subtraction does not commute. The result needs no finishing, since
    // IsSubtraction accepts nothing but a write of the whole register.
    const ULONG iNegated = SourceIsNegated(node, 0) ? 0 : 1;
    const ResultPlace minuend = DirectOperand(node, 1 - iNegated);
    const ResultPlace subtrahend = DirectOperand(node, iNegated);
    EmitVSub(compiler, node.Dst.dwReg, minuend.dwReg, subtrahend.dwReg, 0, minuend.bSlot, subtrahend.bSlot);
    return GeneratorResult(compiler);
}

}  // namespace

BOOL APIENTRY Gen_MOV(CompilerZLMR& compiler, IntermediateInst& node) {
    // This test comes first because a0 is filled by an integer move, which none of the vector
    // forms below provides.
    if (!node.Dst.bMemory && node.Dst.dwFile == operand_file::kAddress) return MoveToAddress(compiler, node);
    if (IsNegatedMove(node)) {
        const ResultPlace source = DirectOperand(node, 0);
        EmitVNeg(compiler, node.Dst.dwReg, source.dwReg, 0, source.bSlot);
        return GeneratorResult(compiler);
    }
    if (IsLaneMove(node)) return MoveIntoLane(compiler, node);
    return GenerateVector(compiler, node, kMovRow);
}

BOOL APIENTRY Gen_ADD(CompilerZLMR& compiler, IntermediateInst& node) {
    if (IsSubtraction(node)) return AddAsSubtraction(compiler, node);
    return GenerateVector(compiler, node, kAddRow);
}

BOOL APIENTRY Gen_SUB(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kSubRow);
}

BOOL APIENTRY Gen_MUL(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kMulRow);
}

BOOL APIENTRY Gen_MIN(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kMinRow);
}

BOOL APIENTRY Gen_MAX(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kMaxRow);
}

BOOL APIENTRY Gen_SLT(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kSltRow);
}

BOOL APIENTRY Gen_SGE(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateVector(compiler, node, kSgeRow);
}

// The product, then its sum; a result of several pushes waits in f0.
BOOL APIENTRY Gen_MAD(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource first = PrepareSource(compiler, scratch, node, 0);
    const PreparedSource second = PrepareSource(compiler, scratch, node, 1);
    const PreparedSource addend = PrepareSource(compiler, scratch, node, 2);
    // The product has a register of its own: in mad r0, r1, r2, r0 the addend may still be waiting
    // in r0, and a product written there would destroy it.
    const DWORD dwProduct = scratch.Take128();
    EmitVMul(compiler, dwProduct, first.dwReg, second.dwReg, 0, PortOf(first), PortOf(second));
    const ResultPlace result = VectorResultPlace(scratch, node, kSpareRegister);
    EmitVAdd(compiler, result.dwReg, dwProduct, addend.dwReg, result.bSlot, 0, PortOf(addend));
    FinishVectorResult(compiler, node, result);
    return GeneratorResult(compiler);
}

// (1, y0, z0, 1) times (1, y1, 1, w1), each built in a copy that the generator may change.
BOOL APIENTRY Gen_DST(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource first = PrepareSource(compiler, scratch, node, 0);
    const PreparedSource second = PrepareSource(compiler, scratch, node, 1);
    // The last argument asks for a copy even where the source is already in a register. Without it
    // the lane words below would change a temporary such as r0 that later instructions still read.
    const DWORD x = SourceInRegister(compiler, scratch, node, 0, first, true);
    const DWORD y = SourceInRegister(compiler, scratch, node, 1, second, true);
    const DWORD g = scratch.Take128();
    const DWORD h = scratch.Take128();
    EmitVGetY(compiler, x, kOnes, 0, 0);
    EmitVGetY(compiler, y, kOnes, 0, 0);
    // The second factor's z and w come down to g, z is replaced by 1, and the pair goes back. The
    // first factor gets the same treatment through h, with w replaced.
    EmitVGetHi(compiler, g, y, 0, 0);
    EmitVGetY(compiler, g, kOnes, 0, 0);
    EmitVPutHi(compiler, y, g, 0, 0);
    EmitVGetHi(compiler, h, x, 0, 0);
    EmitVPutY(compiler, h, kOnes, 0, 0);
    EmitVPutHi(compiler, x, h, 0, 0);
    const ResultPlace result = VectorResultPlace(scratch, node);
    // The lanes come out as (1, y0 y1, z0, w1): sources (9, 2, 3, 9) and (9, 5, 9, 7) give (1, 10,
    // 3, 7).
    EmitVMul(compiler, result.dwReg, x, y, result.bSlot, 0, 0);
    FinishVectorResult(compiler, node, result);
    return GeneratorResult(compiler);
}

// x2 - (x2 - x1) x0. Both x1 and x2 come from registers: x2 is read twice, and a slot gives each value once.
BOOL APIENTRY Gen_LRP(CompilerZLMR& compiler, IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const PreparedSource weight = PrepareSource(compiler, scratch, node, 0);
    const PreparedSource first = PrepareSource(compiler, scratch, node, 1);
    const PreparedSource second = PrepareSource(compiler, scratch, node, 2);
    const DWORD x1 = SourceInRegister(compiler, scratch, node, 1, first);
    const DWORD x2 = SourceInRegister(compiler, scratch, node, 2, second);
    const DWORD t1 = scratch.Take128();
    const DWORD t2 = scratch.Take128();
    // With weight 0.25, x1 = 8 and x2 = 4, t1 is -4, t2 is -1 and the result is 4 + 1 = 5, the
    // same as 0.25 * 8 + 0.75 * 4.
    EmitVSub(compiler, t1, x2, x1, 0, 0, 0);
    // The weight is read by this word alone, so it may come straight from a slot.
    EmitVMul(compiler, t2, t1, weight.dwReg, 0, 0, PortOf(weight));
    const ResultPlace result = VectorResultPlace(scratch, node);
    EmitVSub(compiler, result.dwReg, x2, t2, result.bSlot, 0, 0);
    FinishVectorResult(compiler, node, result);
    return GeneratorResult(compiler);
}
