// The vertex engine's instruction words as the shader compiler emits them: their literal bits, the no-ops
// that the write history puts in front of a push into an output slot, the two macros, and a full buffer.
#include "vertex_engine/instruction_words.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/support/vertex_rig.h"
#include "tests/vertex_engine/word_rig.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using Emit = std::function<void(CompilerZLMR&)>;

// f30 and f31 are constant registers that the code reads and never hands out: the temporaries the
// macros take run from f7 to f29, and the macro for the product of three reads its zero from f31.
constexpr DWORD kOnes = 30;
constexpr DWORD kZeros = 31;

TEST(InstructionWords, EncodesEachEmitterAsItsLiteralWord) {
    struct Case {
        const char* what;
        Emit emit;
        VeWord word;
    };
    // Arguments run destination, sources, then the port flags in the same order. In vadd the word
    // is 0x46000000 plus the flag of the second source (bit 21), 3 << 16, 8 << 11 and 7 << 6,
    // which gives 0x462341C0. A slot as destination sets bit 23, and a slot as first source sets
    // bit 22. Three groups differ: vexp2 and vrcp carry their only source in the field at bit 16,
    // so its flag is bit 21; compares have no destination, so their first flag is bit 22; integer
    // words take no flags.
    const Case kCases[] = {
        {"vadd f7, f8, slot 3", [](auto& c) { EmitVAdd(c, 7, 8, 3, 0, 0, 1); }, 0x462341C0},
        {"vsub slot 2, f9, f10", [](auto& c) { EmitVSub(c, 2, 9, 10, 1, 0, 0); }, 0x468A4881},
        {"vmul f20, slot 1, slot 2", [](auto& c) { EmitVMul(c, 20, 1, 2, 0, 1, 1); }, 0x46620D02},
        {"vmax", [](auto& c) { EmitVMax(c, 11, 12, 13, 0, 0, 0); }, 0x460D62DA},
        {"vmin", [](auto& c) { EmitVMin(c, 11, 12, 13, 0, 0, 0); }, 0x460D62DB},
        {"vslt", [](auto& c) { EmitVSlt(c, 11, 12, 13, 0, 0, 0); }, 0x460D62DF},
        {"vsge", [](auto& c) { EmitVSge(c, 11, 12, 13, 0, 0, 0); }, 0x460D62DE},
        {"vdp4 f12, f25, slot 15", [](auto& c) { EmitVDp4(c, 12, 25, 15, 0, 0, 1); }, 0x462FCB10},
        {"vpow", [](auto& c) { EmitVPow(c, 7, 8, 9, 0, 0, 0); }, 0x460941D6},
        {"vmov slot 5, f7", [](auto& c) { EmitVMov(c, 5, 7, 1, 0); }, 0x46803946},
        // Numbers keep their low five bits; any nonzero port is set.
        {"vmov f1, f33", [](auto& c) { EmitVMov(c, 33, 33, 0, 0); }, 0x46000846},
        {"vabs f7, slot 4", [](auto& c) { EmitVAbs(c, 7, 4, 0, 7); }, 0x464021C5},
        {"vgethi f7, f20", [](auto& c) { EmitVGetHi(c, 7, 20, 0, 0); }, 0x4600A1CA},
        {"vputhi f20, f7", [](auto& c) { EmitVPutHi(c, 20, 7, 0, 0); }, 0x46003D0B},
        {"vgety f7, f31", [](auto& c) { EmitVGetY(c, 7, kZeros, 0, 0); }, 0x4600F9CC},
        {"vputy f7, f30", [](auto& c) { EmitVPutY(c, 7, kOnes, 0, 0); }, 0x4600F1CD},
        {"vputy slot 5, f7", [](auto& c) { EmitVPutY(c, 5, 7, 1, 0); }, 0x4680394D},
        // The lane word into a slot knows only the flag 1.
        {"vputy f5, f7 with portD 2", [](auto& c) { EmitVPutY(c, 5, 7, 2, 0); }, 0x4600394D},
        {"vlog2 f8, slot 1", [](auto& c) { EmitVLog2(c, 8, 1, 0, 1); }, 0x46400A09},
        {"vitof", [](auto& c) { EmitVItoF(c, 3, 3, 0, 0); }, 0x460018E0},
        {"vftoi", [](auto& c) { EmitVFtoI(c, 3, 4, 0, 0); }, 0x460020E4},
        {"vneg f7, slot 6", [](auto& c) { EmitVNeg(c, 7, 6, 0, 1); }, 0x464031C7},
        {"vexp2 f7, slot 2", [](auto& c) { EmitVExp2(c, 7, 2, 0, 1); }, 0x462201C8},
        {"vrcp slot 3, f9", [](auto& c) { EmitVRcp(c, 3, 9, 1, 0); }, 0x468900D8},
        {"vceq f7, f31", [](auto& c) { EmitVCeq(c, 7, kZeros, 0, 0); }, 0x461F3832},
        {"vclt f7, slot 1", [](auto& c) { EmitVClt(c, 7, 1, 0, 1); }, 0x4621383C},
        {"vcnge slot 2, f8", [](auto& c) { EmitVCnge(c, 2, 8, 1, 0); }, 0x4648103D},
        {"vcle f7, f8", [](auto& c) { EmitVCle(c, 7, 8, 0, 0); }, 0x4608383E},
        {"lui r14, 0xBF00", [](auto& c) { EmitLui(c, 14, 0xBF00); }, 0x3C0EBF00},
        {"lui r12, 0x7FFF", [](auto& c) { EmitLui(c, 12, 0x7FFF); }, 0x3C0C7FFF},
        {"addi r11, r11, -127", [](auto& c) { EmitAddi(c, 11, 11, static_cast<DWORD>(-127)); }, 0x216BFF81},
        {"andi r11, r11, 0xFF", [](auto& c) { EmitAndi(c, 11, 11, 0xFF); }, 0x316B00FF},
        {"ori r12, r12, 0xFFFF", [](auto& c) { EmitOri(c, 12, 12, 0xFFFF); }, 0x358CFFFF},
        {"sll r11, r11, 23", [](auto& c) { EmitSll(c, 11, 11, 23); }, 0x000B5DC0},
        {"srl r11, r11, 23", [](auto& c) { EmitSrl(c, 11, 11, 23); }, 0x000B5DC2},
        {"and r12, r12, r14", [](auto& c) { EmitAnd(c, 12, 12, 14); }, 0x018E6024},
        {"or r12, r12, r13", [](auto& c) { EmitOr(c, 12, 12, 13); }, 0x018D6025},
        // rd, then rt, then rs.
        {"iadd r3 = r5 + r4", [](auto& c) { EmitIAdd(c, 3, 4, 5); }, 0x00A41820},
        {"jr r25", [](auto& c) { EmitJr(c, 25); }, 0x03200008},
        {"bgez r0, +7", [](auto& c) { EmitBgez(c, 0, 7); }, 0x04010007},
        {"bltz r11, +17", [](auto& c) { EmitBltz(c, 11, 17); }, 0x05600011},
        {"bc1t +50", [](auto& c) { EmitBc1t(c, 50); }, 0x45010032},
        {"bc1f -3", [](auto& c) { EmitBc1f(c, -3); }, 0x4500FFFD},
        {"mtc1 r14, f9", [](auto& c) { EmitMtc1(c, 14, 9); }, 0x448E4800},
        {"mfc1 r11, f7", [](auto& c) { EmitMfc1(c, 11, 7); }, 0x440B3800},
        {"mtc0 r2, 30", [](auto& c) { EmitMtc0(c, 2, 30); }, 0x4082F000},
        {"nop", [](auto& c) { EmitNop(c); }, 0x00000020},
    };
    for (const Case& test : kCases) {
        // A new compiler for each case keeps its write history empty. With a shared one, a word
        // that pushes into a slot could get no-ops in front of it, and the match on a single word
        // would fail.
        const WordRig rig;
        test.emit(rig.Zlmr());
        EXPECT_THAT(rig.Words(), ElementsAre(test.word)) << test.what;
        // The compiler's own count has to move along with the words, because the check for a full
        // buffer depends on it.
        EXPECT_EQ(rig.Zlmr().Code.dwWords, 1u) << test.what;
    }
}

