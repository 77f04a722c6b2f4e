#include "vertex_engine/operand_fetch.h"

#include <iterator>

#include "core/debug_trace.h"
#include "vertex_engine/instruction_words.h"

namespace {

using ve::VectorOp;

constexpr DWORD kOnes = ve::kOnes.iNumber;
constexpr DWORD kZeros = ve::kZeros.iNumber;
constexpr DWORD kPackedScale = 6;  // the integer register that holds 255.5
constexpr DWORD kPairXy = 0x0100;
constexpr DWORD kPairZw = 0x0302;
constexpr DWORD kZ = 2;
constexpr DWORD kW = 3;

BYTE SelectorByte(DWORD dwSelector, ULONG iLane) {
    return static_cast<BYTE>(dwSelector >> 8 * iLane);
}

// The registers that one swizzle shares between its steps; each is made at most once, when first needed.
// They are given back as soon as they are made and read afterwards. That holds only because the rings hand
// out a returned register after every other free one, so the one new pair register after the high copy is
// another register; a ring left with the high copy alone fails the compile. The y and w registers are each
// read only before the other is made, so one register may serve as both.
struct SwizzleScratch {
    DWORD src;
    DWORD high;  // src's z and w in x and y
    DWORD y;     // src's y
    DWORD w;     // src's w
};

class SwizzleFetch {
public:
    SwizzleFetch(CompilerZLMR& compiler, DWORD src, DWORD dwSelector)
        : compiler_{compiler}, dwSelector_{dwSelector}, scratch_{src, 0, 0, 0} {}

    void Build(DWORD dst) {
        FetchHalf(dst, 0);
        const DWORD dwLow = dwSelector_ & 0xFFFF, dwHigh = dwSelector_ >> 16;
        if (dwLow == dwHigh) return EmitVPutHi(compiler_, dst, dst, 0, 0);
        if (dwHigh == kPairZw && scratch_.high) return EmitVPutHi(compiler_, dst, scratch_.high, 0, 0);
        if (SelectorByte(dwSelector_, 2) == kZ && scratch_.high) {
            FetchHalf(scratch_.high, 1);
            return EmitVPutHi(compiler_, dst, scratch_.high, 0, 0);
        }
        const DWORD temp = Take128();
        FetchHalf(temp, 1);
        EmitVPutHi(compiler_, dst, temp, 0, 0);
        FreeUsed128BitReg(compiler_, temp);
    }

private:
    // The components of bytes 2h and 2h + 1 into lanes x and y of d.
    void FetchHalf(DWORD d, ULONG h) {
        const DWORD first = SelectorByte(dwSelector_, 2 * h), second = SelectorByte(dwSelector_, 2 * h + 1);
        const DWORD dwPair = second << 8 | first;
        if (dwPair == kPairXy) return EmitVMov(compiler_, d, scratch_.src, 0, 0);
        if (dwPair == kPairZw) return EmitVGetHi(compiler_, d, scratch_.src, 0, 0);
        FetchLaneLow(d, h, first);
        if (second == first) return EmitVPutY(compiler_, d, d, 0, 0);
        FetchLaneHigh(d, second);
    }

    void FetchLaneLow(DWORD d, ULONG h, DWORD component) {
        switch (component) {
            case 0: return EmitVMov(compiler_, d, scratch_.src, 0, 0);
            case 1: return EmitVGetY(compiler_, d, scratch_.src, 0, 0);
            case kZ:
                // Only the high copy itself is built with h = 1 while it exists, and its x is z already.
                if (h == 1 && scratch_.high) return;
                return EmitVGetHi(compiler_, d, scratch_.src, 0, 0);
            default: return EmitVGetY(compiler_, d, High(), 0, 0);
        }
    }

    void FetchLaneHigh(DWORD d, DWORD component) {
        switch (component) {
            case 0: return EmitVPutY(compiler_, d, scratch_.src, 0, 0);
            case 1: return EmitVPutY(compiler_, d, Y(), 0, 0);
            case kZ: return EmitVPutY(compiler_, d, High(), 0, 0);
            default: return EmitVPutY(compiler_, d, W(), 0, 0);
        }
    }

    DWORD High() {
        if (scratch_.high) return scratch_.high;
        scratch_.high = Take128();
        EmitVGetHi(compiler_, scratch_.high, scratch_.src, 0, 0);
        FreeUsed128BitReg(compiler_, scratch_.high);
        return scratch_.high;
    }

