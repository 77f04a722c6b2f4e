// The generators whose result takes a fixed sequence of words: EXP, LOG, LIT, FRC, EXPP and LOGP. Each
// sequence is a table of words over named places (its own temporaries, the source, the constant registers
// and the internal constants' slots) that one loop turns into words. The branches count in words, as the
// engine does, so no word of a sequence may grow into more: none of them writes a slot.
#include <bit>
#include <span>

#include "vertex_engine/code_generators.h"
#include "vertex_engine/generator_support.h"
#include "vertex_engine/instruction_words.h"

namespace {

namespace field = ve::field;

enum class Step : BYTE {
    Mov,
    Abs,
    GetHi,
    PutHi,
    GetY,
    PutY,
    Add,
    Sub,
    Mul,
    Dp4,
    Max,
    Slt,
    Pow,
    Exp2,
    Log2,
    FtoI,
    ItoF,
    Ceq,
    Clt,
    Cnge,
    Cle,
    Mtc1,
    Mfc1,
    Lui,
    Ori,
    Addi,
    Andi,
    Sll,
    Srl,
    And,
    Or,
    IAdd,
    Bc1t,
    Bc1f,
    Bgez,
    Bltz,
    Nop,
};

// Places 0 to kSource - 1 are the sequence's temporaries, in the order in which it takes them.
constexpr BYTE kMostTemporaries = 12;
constexpr BYTE kSource = kMostTemporaries;  // the prepared source, in a register
constexpr BYTE kOnes = kSource + 1;         // f30
constexpr BYTE kZeros = kSource + 2;        // f31
constexpr BYTE kConstant1 = kSource + 3;    // the slot of the node's Src[1], and on to Src[4]

constexpr DWORD kOnesRegister = 30;
constexpr DWORD kZerosRegister = 31;

// A vector word names places; an integer word names registers and a value; a branch has its offset.
struct SequenceWord {
    Step step;
    BYTE a;  // fd, rt or rd
    BYTE b;  // fs, rs or rt
    BYTE c;  // ft, rt or rs
    LONG lValue;
};

constexpr SequenceWord V(Step step, BYTE fd, BYTE fs, BYTE ft = 0) {
    return {step, fd, fs, ft, 0};
}
constexpr SequenceWord Compare(Step step, BYTE fs, BYTE ft) {
    return {step, 0, fs, ft, 0};
}
constexpr SequenceWord Int(Step step, BYTE a, BYTE b, LONG lValue = 0, BYTE c = 0) {
    return {step, a, b, c, lValue};
}
constexpr SequenceWord Branch(Step step, LONG lOffset, BYTE rs = 0) {
    return {step, rs, 0, 0, lOffset};
}
constexpr SequenceWord kNop{Step::Nop, 0, 0, 0, 0};

using enum Step;

// The integer registers that the sequences may use as they please.
constexpr BYTE r0 = 0, r11 = 11, r12 = 12, r13 = 13, r14 = 14;

constexpr LONG HighHalf(float value) {
    return static_cast<LONG>(std::bit_cast<DWORD>(value) >> 16);
}
constexpr LONG HighHalf(DWORD dwBits) {
    return static_cast<LONG>(dwBits >> 16);
}
constexpr LONG LowHalf(DWORD dwBits) {
    return static_cast<LONG>(dwBits & field::kImmediateMask);
}

constexpr float kExpLimit = 127.0f;
constexpr DWORD kExpOverflowBits = 0x7FFFFFFF;  // what EXP gives above its limit
constexpr DWORD kMinusInfinityBits = 0xFF800000;
constexpr LONG kExponentBias = 127;
constexpr LONG kExponentField = 0xFF;
constexpr LONG kMantissaBits = 23;
constexpr DWORD kMantissaMask = 0x007FFFFF;

struct Sequence {
    std::span<const SequenceWord> words;
    std::span<const BYTE> widths;  // of each temporary, in bits
    BYTE bResult;
};

// 2^w: zero gives 1, above 127 the bits 0x7FFFFFFF, below -127 zero; otherwise 2^n (built from its bits)
// times the Taylor series of 2^f, f being the fraction that the conversion to an integer leaves.
namespace exp2_words {
constexpr BYTE S1 = 0, S2 = 1, S3 = 2, S4 = 3, P = 4, Q = 5, R = 6, T = 7, U = 8;
constexpr BYTE X = kSource, C134 = kConstant1, C135 = kConstant1 + 1, C136 = kConstant1 + 2,
               C137 = kConstant1 + 3;
constexpr BYTE kWidths[] = {32, 32, 32, 32, 128, 128, 128, 128, 128};
constexpr SequenceWord kWords[] = {
    V(GetHi, P, X),
    V(GetY, S1, P),  // S1 = w
    Compare(Ceq, S1, kZeros),
    kNop,
    kNop,
    Branch(Bc1t, 50),
    kNop,
    Int(Lui, r13, r0, HighHalf(kExpLimit)),
    Int(Mtc1, r13, Q),
    Int(Lui, r13, r0, HighHalf(-kExpLimit)),
    Int(Mtc1, r13, R),
    Compare(Cle, S1, Q),
    Int(Lui, r12, r0, HighHalf(kExpOverflowBits)),
    kNop,
    kNop,
    Branch(Bc1f, 35),
    Int(Ori, r12, r12, LowHalf(kExpOverflowBits)),
    Compare(Clt, S1, R),
    V(FtoI, U, S1),
    Branch(Bc1t, 34),
    V(Mov, T, kOnes),
    Int(Mfc1, r11, U),
    V(ItoF, S2, U),
    Int(Addi, r11, r11, kExponentBias),
    Int(Andi, r11, r11, kExponentField),
    Int(Sll, r11, r11, kMantissaBits),
    V(Sub, S1, S1, S2),
    kNop,
    Int(Mtc1, r11, U),  // U = 2^n, S1 = f
    V(Mov, P, S1),
    V(Mul, Q, P, P),
    V(Mul, R, Q, P),
    V(PutY, P, Q),
    V(Mul, T, Q, Q),
    V(PutY, R, T),
    V(PutHi, P, R),
    V(Mul, Q, T, P),  // P = f to f^4, Q = f^5 to f^8
    V(Dp4, S1, P, C134),
    V(Mul, R, Q, T),
    V(Dp4, S2, Q, C135),
    V(Mul, T, R, T),
    V(Dp4, S3, R, C136),
    V(Dp4, S4, T, C137),
    V(Add, S1, S1, S2),
    V(Add, S2, S3, S4),
    V(Add, S3, S1, S2),
    V(Mul, T, S3, U),
    V(Add, S4, T, U),
    V(Mov, T, S4),
    Branch(Bgez, 7, r0),
    kNop,
    Int(Mtc1, r12, S1),
    Branch(Bgez, 4, r0),
    V(Mov, T, S1),
    Branch(Bgez, 2, r0),
    V(Mov, T, kZeros),
    V(Mov, T, kOnes),
};
}  // namespace exp2_words

constexpr Sequence kExp{exp2_words::kWords, exp2_words::kWidths, exp2_words::T};

// log2 |w|, and minus infinity for zero.
namespace log_words {
constexpr BYTE S1 = 0, S2 = 1, H = 2, T = 3, X = kSource;
constexpr BYTE kWidths[] = {32, 32, 128, 128};
constexpr SequenceWord kWords[] = {
    V(GetHi, H, X),
    V(GetY, S2, H),
    V(Mov, T, S2),
    Compare(Ceq, S2, kZeros),
    V(Abs, T, T),
    Branch(Bc1t, 4),
    kNop,
    V(Log2, S1, T),
    Branch(Bgez, 5, r0),
    V(Mov, T, S1),
    Int(Lui, r11, r0, HighHalf(kMinusInfinityBits)),
    Int(Mtc1, r11, S1),
    kNop,
    V(Mov, T, S1),
};
}  // namespace log_words

constexpr Sequence kLog{log_words::kWords, log_words::kWidths, log_words::T};

// (1, max(x, 0), y^p or 0, 1), the power p held within the limits of the internal constants.
namespace lit_words {
constexpr BYTE K1 = 0, K2 = 1, K3 = 2, R = 3, P = 4, Y = 5, W = 6, H = 7, S = 8, X = kSource;
constexpr BYTE C142 = kConstant1, C143 = kConstant1 + 1, C144 = kConstant1 + 2;
constexpr BYTE kWidths[] = {128, 128, 128, 128, 128, 128, 128, 128, 32};
constexpr SequenceWord kWords[] = {
    V(Mov, K1, C142),
    V(Mov, K2, C143),
    V(Mov, K3, C144),
    V(Mov, R, kOnes),
    V(Mov, P, kZeros),
    V(Mov, Y, kZeros),
    V(GetHi, P, X),
    V(GetY, P, P),
    V(GetY, Y, X),
    V(Mov, W, P),
    Compare(Clt, W, K2),
    V(GetHi, H, R),
    V(GetY, H, kZeros),
    V(PutY, R, kZeros),
    V(PutHi, R, H),  // R = (1, 0, 0, 1)
    Branch(Bc1t, 6),
    V(Mov, P, K2),
    Compare(Cnge, W, K3),
    kNop,
    Branch(Bc1f, 2),
    V(Mov, P, K1),
    V(Mov, P, W),
    Compare(Cle, Y, kZeros),
    V(Mov, S, kZeros),
    Branch(Bc1t, 6),
    kNop,
    Compare(Cle, X, kZeros),
    kNop,
    Branch(Bc1t, 2),
    kNop,
    V(Pow, S, Y, P),
    V(Max, H, X, kZeros),
    V(GetHi, P, R),
    V(PutY, R, H),
    V(Mov, W, S),
    V(GetY, P, W),
    V(PutHi, R, P),
};
}  // namespace lit_words

constexpr Sequence kLit{lit_words::kWords, lit_words::kWidths, lit_words::R};

// x - floor(x) in each lane: the lanes one by one to integers and back, then one added where that was above.
namespace frc_words {
constexpr BYTE F1 = 0, F2 = 1, F3 = 2, F4 = 3, R = 4, N = 5, X = kSource;
constexpr BYTE kWidths[] = {128, 128, 128, 128, 128, 128};
constexpr SequenceWord kWords[] = {
    V(GetHi, F1, X),  V(GetY, F2, X),       V(Mov, F3, X),   V(GetY, F4, F1), V(FtoI, F3, F3),
    V(FtoI, F2, F2),  V(FtoI, F1, F1),      V(FtoI, F4, F4), V(ItoF, F3, F3), V(ItoF, F2, F2),
    V(ItoF, F1, F1),  V(ItoF, F4, F4),      V(PutY, F3, F2), V(PutY, F1, F4), V(PutHi, F3, F1),
    V(Sub, R, X, F3), V(Slt, N, R, kZeros), V(Add, R, R, N),
};
}  // namespace frc_words

constexpr Sequence kFrc{frc_words::kWords, frc_words::kWidths, frc_words::R};

// (2^n, x - n, 2^w, 1) with n = floor(w): the conversion truncates, so one comes off where w lies below
// what it gave. Subtracting one from every negative w instead would take -2 to -3.
namespace expp_register_words {
constexpr BYTE P = 0, N = 1, E = 2, M = 3, I = 4, X = kSource;
constexpr BYTE kWidths[] = {128, 128, 128, 128, 128};
constexpr SequenceWord kWords[] = {
    V(Mov, P, kZeros), V(GetHi, P, X),   V(GetY, P, P),                                     // P = w
    V(FtoI, I, P),     V(Exp2, E, P),    V(ItoF, M, I), V(Slt, N, P, M),  V(Sub, M, M, N),  // M = n
    V(Mov, P, kOnes),  V(Mov, N, kOnes), V(PutY, E, E), V(Mov, I, kOnes), V(Exp2, P, M),   V(Sub, N, X, M),
    V(Mov, M, kOnes),  V(GetY, I, E),    V(PutY, M, N), V(PutY, N, P),    V(GetY, M, N),   V(PutHi, M, I),
};
}  // namespace expp_register_words

constexpr Sequence kExppRegister{expp_register_words::kWords, expp_register_words::kWidths,
                                 expp_register_words::M};

namespace expp_output_words {
constexpr BYTE P = 0, E = 1, F = 2, R = 3, Q = 4, H = 5, X = kSource;
constexpr BYTE kWidths[] = {128, 128, 128, 128, 128, 128};
constexpr SequenceWord kWords[] = {
    V(GetHi, P, X),   V(GetY, P, P),    V(Exp2, E, P),                     // P = w, E = 2^w
    V(FtoI, F, P),    V(ItoF, F, F),    V(Slt, Q, P, F), V(Sub, F, F, Q),  // F = n
    V(Mov, R, kOnes), V(Mov, Q, kOnes), V(Exp2, R, F),   V(Sub, Q, X, F), V(PutY, R, Q),
    V(PutY, H, E),    V(Mov, E, kOnes), V(GetY, E, H),   V(PutHi, R, E),
};
}  // namespace expp_output_words

constexpr Sequence kExppOutput{expp_output_words::kWords, expp_output_words::kWidths, expp_output_words::R};

// (exponent, mantissa, log2 |w|, 1) from the bits of |w|; for zero (-inf, 1, -inf, 1).
namespace logp_words {
constexpr BYTE A = 0, L = 1, R = 2, M = 3, X = kSource;
constexpr BYTE kWidths[] = {128, 128, 128, 128};
constexpr SequenceWord kWords[] = {
    V(GetHi, A, X),
    V(GetY, A, A),
    V(Abs, A, A),
    V(Mov, L, kOnes),
    V(Log2, L, A),
    Compare(Ceq, A, kZeros),
    Int(IAdd, r11, r0, 0, r0),
    Branch(Bc1f, 7),
    V(Mov, R, kOnes),
    Int(Lui, r11, r0, HighHalf(kMinusInfinityBits)),
    Int(Mtc1, r11, M),
    V(PutY, M, kOnes),
    V(PutHi, M, M),
    Branch(Bltz, 17, r11),
    V(Mov, R, M),
    Int(Mfc1, r11, A),
    Int(Mfc1, r12, A),
    Int(Lui, r13, r0, HighHalf(1.0f)),
    Int(Srl, r11, r11, kMantissaBits),
    Int(Andi, r11, r11, kExponentField),
    Int(Addi, r11, r11, -kExponentBias),
    Int(Mtc1, r11, R),
    V(ItoF, R, R),  // the exponent
    Int(Lui, r14, r0, HighHalf(kMantissaMask)),
    Int(Ori, r14, r14, LowHalf(kMantissaMask)),
    Int(And, r12, r12, 0, r14),
    Int(Or, r12, r12, 0, r13),
    Int(Mtc1, r12, M),  // the mantissa in [1, 2)
    V(PutY, R, M),
    V(PutY, L, kOnes),
    V(PutHi, R, L),
};
}  // namespace logp_words

constexpr Sequence kLogp{logp_words::kWords, logp_words::kWidths, logp_words::R};

// Every branch lands inside its sequence or just after it, and leaves its delay slot inside.
constexpr bool BranchesLandInside(const Sequence& sequence) {
    const LONG cWords = static_cast<LONG>(sequence.words.size());
    for (LONG i = 0; i < cWords; ++i) {
        const Step step = sequence.words[i].step;
        if (step != Bc1t && step != Bc1f && step != Bgez && step != Bltz) continue;
        const LONG lTarget = i + 1 + sequence.words[i].lValue;
        if (i + 1 >= cWords || lTarget <= i + 1 || lTarget > cWords) return false;
    }
    return true;
}

static_assert(BranchesLandInside(kExp) && BranchesLandInside(kLog) && BranchesLandInside(kLit) &&
              BranchesLandInside(kLogp));
static_assert(std::size(exp2_words::kWords) == 57 && std::size(log_words::kWords) == 14 &&
              std::size(lit_words::kWords) == 37 && std::size(frc_words::kWords) == 18 &&
              std::size(expp_register_words::kWords) == 20 && std::size(expp_output_words::kWords) == 16 &&
              std::size(logp_words::kWords) == 31);

// The registers behind a sequence's places for one node.
struct Places {
    DWORD adwTemporary[kMostTemporaries];
    DWORD dwSource;
    const IntermediateInst* pNode;
};

void TakeTemporaries(ScratchRegisters& scratch, const Sequence& sequence, Places& places) {
    for (size_t i = 0; i < sequence.widths.size(); ++i)
        places.adwTemporary[i] = sequence.widths[i] == 32 ? scratch.Take32() : scratch.Take128();
}

ResultPlace Resolve(const Places& places, BYTE bPlace) {
    if (bPlace < kSource) return {places.adwTemporary[bPlace], 0, false};
    if (bPlace == kSource) return {places.dwSource, 0, false};
    if (bPlace == kOnes) return {kOnesRegister, 0, false};
    if (bPlace == kZeros) return {kZerosRegister, 0, false};
    return {places.pNode->Src[1 + bPlace - kConstant1].bSlot, 1, false};
}

void EmitVectorStep(CompilerZLMR& compiler, const SequenceWord& word, const Places& places) {
    const ResultPlace d = Resolve(places, word.a);
    const ResultPlace s = Resolve(places, word.b);
    const ResultPlace t = Resolve(places, word.c);
    switch (word.step) {
        case Mov: return EmitVMov(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case Abs: return EmitVAbs(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case GetHi: return EmitVGetHi(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case PutHi: return EmitVPutHi(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case GetY: return EmitVGetY(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case PutY: return EmitVPutY(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case Log2: return EmitVLog2(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case FtoI: return EmitVFtoI(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case ItoF: return EmitVItoF(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case Exp2: return EmitVExp2(compiler, d.dwReg, s.dwReg, 0, s.bSlot);
        case Add: return EmitVAdd(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Sub: return EmitVSub(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Mul: return EmitVMul(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Dp4: return EmitVDp4(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Max: return EmitVMax(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Slt: return EmitVSlt(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Pow: return EmitVPow(compiler, d.dwReg, s.dwReg, t.dwReg, 0, s.bSlot, t.bSlot);
        case Ceq: return EmitVCeq(compiler, s.dwReg, t.dwReg, s.bSlot, t.bSlot);
        case Clt: return EmitVClt(compiler, s.dwReg, t.dwReg, s.bSlot, t.bSlot);
        case Cnge: return EmitVCnge(compiler, s.dwReg, t.dwReg, s.bSlot, t.bSlot);
        case Cle: return EmitVCle(compiler, s.dwReg, t.dwReg, s.bSlot, t.bSlot);
        default: return;
    }
}

void EmitStep(CompilerZLMR& compiler, const SequenceWord& word, const Places& places) {
    const DWORD dwValue = static_cast<DWORD>(word.lValue) & field::kImmediateMask;  // an immediate or a shift
    switch (word.step) {
        case Mtc1: return EmitMtc1(compiler, word.a, Resolve(places, word.b).dwReg);
        case Mfc1: return EmitMfc1(compiler, word.a, Resolve(places, word.b).dwReg);
        case Lui: return EmitLui(compiler, word.a, dwValue);
        case Ori: return EmitOri(compiler, word.a, word.b, dwValue);
        case Addi: return EmitAddi(compiler, word.a, word.b, dwValue);
        case Andi: return EmitAndi(compiler, word.a, word.b, dwValue);
        case Sll: return EmitSll(compiler, word.a, word.b, dwValue);
        case Srl: return EmitSrl(compiler, word.a, word.b, dwValue);
        case And: return EmitAnd(compiler, word.a, word.b, word.c);
        case Or: return EmitOr(compiler, word.a, word.b, word.c);
        case IAdd: return EmitIAdd(compiler, word.a, word.b, word.c);
        case Bc1t: return EmitBc1t(compiler, word.lValue);
        case Bc1f: return EmitBc1f(compiler, word.lValue);
        case Bgez: return EmitBgez(compiler, word.a, word.lValue);
        case Bltz: return EmitBltz(compiler, word.a, word.lValue);
        case Nop: return EmitNop(compiler);
        default: return EmitVectorStep(compiler, word, places);
    }
}

void EmitSequence(CompilerZLMR& compiler, const Sequence& sequence, const Places& places) {
    for (const SequenceWord& word : sequence.words) EmitStep(compiler, word, places);
}

enum class Order { SourceFirst, TemporariesFirst };

struct SequenceRun {
    const Sequence& sequence;
    Order order = Order::SourceFirst;
    bool bCopyOwnRegister = false;  // the sequence moves lanes about in its source
    bool bFill = true;              // a single value goes out from lane x
};

BOOL GenerateSequence(CompilerZLMR& compiler, const IntermediateInst& node, const SequenceRun& run) {
    ScratchRegisters scratch{compiler};
    Places places{};
    places.pNode = &node;
    if (run.order == Order::TemporariesFirst) TakeTemporaries(scratch, run.sequence, places);
    const PreparedSource source = PrepareSource(compiler, scratch, node, 0);
    places.dwSource = SourceInRegister(compiler, scratch, node, 0, source, run.bCopyOwnRegister);
    if (run.order == Order::SourceFirst) TakeTemporaries(scratch, run.sequence, places);
    EmitSequence(compiler, run.sequence, places);
    DeliverFromTemporary(compiler, node, places.adwTemporary[run.sequence.bResult], run.bFill);
    return GeneratorResult(compiler);
}

constexpr DWORD kZMask = 4;
constexpr DWORD kPortSet = 1;
constexpr DWORD kSwizzleXxxx = 0x00;
constexpr DWORD kSwizzleYyyy = 0x55;

// expp into z alone is 2^w, from lane w of the source as it stands or from a slot that gives one component.
bool ExppGivesPowerOnly(const IntermediateInst& node) {
    const InstOperand& source = node.Src[0];
    if (node.Dst.dwWriteMask != kZMask || source.bNegate || source.dwMissingComps || source.bPackedColor)
        return false;
    const bool bAsItStands =
        (IsTemporary(source) || IsDirectSlot(node, 0)) && source.dwSwizzle == kSwizzleXyzw;
    if (bAsItStands && (WritesRegister(node) || !node.Dst.bScalarOut)) return true;
    return IsDirectSlot(node, 0) && IsReplicateSwizzle(source.dwSwizzle) && WritesRegister(node);
}

BOOL ExppPowerOnly(CompilerZLMR& compiler, const IntermediateInst& node) {
    ScratchRegisters scratch{compiler};
    const InstOperand& source = node.Src[0];
    const DWORD dwSource = source.bMemory ? source.bSlot : source.dwReg;
    const DWORD portSource = source.bMemory ? kPortSet : 0;
    const DWORD dwPower = scratch.Take32();
    if (source.dwSwizzle == kSwizzleXxxx) {
        EmitVExp2(compiler, dwPower, dwSource, 0, portSource);
    } else {
        const DWORD dwLane = scratch.Take128();
        if (source.dwSwizzle == kSwizzleYyyy) {
            EmitVGetY(compiler, dwLane, dwSource, 0, portSource);
        } else {
            EmitVGetHi(compiler, dwLane, dwSource, 0, portSource);
            EmitVGetY(compiler, dwLane, dwLane, 0, 0);
        }
        EmitVExp2(compiler, dwPower, dwLane, 0, 0);
    }
    if (WritesRegister(node))
        zlmr_writeMaskDest(compiler, node.Dst.dwReg, dwPower, kZMask);
    else
        EmitVMov(compiler, node.Dst.bSlot, dwPower, kPortSet, 0);
    return GeneratorResult(compiler);
}

}  // namespace

BOOL APIENTRY Gen_EXP(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateSequence(compiler, node, {kExp});
}

BOOL APIENTRY Gen_LOG(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateSequence(compiler, node, {kLog, Order::SourceFirst, true, false});
}

// Its temporaries come before its source, which may need every fix of a memory operand.
BOOL APIENTRY Gen_LIT(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateSequence(compiler, node, {kLit, Order::TemporariesFirst});
}

BOOL APIENTRY Gen_FRC(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateSequence(compiler, node, {kFrc});
}

BOOL APIENTRY Gen_EXPP(CompilerZLMR& compiler, IntermediateInst& node) {
    if (ExppGivesPowerOnly(node)) return ExppPowerOnly(compiler, node);
    return GenerateSequence(compiler, node, {WritesRegister(node) ? kExppRegister : kExppOutput});
}

BOOL APIENTRY Gen_LOGP(CompilerZLMR& compiler, IntermediateInst& node) {
    return GenerateSequence(compiler, node, {kLogp});
}