// The no-ops in front of each word that is not one, so that what the history inserts shows.
std::vector<int> NopsBefore(const std::vector<VeWord>& words) {
    // The last element is the open count for the word still to come. Pow, no-op, no-op, Mov goes
    // from {0} to {0, 0}, then {0, 2}, then {0, 2, 0}.
    std::vector<int> counts{0};
    for (const VeWord word : words) {
        if (word == ve::kNopWord) {
            // No-ops that a test emits itself are counted together with the inserted ones, so an
            // expected number is the whole distance between two words.
            ++counts.back();
        } else {
            counts.push_back(0);
        }
    }
    // Drops the count that no word has closed, and with it any no-ops at the end. An empty list of
    // words gives an empty result.
    counts.pop_back();
    return counts;
}

// The helpers from here to FtoI push into the given output slot, with the destination flag set to
// 1 and sources in registers. The slot is captured by value because the returned function outlives
// the call.
Emit Pow(DWORD slot) {
    return [=](CompilerZLMR& c) { EmitVPow(c, slot, 7, 8, 1, 0, 0); };
}
Emit Exp2(DWORD slot) {
    return [=](CompilerZLMR& c) { EmitVExp2(c, slot, 7, 1, 0); };
}
Emit Mul(DWORD slot) {
    return [=](CompilerZLMR& c) { EmitVMul(c, slot, 7, 8, 1, 0, 0); };
}
Emit Mov(DWORD slot) {
    return [=](CompilerZLMR& c) { EmitVMov(c, slot, 7, 1, 0); };
}
Emit FtoI(DWORD slot) {
    return [=](CompilerZLMR& c) { EmitVFtoI(c, slot, 7, 1, 0); };
}
// The steps from here on push into no slot. They serve to age the history, or to show that a word
// leaves it alone.
const Emit kNop = [](CompilerZLMR& c) { EmitNop(c); };
const Emit kNeg = [](CompilerZLMR& c) { EmitVNeg(c, 9, 7, 0, 0); };
const Emit kLui = [](CompilerZLMR& c) { EmitLui(c, 11, 1); };
const Emit kMovToRegister5 = [](CompilerZLMR& c) { EmitVMov(c, 5, 7, 0, 0); };

