/*
 * Turns requests for single operations into engine words, appends them to compiler.Code, and keeps
 * in compiler.aWriteHistory the slot writes that are still on their way. Vector words other than
 * the negation go through EmitVector, where ResolveWriteHazard puts no-ops in front of a word that
 * would otherwise overtake an older write to its slot by a slower unit. Words that write no slot
 * only age the history. The two macros at the end are built from these emitters and take their own
 * scratch registers. A full buffer does not stop emission; it marks the compile as failed.
 */
#include "vertex_engine/instruction_words.h"

#include "vertex_engine/register_allocator.h"

namespace {

using ve::VectorOp;

// The units that carry out vector words. Writes of one unit land in the order of their words.
namespace pipe {
// The history compares these numbers for equality only.
constexpr DWORD kMultiply = 2;
constexpr DWORD kAdd = 3;
constexpr DWORD kReciprocal = 4;
constexpr DWORD kMove = 6;
constexpr DWORD kPower = 7;
constexpr DWORD kToFloat = 8;
constexpr DWORD kToInteger = 9;
}  // namespace pipe

// What ages into the newest place of the history: a word that writes no slot.
constexpr DWORD kNoSlot = 99;
// With nothing remaining, such an entry can never call for a no-op, whatever slot is asked about.
constexpr WriteHistoryEntry kUntracked = {kNoSlot, 0, pipe::kMove};

// Which unit performs a vector word, and how many words pass before its write lands.
struct VectorUnit {
    // Latencies matter between units, not within one: Pow takes 7 and Exp2 takes 5, but both run
    // in kPower, so Exp2 may follow Pow into the same slot without a wait.
    VectorOp op;
    DWORD dwPipe;
    DWORD dwLatency;
};

namespace unit {
constexpr VectorUnit kMov = {VectorOp::Mov, pipe::kMove, 2};
constexpr VectorUnit kAbs = {VectorOp::Abs, pipe::kMove, 2};
constexpr VectorUnit kGetHi = {VectorOp::GetHi, pipe::kMove, 2};
constexpr VectorUnit kPutHi = {VectorOp::PutHi, pipe::kMove, 2};
constexpr VectorUnit kGetY = {VectorOp::GetY, pipe::kMove, 2};
constexpr VectorUnit kPutY = {VectorOp::PutY, pipe::kMove, 2};
constexpr VectorUnit kMul = {VectorOp::Mul, pipe::kMultiply, 3};
constexpr VectorUnit kDp4 = {VectorOp::Dp4, pipe::kMultiply, 5};
constexpr VectorUnit kAdd = {VectorOp::Add, pipe::kAdd, 3};
constexpr VectorUnit kSub = {VectorOp::Sub, pipe::kAdd, 3};
constexpr VectorUnit kMin = {VectorOp::Min, pipe::kAdd, 3};
constexpr VectorUnit kMax = {VectorOp::Max, pipe::kAdd, 3};
constexpr VectorUnit kSlt = {VectorOp::Slt, pipe::kAdd, 3};
constexpr VectorUnit kSge = {VectorOp::Sge, pipe::kAdd, 3};
// The dot product's and the reciprocal square root's.
constexpr VectorUnit kMacro = {VectorOp::Dp3, pipe::kAdd, 5};
constexpr VectorUnit kRcp = {VectorOp::Rcp, pipe::kReciprocal, 5};
constexpr VectorUnit kExp2 = {VectorOp::Exp2, pipe::kPower, 5};
constexpr VectorUnit kLog2 = {VectorOp::Log2, pipe::kPower, 5};
constexpr VectorUnit kPow = {VectorOp::Pow, pipe::kPower, 7};
constexpr VectorUnit kItoF = {VectorOp::ItoF, pipe::kToFloat, 5};
constexpr VectorUnit kFtoI = {VectorOp::FtoI, pipe::kToInteger, 3};
}  // namespace unit

// A register, or a slot when its port flag is set.
constexpr ve::Operand RegisterOrSlot(DWORD dwNumber, DWORD port) {
    // The modulo brings the number into the range of the register field; ResolveWriteHazard does
    // the same, so that both mean the same slot.
    return {dwNumber % ve::kRegisters, port != 0};
}

// Every vector word but the negation first lets slower writes to its destination slot land.
void EmitVector(CompilerZLMR& compiler, const VectorUnit& unit, DWORD fd, DWORD fs, DWORD ft, DWORD portD,
                DWORD portS, DWORD portT) {
    // Must come before the word is appended, because the no-ops it may emit have to stand in front
    // of it.
    ResolveWriteHazard(compiler, portD, fd, unit.dwPipe, unit.dwLatency);
    EmitWord(compiler, ve::Vector(unit.op, RegisterOrSlot(fd, portD), RegisterOrSlot(fs, portS),
                                  RegisterOrSlot(ft, portT)));
}

void EmitUntracked(CompilerZLMR& compiler, VeWord word) {
    // For words without a slot to write: each still counts as one word passed for the writes on
    // their way.
    AdvanceWriteHistory(compiler);
    EmitWord(compiler, word);
}

// temp ← fs with lane w taken from f31's zero, by way of high.
void EmitZeroW(CompilerZLMR& compiler, DWORD temp, DWORD high, DWORD fs, DWORD portS) {
    EmitVMov(compiler, temp, fs, 0, portS);
    EmitVGetHi(compiler, high, temp, 0, 0);
    EmitVPutY(compiler, high, ve::kZeros.iNumber, 0, 0);
    EmitVPutHi(compiler, temp, high, 0, 0);
    FreeUsed128BitReg(compiler, high);
}

}  // namespace