    DWORD Y() {
        if (scratch_.y) return scratch_.y;
        scratch_.y = GetNext32BitRegAvail(compiler_);
        EmitVGetY(compiler_, scratch_.y, scratch_.src, 0, 0);
        FreeUsed32BitReg(compiler_, scratch_.y);
        return scratch_.y;
    }

    DWORD W() {
        if (scratch_.w) return scratch_.w;
        const DWORD high = High();
        scratch_.w = GetNext32BitRegAvail(compiler_);
        EmitVGetY(compiler_, scratch_.w, high, 0, 0);
        FreeUsed32BitReg(compiler_, scratch_.w);
        return scratch_.w;
    }

    DWORD Take128() {
        const DWORD reg = GetNext128BitRegAvail(compiler_);
        if (reg && reg == scratch_.high) compiler_.bFailed = true;
        return reg;
    }

    CompilerZLMR& compiler_;
    DWORD dwSelector_;
    SwizzleScratch scratch_;
};

// One component into every lane, by way of a 32-bit register, which supplies its value in every lane.
void FetchReplicated(CompilerZLMR& compiler, DWORD dst, DWORD src, DWORD dwComponent) {
    DWORD high = 0;
    if (dwComponent == kW) high = GetNext128BitRegAvail(compiler);
    const DWORD single = GetNext32BitRegAvail(compiler);
    switch (dwComponent) {
        case 0: EmitVMov(compiler, single, src, 0, 0); break;
        case 1: EmitVGetY(compiler, single, src, 0, 0); break;
        case kZ: EmitVGetHi(compiler, single, src, 0, 0); break;
        default:
            EmitVGetHi(compiler, high, src, 0, 0);
            EmitVGetY(compiler, single, high, 0, 0);
            FreeUsed128BitReg(compiler, high);
    }
    EmitVMov(compiler, dst, single, 0, 0);
    FreeUsed32BitReg(compiler, single);
}

// The lane words of the write masks and the missing components name their registers by role.
enum class Role : BYTE { D, S, T1, T2, T3, Ones, Zeros };

struct LaneMove {
    VectorOp op;
    Role fd;
    Role fs;
};

constexpr ULONG kMostMoves = 7;

struct LaneRecipe {
    ULONG cTemps;
    ULONG cMoves;
    LaneMove aMoves[kMostMoves];
};

using enum Role;
constexpr VectorOp kGetHi = VectorOp::GetHi;
constexpr VectorOp kPutHi = VectorOp::PutHi;
constexpr VectorOp kGetY = VectorOp::GetY;
constexpr VectorOp kPutY = VectorOp::PutY;
constexpr VectorOp kMov = VectorOp::Mov;

// By write mask; D keeps every lane that the mask leaves out. 0 is no mask.
constexpr LaneRecipe kWriteMaskRecipes[] = {
    {0, 0, {}},
    {1, 2, {{kPutY, T1, S}, {kGetY, D, T1}}},
    {1, 2, {{kGetY, T1, S}, {kPutY, D, T1}}},
    {1, 2, {{kPutHi, T1, S}, {kGetHi, D, T1}}},
    {3, 5, {{kGetHi, T1, D}, {kGetHi, T2, S}, {kPutY, T3, T2}, {kGetY, T1, T3}, {kPutHi, D, T1}}},
    {3,
     7,
     {{kGetHi, T2, S},
      {kGetHi, T1, D},
      {kPutY, T2, T2},
      {kGetY, T1, T2},
      {kPutY, T3, S},
      {kPutHi, D, T1},
      {kGetY, D, T3}}},
    {3,
     7,
     {{kGetHi, T2, D},
      {kGetY, T1, S},
      {kGetHi, T3, S},
      {kPutY, T3, T3},
      {kPutY, D, T1},
      {kGetY, T2, T3},
      {kPutHi, D, T2}}},
    {2,
     6,
     {{kGetHi, T1, D}, {kGetHi, T2, S}, {kPutY, T2, T2}, {kGetY, T1, T2}, {kMov, D, S}, {kPutHi, D, T1}}},
    {3, 5, {{kGetHi, T1, D}, {kGetHi, T2, S}, {kGetY, T3, T2}, {kPutY, T1, T3}, {kPutHi, D, T1}}},
    {3,
     7,
     {{kGetHi, T1, D},
      {kGetHi, T2, S},
      {kGetY, T2, T2},
      {kPutY, T3, S},
      {kPutY, T1, T2},
      {kPutHi, D, T1},
      {kGetY, D, T3}}},
    {3,
     7,
     {{kGetHi, T3, D},
      {kGetY, T1, S},
      {kGetHi, T2, S},
      {kGetY, T2, T2},
      {kPutY, T3, T2},
      {kPutY, D, T1},
      {kPutHi, D, T3}}},
    {3,
     7,
     {{kPutHi, T1, S},
      {kGetHi, T3, D},
      {kGetHi, T2, S},
      {kGetY, T2, T2},
      {kPutY, T3, T2},
      {kPutHi, D, T3},
      {kGetHi, D, T1}}},
    {1, 2, {{kGetHi, T1, S}, {kPutHi, D, T1}}},
    {1, 3, {{kGetY, T1, D}, {kMov, D, S}, {kPutY, D, T1}}},
    {1, 3, {{kPutY, T1, D}, {kMov, D, S}, {kGetY, D, T1}}},
    {0, 1, {{kMov, D, S}}},
};

// By the components that the stream leaves out, as a write mask: 0 in y and z, 1 in w. D is the register.
struct MissingRecipe {
    DWORD dwMask;
    LaneRecipe recipe;
};

constexpr MissingRecipe kMissingRecipes[] = {
    {0x8, {1, 3, {{kGetHi, T1, D}, {kPutY, T1, Ones}, {kPutHi, D, T1}}}},
    {0xC, {1, 4, {{kGetHi, T1, D}, {kPutY, T1, Ones}, {kGetY, T1, Zeros}, {kPutHi, D, T1}}}},
    {0xE,
     {1, 5, {{kGetHi, T1, D}, {kPutY, D, Zeros}, {kPutY, T1, Ones}, {kGetY, T1, Zeros}, {kPutHi, D, T1}}}},
};

// These words move lanes within the instruction and neither consult nor age the write history.
void AppendRecipe(CompilerZLMR& compiler, const LaneRecipe& recipe, DWORD d, DWORD s) {
    DWORD aRegister[] = {d, s, 0, 0, 0, kOnes, kZeros};
    const auto reg = [&](Role role) { return aRegister[static_cast<ULONG>(role)]; };
    for (ULONG i = 0; i < recipe.cTemps; ++i)
        aRegister[static_cast<ULONG>(T1) + i] = GetNext128BitRegAvail(compiler);
    for (ULONG i = 0; i < recipe.cMoves; ++i) {
        const LaneMove& move = recipe.aMoves[i];
        EmitWord(compiler, ve::Vector(move.op, ve::F(reg(move.fd)), ve::F(reg(move.fs))));
    }
    for (ULONG i = 0; i < recipe.cTemps; ++i)
        FreeUsed128BitReg(compiler, aRegister[static_cast<ULONG>(T1) + i]);
}

// A memory source that the slot cannot deliver as it stands: copied out, then made whole, reordered,
// negated and scaled in turn.
DWORD PrepareMemorySource(CompilerZLMR& compiler, const InstOperand& operand) {
    const DWORD t1 = GetNext128BitRegAvail(compiler);
    const DWORD t2 = GetNext128BitRegAvail(compiler);
    const DWORD t3 = GetNext128BitRegAvail(compiler);
    EmitVMov(compiler, t2, operand.bSlot, 0, 1);
    DWORD value = t2;
    if (operand.bPackedColor == 1) {
        FetchSwizzled(compiler, t1, t2, selector::kPackedColour);
        FreeUsed128BitReg(compiler, t2);
        value = t1;
    } else {
        FreeUsed128BitReg(compiler, t1);
    }
    if (operand.dwMissingComps) FillMissingComps(compiler, value, operand.dwMissingComps);
    DWORD result = value;
    if (operand.dwSwizzle == kSwizzleXyzw) {
        FreeUsed128BitReg(compiler, t3);
    } else {
        FetchSwizzled(compiler, t3, value, SwizzleSelector(operand.dwSwizzle));
        FreeUsed128BitReg(compiler, value);
        result = t3;
    }
    if (operand.bNegate == 1) EmitVNeg(compiler, result, result, 0, 0);
    if (operand.bPackedColor == 1) {
        const DWORD scale = GetNext32BitRegAvail(compiler);
        const DWORD scales = GetNext128BitRegAvail(compiler);
        EmitMtc1(compiler, kPackedScale, scale);
        EmitVMov(compiler, scales, scale, 0, 0);
        EmitVMul(compiler, result, scales, result, 0, 0, 0);
        FreeUsed128BitReg(compiler, scales);
        FreeUsed32BitReg(compiler, scale);
    }
    return result;
}

// A temporary of the shader: read in place when it stands as it is.
DWORD PrepareRegisterSource(CompilerZLMR& compiler, const InstOperand& operand) {
    const DWORD t1 = GetNext128BitRegAvail(compiler);
    const DWORD t2 = GetNext128BitRegAvail(compiler);
    const bool bNegate = operand.bNegate == 1;
    if (operand.dwSwizzle != kSwizzleXyzw) {
        FetchSwizzled(compiler, t2, operand.dwReg, SwizzleSelector(operand.dwSwizzle));
        if (!bNegate) {
            FreeUsed128BitReg(compiler, t1);
            return t2;
        }
        EmitVNeg(compiler, t1, t2, 0, 0);
        FreeUsed128BitReg(compiler, t2);
        return t1;
    }
    FreeUsed128BitReg(compiler, t2);
    if (bNegate) {
        EmitVNeg(compiler, t1, operand.dwReg, 0, 0);
        return t1;
    }
    FreeUsed128BitReg(compiler, t1);
    return operand.dwReg;
}

}  // namespace