// A push into a slot waits until its own delay is no shorter than what remains of an earlier push
// into the same slot from another pipe. The delays that show here are 7 for pow, 5 for exp2, 3 for
// mul and ftoi, and 2 for mov and the lane word.
TEST(InstructionWords, LetsASlowerWriteOfAnotherPipeLandFirst) {
    struct Case {
        const char* what;
        std::vector<Emit> steps;
        std::vector<int> nopsBefore;  // each word that is not a no-op
    };
    // Words that age the history, no-ops among them, take one off what remains. After pow and two
    // no-ops 5 remain, so mov adds 5 - 2 = 3, and the count of 5 includes the two already there.
    // After pow and four luis 7 - 4 = 3 remain, so mov waits 1; after five luis 2 remain, which is
    // no more than mov's own delay. In exp2, mul, mov, the two no-ops and mul bring exp2 down to
    // 2, so mov waits only for mul. Slot 37 is slot 5, since 37 - 32 = 5.
    const Case kCases[] = {
        {"pow, then mov: 7 - 2", {Pow(5), Mov(5)}, {0, 5}},
        {"two no-ops already between", {Pow(5), kNop, kNop, Mov(5)}, {0, 5}},
        {"negations do not age the history", {Pow(5), kNeg, kNeg, Mov(5)}, {0, 0, 0, 5}},
        {"exp2, mul, mov: 5 - 3, then 3 - 2", {Exp2(5), Mul(5), Mov(5)}, {0, 2, 1}},
        {"the same pipe never waits", {Pow(5), Pow(5), Mov(5)}, {0, 0, 5}},
        {"ftoi, then mov: 3 - 2", {FtoI(5), Mov(5)}, {0, 1}},
        {"another slot", {Pow(5), Mov(6)}, {0, 0}},
        {"slot numbers keep five bits", {Pow(37), Mov(5)}, {0, 5}},
        {"a register of the same number", {Pow(5), kMovToRegister5}, {0, 0}},
        {"a register write still ages the history", {Pow(5), kMovToRegister5, Mov(5)}, {0, 0, 4}},
        {"the fifth entry is still seen", {Pow(5), kLui, kLui, kLui, kLui, Mov(5)}, {0, 0, 0, 0, 0, 1}},
        {"a sixth word forgets it", {Pow(5), kLui, kLui, kLui, kLui, kLui, Mov(5)}, {0, 0, 0, 0, 0, 0, 0}},
        {"the history starts empty, slot 0 too", {Mov(0)}, {0}},
        {"a lane word into a slot waits too", {Pow(5), [](auto& c) { EmitVPutY(c, 5, 7, 1, 0); }}, {0, 5}},
        {"but not with a port flag other than 1",
         {Pow(5), [](auto& c) { EmitVPutY(c, 5, 7, 2, 0); }},
         {0, 0}},
        {"compares age the history", {Pow(5), [](auto& c) { EmitVCle(c, 5, 7, 1, 0); }, Mov(5)}, {0, 0, 4}},
    };
    for (const Case& test : kCases) {
        const WordRig rig;
        // All steps of a case go through one compiler, since the history that decides the waits is
        // kept there.
        for (const Emit& step : test.steps) step(rig.Zlmr());
        EXPECT_THAT(NopsBefore(rig.Words()), ElementsAreArray(test.nopsBefore)) << test.what;
    }
}