void EmitWord(CompilerZLMR& compiler, VeWord word) {
    // The emitters report no error of their own; the caller finds the failure in bFailed once it
    // is done.
    if (!AppendWord(compiler.Code, word)) compiler.bFailed = true;
}

void AdvanceWriteHistory(CompilerZLMR& compiler) {
    WriteHistoryEntry* const pHistory = compiler.aWriteHistory;
    // Runs from the oldest place down, so that each entry moves exactly once; upwards, the newest
    // would be copied over all the others. The oldest drops out, and a count that has reached zero
    // stays there.
    for (ULONG i = kWriteHistory - 1; i > 0; --i) {
        pHistory[i] = pHistory[i - 1];
        if (pHistory[i].dwRemaining) --pHistory[i].dwRemaining;
    }
    pHistory[0] = kUntracked;
}

// Call it once for each word that may write a slot, just before the word. It emits the waiting
// no-ops, then moves the history on by one place and enters the new write as the newest.
void ResolveWriteHazard(CompilerZLMR& compiler, DWORD bWrite, DWORD dwSlot, DWORD dwPipe, DWORD dwLatency) {
    // A write to a register is not tracked; the word only ages the entries.
    if (!bWrite) return AdvanceWriteHistory(compiler);
    dwSlot %= ve::kRegisters;  // as the word's field holds it
    // Each no-op ages the history, so the walk goes on over the entries as they have moved.
    for (ULONG i = 0; i < kWriteHistory; ++i) {
        // A copy, since the no-ops below shift the array while the count taken from this entry is
        // still needed.
        const WriteHistoryEntry entry = compiler.aWriteHistory[i];
        // Equal counts need no wait: the older write was issued at least one word earlier and so
        // lands first. Passing this test also means that the subtraction below cannot wrap.
        if (entry.dwReg != dwSlot || entry.dwPipe == dwPipe || entry.dwRemaining <= dwLatency) continue;
        // Say a Pow has just written the slot, with 7 words left, and a Mov with latency 2
        // follows: five no-ops bring the older write down to 2. The Mov's own step takes it to 1,
        // so the Mov lands last. The walk meets the aged entry again further on, but it no longer
        // exceeds the latency.
        for (DWORD k = entry.dwRemaining - dwLatency; k; --k) EmitNop(compiler);
    }
    AdvanceWriteHistory(compiler);
    // Has to follow the advance, which clears the newest place; the other way round, the new write
    // would already have lost a word.
    compiler.aWriteHistory[0] = {dwSlot, dwLatency, dwPipe};
}

void EmitVAdd(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kAdd, fd, fs, ft, portD, portS, portT);
}

void EmitVSub(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kSub, fd, fs, ft, portD, portS, portT);
}

void EmitVMul(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kMul, fd, fs, ft, portD, portS, portT);
}

void EmitVMax(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kMax, fd, fs, ft, portD, portS, portT);
}

void EmitVMin(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kMin, fd, fs, ft, portD, portS, portT);
}

void EmitVSlt(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kSlt, fd, fs, ft, portD, portS, portT);
}

void EmitVSge(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kSge, fd, fs, ft, portD, portS, portT);
}

void EmitVDp4(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kDp4, fd, fs, ft, portD, portS, portT);
}

void EmitVPow(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS, DWORD portT) {
    EmitVector(compiler, unit::kPow, fd, fs, ft, portD, portS, portT);
}

void EmitVMov(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    // Words with a single source leave the unused operand as register 0 with its port clear; the
    // emitters below do the same.
    EmitVector(compiler, unit::kMov, fd, fs, 0, portD, portS, 0);
}

void EmitVAbs(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kAbs, fd, fs, 0, portD, portS, 0);
}

void EmitVGetHi(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kGetHi, fd, fs, 0, portD, portS, 0);
}

void EmitVPutHi(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kPutHi, fd, fs, 0, portD, portS, 0);
}