void FetchSwizzled(CompilerZLMR& compiler, DWORD dst, DWORD src, DWORD dwSelector) {
    switch (dwSelector) {
        case selector::kIdentity: return;
        case selector::kXxxx: return FetchReplicated(compiler, dst, src, 0);
        case selector::kYyyy: return FetchReplicated(compiler, dst, src, 1);
        case selector::kZzzz: return FetchReplicated(compiler, dst, src, kZ);
        case selector::kWwww: return FetchReplicated(compiler, dst, src, kW);
        default: SwizzleFetch{compiler, src, dwSelector}.Build(dst);
    }
}

PreparedSource PrepareSrc(CompilerZLMR& compiler, const IntermediateInst& inst, ULONG iSource) {
    const InstOperand& operand = inst.Src[iSource];
    if (SourceIsMemory(inst, iSource) && SourceHasHwSwizzle(inst, iSource)) {
        if (operand.bNegate != 1) return {operand.bSlot, 1};
        const DWORD negated = GetNext128BitRegAvail(compiler);
        EmitVNeg(compiler, negated, operand.bSlot, 0, 1);
        return {negated, 0};
    }
    if (SourceIsMemory(inst, iSource)) return {PrepareMemorySource(compiler, operand), 0};
    return {PrepareRegisterSource(compiler, operand), 0};
}