TEST(InstructionWords, KeepsTheHistoryAcrossCodeBuffers) {
    const WordRig rig;
    Pow(5)(rig.Zlmr());
    // Only the emitted words are emptied. The history stays in the compiler, so the five no-ops
    // that pow calls for appear at the start of the next buffer.
    rig.ClearWords();
    Mov(5)(rig.Zlmr());
    EXPECT_THAT(NopsBefore(rig.Words()), ElementsAre(5));
    // Index 0 holds the latest word. Mov has put its own delay of 2 there and no longer shows what
    // was left of pow.
    const WriteHistoryEntry& newest = rig.Zlmr().aWriteHistory[0];
    EXPECT_EQ(newest.dwReg, 5u);
    EXPECT_EQ(newest.dwRemaining, 2u);
    EXPECT_EQ(newest.dwPipe, 6u);
}

// Shortens the expected words below. Words with one source leave ft empty, except those that read
// it from ft, such as Exp2, where the caller passes {} for fs.
VeWord Vec(ve::VectorOp op, ve::Operand fd, ve::Operand fs, ve::Operand ft = {}) {
    return ve::Vector(op, fd, fs, ft);
}

TEST(InstructionWords, BuildsTheDotProductOfThreeFromFourTemporaries) {
    using enum ve::VectorOp;
    using ve::F;
    using ve::Slot;
    const WordRig rig;
    // The destination is slot 5, the first source slot 1 and the second f20. Each source is copied
    // to a temporary, its upper pair is moved to another one, the second lane of that pair is
    // replaced from f31, and the pair is put back. This clears the fourth lane, so it adds nothing
    // to the product. The slot is read by one word only, and f20 itself is not changed.
    EmitDp3Macro(rig.Zlmr(), 5, 1, 20, 1, 1, 0);
    EXPECT_THAT(rig.Words(),
                ElementsAre(Vec(Mov, F(7), Slot(1)), Vec(GetHi, F(9), F(7)), Vec(PutY, F(9), F(31)),
                            Vec(PutHi, F(7), F(9)), Vec(Mov, F(8), F(20)), Vec(GetHi, F(10), F(8)),
                            Vec(PutY, F(10), F(31)), Vec(PutHi, F(8), F(10)), Vec(Dp3, Slot(5), F(7), F(8))));
    // T3 goes back first, then T4, then T1 and T2.
    std::vector<DWORD> free;
    // Temporaries are taken from the front of the free list, here f7 to f10, and returned at its
    // end, so f11 is the next to be handed out. The order matters because it decides the register
    // numbers in all later words.
    for (DWORD i = 11; i <= 29; ++i) free.push_back(i);
    free.insert(free.end(), {9, 10, 7, 8});
    EXPECT_THAT(rig.Free128(), ElementsAreArray(free));
    // A temporary left here would be lost to the rest of the shader.
    EXPECT_TRUE(rig.Busy128().empty());
}