void EmitVGetY(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kGetY, fd, fs, 0, portD, portS, 0);
}

void EmitVPutY(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kPutY, fd, fs, 0, portD == 1, portS, 0);
}

void EmitVLog2(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kLog2, fd, fs, 0, portD, portS, 0);
}

void EmitVItoF(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kItoF, fd, fs, 0, portD, portS, 0);
}

void EmitVFtoI(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    EmitVector(compiler, unit::kFtoI, fd, fs, 0, portD, portS, 0);
}

void EmitVNeg(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    // Appended directly: the word neither ages the recorded writes nor enters its own destination.
    EmitWord(compiler, ve::Vector(VectorOp::Neg, RegisterOrSlot(fd, portD), RegisterOrSlot(fs, portS)));
}

void EmitVExp2(CompilerZLMR& compiler, DWORD fd, DWORD source, DWORD portD, DWORD portSource) {
    // The source travels in the third operand, ft, and fs stays register 0. EmitVRcp does the
    // same, unlike the other words with one source.
    EmitVector(compiler, unit::kExp2, fd, 0, source, portD, 0, portSource);
}

void EmitVRcp(CompilerZLMR& compiler, DWORD fd, DWORD source, DWORD portD, DWORD portSource) {
    EmitVector(compiler, unit::kRcp, fd, 0, source, portD, 0, portSource);
}

void EmitVCeq(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT) {
    // A comparison names no destination, so there is no slot to guard and it only ages the
    // history. The three that follow work alike.
    EmitUntracked(compiler, ve::Compare(VectorOp::Ceq, RegisterOrSlot(fs, portS), RegisterOrSlot(ft, portT)));
}

void EmitVClt(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT) {
    EmitUntracked(compiler, ve::Compare(VectorOp::Clt, RegisterOrSlot(fs, portS), RegisterOrSlot(ft, portT)));
}

void EmitVCnge(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT) {
    EmitUntracked(compiler,
                  ve::Compare(VectorOp::Cnge, RegisterOrSlot(fs, portS), RegisterOrSlot(ft, portT)));
}

void EmitVCle(CompilerZLMR& compiler, DWORD fs, DWORD ft, DWORD portS, DWORD portT) {
    EmitUntracked(compiler, ve::Compare(VectorOp::Cle, RegisterOrSlot(fs, portS), RegisterOrSlot(ft, portT)));
}

void EmitLui(CompilerZLMR& compiler, DWORD rt, DWORD imm16) {
    EmitUntracked(compiler, ve::Lui(ve::R(rt), imm16));
}

void EmitAddi(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16) {
    EmitUntracked(compiler, ve::Immediate(ve::Opcode::Addi, ve::R(rt), ve::R(rs), imm16));
}

void EmitAndi(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16) {
    EmitUntracked(compiler, ve::Immediate(ve::Opcode::Andi, ve::R(rt), ve::R(rs), imm16));
}

void EmitOri(CompilerZLMR& compiler, DWORD rt, DWORD rs, DWORD imm16) {
    EmitUntracked(compiler, ve::Immediate(ve::Opcode::Ori, ve::R(rt), ve::R(rs), imm16));
}

void EmitSll(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD sa) {
    EmitUntracked(compiler, ve::Shift(ve::IntOp::Sll, ve::R(rd), ve::R(rt), sa));
}

void EmitSrl(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD sa) {
    EmitUntracked(compiler, ve::Shift(ve::IntOp::Srl, ve::R(rd), ve::R(rt), sa));
}

void EmitAnd(CompilerZLMR& compiler, DWORD rd, DWORD rs, DWORD rt) {
    EmitUntracked(compiler, ve::Integer(ve::IntOp::And, ve::R(rd), ve::R(rs), ve::R(rt)));
}

void EmitOr(CompilerZLMR& compiler, DWORD rd, DWORD rs, DWORD rt) {
    EmitUntracked(compiler, ve::Integer(ve::IntOp::Or, ve::R(rd), ve::R(rs), ve::R(rt)));
}

// Takes rt before rs, the reverse of EmitAnd and EmitOr. The sum is the same either way, but the
// fields of the word are not.
void EmitIAdd(CompilerZLMR& compiler, DWORD rd, DWORD rt, DWORD rs) {
    EmitUntracked(compiler, ve::Integer(ve::IntOp::IAdd, ve::R(rd), ve::R(rs), ve::R(rt)));
}

void EmitJr(CompilerZLMR& compiler, DWORD rs) {
    EmitUntracked(compiler, ve::Jr(ve::R(rs)));
}