namespace {

DWORD PrepareNumbered(CompilerZLMR& compiler, const IntermediateInst& inst, ULONG iSource, DWORD& isSlot) {
    const PreparedSource prepared = PrepareSrc(compiler, inst, iSource);
    isSlot = prepared.isSlot;
    return prepared.dwReg;
}

}  // namespace

DWORD PrepareSrc0(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot) {
    return PrepareNumbered(compiler, inst, 0, isSlot);
}

DWORD PrepareSrc1(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot) {
    return PrepareNumbered(compiler, inst, 1, isSlot);
}

DWORD PrepareSrc2(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot) {
    return PrepareNumbered(compiler, inst, 2, isSlot);
}

void FillMissingComps(CompilerZLMR& compiler, DWORD reg, DWORD dwMask) {
    for (const MissingRecipe& missing : kMissingRecipes)
        if (missing.dwMask == dwMask) return AppendRecipe(compiler, missing.recipe, reg, 0);
}

void zlmr_writeMaskDest(CompilerZLMR& compiler, DWORD dst, DWORD src, DWORD dwMask) {
    if (dwMask == 0 || dwMask >= std::size(kWriteMaskRecipes)) {
        DebugTrace("zlmr_writeMaskDest undefined write mask requested\n");
        return;
    }
    AppendRecipe(compiler, kWriteMaskRecipes[dwMask], dst, src);
}