TEST(InstructionWords, BuildsTheReciprocalSquareRootFromLogAndExp) {
    using enum ve::VectorOp;
    using ve::F;
    using ve::Slot;
    const WordRig rig;
    EmitRsqMacro(rig.Zlmr(), 5, 2, 1, 1);
    // The result is 2 to the power of -0.5 * log2(x). The lui puts 0xBF00 in the upper half of
    // r14, which makes the float -0.5, and mtc1 moves it to f9. The two no-ops belong to the macro
    // itself: they follow writes to registers, and the history waits only for slots.
    EXPECT_THAT(rig.Words(), ElementsAre(Vec(Log2, F(8), Slot(2)), 0x3C0EBF00, ve::Mtc1(ve::R(14), F(9)),
                                         ve::kNopWord, Vec(Mul, F(8), F(8), F(9)), ve::kNopWord,
                                         Vec(Exp2, F(7), {}, F(8)), Vec(Mov, Slot(5), F(7))));
    // T1, T2 and T3 go back in that order.
    std::vector<DWORD> free;
    // This macro takes three temporaries, f7 to f9, so the untouched part of the list starts at
    // f10.
    for (DWORD i = 10; i <= 29; ++i) free.push_back(i);
    free.insert(free.end(), {7, 8, 9});
    EXPECT_THAT(rig.Free128(), ElementsAreArray(free));
    EXPECT_TRUE(rig.Busy128().empty());
}