// The offset goes into the word as given. Vector emitters may add no-ops in front of their words,
// so a distance worked out from the number of calls can be too short; count the words really
// appended. This holds for the other branches too.
void EmitBgez(CompilerZLMR& compiler, DWORD rs, LONG lOffset) {
    EmitUntracked(compiler, ve::Branch(ve::SignTest::NotNegative, ve::R(rs), lOffset));
}

void EmitBltz(CompilerZLMR& compiler, DWORD rs, LONG lOffset) {
    EmitUntracked(compiler, ve::Branch(ve::SignTest::Negative, ve::R(rs), lOffset));
}

void EmitBc1t(CompilerZLMR& compiler, LONG lOffset) {
    EmitUntracked(compiler, ve::Branch(ve::FlagTest::True, lOffset));
}

void EmitBc1f(CompilerZLMR& compiler, LONG lOffset) {
    EmitUntracked(compiler, ve::Branch(ve::FlagTest::False, lOffset));
}

// The destination is the second argument, fs, whereas most emitters here name it first: the value
// goes from integer register rt into vector register fs.
void EmitMtc1(CompilerZLMR& compiler, DWORD rt, DWORD fs) {
    EmitUntracked(compiler, ve::Mtc1(ve::R(rt), ve::F(fs)));
}

void EmitMfc1(CompilerZLMR& compiler, DWORD rt, DWORD fs) {
    EmitUntracked(compiler, ve::Mfc1(ve::R(rt), ve::F(fs)));
}

void EmitMtc0(CompilerZLMR& compiler, DWORD rt, DWORD rd) {
    EmitUntracked(compiler, ve::Mtc0(ve::R(rt), ve::SetupReg{rd}));
}

void EmitNop(CompilerZLMR& compiler) {
    // Ages the history like any other word, which is what lets ResolveWriteHazard wait by emitting
    // it. It does not call back into that function, so the two cannot recurse.
    EmitUntracked(compiler, ve::kNopWord);
}

// The dot product reads four lanes, so both operands get a zero in w first. Only the first words see the
// history: the product itself is written as it stands.
void EmitDp3Macro(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD ft, DWORD portD, DWORD portS,
                  DWORD portT) {
    DWORD aTemp[4];
    // Two registers hold the cleared copies and two serve as their upper halves. EmitZeroW gives
    // back the latter, so only aTemp[0] and aTemp[1] are left to free at the end.
    for (DWORD& temp : aTemp) temp = GetNext128BitRegAvail(compiler);
    ResolveWriteHazard(compiler, portD, fd, unit::kMacro.dwPipe, unit::kMacro.dwLatency);
    EmitZeroW(compiler, aTemp[0], aTemp[2], fs, portS);
    EmitZeroW(compiler, aTemp[1], aTemp[3], ft, portT);
    EmitWord(compiler,
             ve::Vector(VectorOp::Dp3, RegisterOrSlot(fd, portD), ve::F(aTemp[0]), ve::F(aTemp[1])));
    FreeUsed128BitReg(compiler, aTemp[0]);
    FreeUsed128BitReg(compiler, aTemp[1]);
}

// 2^(-0.5 log2 fs); the no-ops let the logarithm and the product land before their results are read.
void EmitRsqMacro(CompilerZLMR& compiler, DWORD fd, DWORD fs, DWORD portD, DWORD portS) {
    constexpr DWORD kScratch = 14;
    constexpr DWORD kMinusHalfHigh = 0xBF00;
    const DWORD result = GetNext128BitRegAvail(compiler);
    const DWORD logarithm = GetNext128BitRegAvail(compiler);
    const DWORD factor = GetNext128BitRegAvail(compiler);
    // Enters the destination with 5 words left. Seven words follow before the closing move, which
    // brings the entry to zero, so the move does not wait for it.
    ResolveWriteHazard(compiler, portD, fd, unit::kMacro.dwPipe, unit::kMacro.dwLatency);
    EmitVLog2(compiler, logarithm, fs, 0, portS);
    // 0xBF00 in the upper half makes 0xBF000000, the single-precision pattern of -0.5. Its lower
    // half is zero, so one word loads it.
    EmitLui(compiler, kScratch, kMinusHalfHigh);
    EmitMtc1(compiler, kScratch, factor);
    EmitNop(compiler);
    // The product overwrites the logarithm, which is not needed again, and so saves a fourth
    // register.
    EmitVMul(compiler, logarithm, logarithm, factor, 0, 0, 0);
    EmitNop(compiler);
    EmitVExp2(compiler, result, logarithm, 0, 0);
    // Only this move touches fd, and through the port when portD is set; all earlier steps stay in
    // scratch registers.
    EmitVMov(compiler, fd, result, portD, 0);
    FreeUsed128BitReg(compiler, result);
    FreeUsed128BitReg(compiler, logarithm);
    FreeUsed128BitReg(compiler, factor);
}