TEST(InstructionWords, WaitsOnceAtTheStartOfEachMacro) {
    struct Case {
        const char* what;
        Emit macro;
        std::vector<int> nopsBefore;
    };
    // The first count in each row belongs to the pow emitted before the macro. Only the last word
    // of a macro pushes into slot 5, yet the wait comes before its first word. The later ones in
    // rsq are its two fixed no-ops. With a register as destination there is no push and so no
    // wait, even though the number is the same.
    const Case kCases[] = {
        // 7 - 5 before the first word; the product itself is written as it stands.
        {"dp3", [](auto& c) { EmitDp3Macro(c, 5, 1, 2, 1, 0, 0); }, {0, 2, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rsq", [](auto& c) { EmitRsqMacro(c, 5, 1, 1, 0); }, {0, 2, 0, 0, 1, 1, 0}},
        {"dp3 into a register",
         [](auto& c) { EmitDp3Macro(c, 5, 1, 2, 0, 0, 0); },
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& test : kCases) {
        const WordRig rig;
        Pow(5)(rig.Zlmr());
        test.macro(rig.Zlmr());
        EXPECT_THAT(NopsBefore(rig.Words()), ElementsAreArray(test.nopsBefore)) << test.what;
    }
}

// Maps an engine slot to one location of the input or output file. Without this a word that reads
// or pushes through the slot has no defined place to go. Word A carries the address in both of its
// address fields, and word B is cleared.
void LoadSlot(VertexRig& engine, ULONG iSlot, ve::File file, ULONG ulLocation) {
    const ULONG ulAddress = ve::Address(ulLocation);
    engine.processor.LoadSetupRegister(static_cast<ULONG>(ve::WordAOf(iSlot)),
                                       ve::SlotWordA(file, ve::Family::Permute, ulAddress, ulAddress));
    engine.processor.LoadSetupRegister(static_cast<ULONG>(ve::WordBOf(iSlot)), 0);
}

// Each macro reads its sources through registers or slots, and writes a register or pushes into a slot.
TEST(InstructionWords, ComputeTheMacrosOnTheEngine) {
    // The product is 1*5 + 2*6 + 3*7 = 38. The fourth lanes hold 100 and 1000, so a product that
    // took them in would be off by 100000. For rsq, log2(16) = 4, 4 * -0.5 = -2, and 2 to the
    // power of -2 is 0.25. Both results fill all four lanes.
    constexpr sim::Vector4 kDotProduct = {38, 38, 38, 38}, kRsq = {0.25f, 0.25f, 0.25f, 0.25f};
    constexpr ULONG kFirstSlot = 1, kOutputSlot = 2, kSecondSlot = 3, kLocation = 4;
    struct Ports {
        DWORD portD, portS, portT;
    };
    // The rounds are: registers throughout, then slots for destination and first source, then a
    // slot for the second source alone.
    for (const Ports ports : {Ports{0, 0, 0}, Ports{1, 1, 0}, Ports{0, 0, 1}}) {
        const WordRig rig;
        // f20 to f22 are clear of the temporaries from f7 to f10 that the macros take on a new
        // compiler, so a macro can't overwrite its own sources.
        const DWORD fd = ports.portD ? kOutputSlot : 20, fs = ports.portS ? kFirstSlot : 21,
                    ft = ports.portT ? kSecondSlot : 22;
        const auto what = testing::PrintToString(std::vector{ports.portD, ports.portS, ports.portT});
        EmitDp3Macro(rig.Zlmr(), fd, fs, ft, ports.portD, ports.portS, ports.portT);
        VertexRig engine;
        // A lane that the macro fails to write shows up as -99. The loop stops before f30 and f31,
        // because the macro needs the constant in f31.
        for (ULONG i = 0; i < 30; ++i) engine.processor.VectorRegister(i) = {-99, -99, -99, -99};
        LoadSlot(engine, kFirstSlot, ve::File::Input, kLocation);
        LoadSlot(engine, kSecondSlot, ve::File::Input, kLocation + 1);
        LoadSlot(engine, kOutputSlot, ve::File::Output, kLocation);
        // The same vector goes into the register and the input location, so one expected value
        // serves whichever of the two the ports select.
        engine.processor.VectorRegister(21) = engine.processor.Input(0, kLocation) = {1, 2, 3, 100};
        engine.processor.VectorRegister(22) = engine.processor.Input(0, kLocation + 1) = {5, 6, 7, 1000};
        engine.Run(rig.Words());
        EXPECT_EQ(ports.portD ? engine.processor.Output(0, kLocation) : engine.processor.VectorRegister(20),
                  kDotProduct)
            << "dp3 with ports " << what;
        // rsq has no second source, so this round would only repeat the first one.
        if (ports.portT) continue;

        // Otherwise the second run would execute the product again in front of rsq.
        rig.ClearWords();
        EmitRsqMacro(rig.Zlmr(), fd, fs, ports.portD, ports.portS);
        LoadSlot(engine, kFirstSlot, ve::File::Input, kLocation);
        LoadSlot(engine, kOutputSlot, ve::File::Output, kLocation);
        // Only the first lane counts for rsq; the 7s would show if another one were used.
        engine.processor.VectorRegister(21) = engine.processor.Input(0, kLocation) = {16, 7, 7, 7};
        engine.Run(rig.Words());
        EXPECT_EQ(ports.portD ? engine.processor.Output(0, kLocation) : engine.processor.VectorRegister(20),
                  kRsq)
            << "rsq with ports " << what;
    }
}

TEST(InstructionWords, DropsWordsBeyondTheBufferAndFailsTheCompile) {
    const WordRig rig;
    CompilerZLMR& compiler = rig.Zlmr();
    // Filling the buffer to its last word is still a success. Only a word that finds no room marks
    // the compile as failed.
    for (DWORD i = 0; i < kCodeBufferWords; ++i) EmitNop(compiler);
    EXPECT_FALSE(compiler.bFailed);
    // One word that pushes into a slot and one that writes a register, so both kinds are tried on
    // the full buffer.
    EmitVMov(compiler, 5, 7, 1, 0);
    EmitVNeg(compiler, 7, 7, 0, 0);
    EXPECT_TRUE(compiler.bFailed);
    // Dropped words move neither the count nor the write pointer, so nothing is stored past the
    // end.
    EXPECT_EQ(compiler.Code.dwWords, kCodeBufferWords);
    EXPECT_EQ(compiler.Code.pWrite, compiler.Code.pBase + kCodeBufferWords);
}

}  // namespace
