/*
 * Runs short programs of instruction words on a simulated vertex processor and compares registers,
 * outputs and failure messages with expected values. A test loads registers through a VertexRig,
 * passes the words to Run and reads the registers back. Registers, constants and slot positions
 * last from one Run to the next on the same rig, and several tests depend on that, so the order of
 * runs and of table rows matters. The encoding test pins the builders to literal words, and the
 * other tests compose their programs from such builders.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "chip/vertex_isa.h"
#include "tests/support/vertex_rig.h"

namespace {

using namespace ve;
using sim::Vector4;
using Op = VectorOp;

// A slot takes two consecutive setup registers, word A at the even number and word B at the odd
// one, so slot 4 is loaded through registers 8 and 9. Word A carries the start address, word B the
// two steps with their periods.
void SetUpSlot(VertexRig& rig, ULONG slot, std::uint32_t wordA, std::uint32_t wordB) {
    rig.processor.LoadSetupRegister(2 * slot, wordA);
    rig.processor.LoadSetupRegister(2 * slot + 1, wordB);
}

TEST(VertexIsa, EncodesTheWordsThatTheChipKnows) {
    // In the last row each half of word B holds a period above an 11-bit step counted in
    // components: Address(-5) is -20, or 0x7EC, and the period 6 adds 0x3000, which gives 0x37EC.
    // SetHigh takes the upper half of its value, 0x1234 of 0x12345678.
    const std::pair<VeWord, VeWord> cases[] = {
        {Lui(R(14), 0xBF00), 0x3C0EBF00},
        {Mtc1(R(14), F(9)), 0x448E4800},
        {Vector(Op::Mov, Slot(5), F(7)), 0x46803946},
        {Vector(Op::Dp4, F(12), F(25), Slot(15)), 0x462FCB10},
        {Vector(Op::GetHi, F(7), F(20)), 0x4600A1CA},
        {Integer(IntOp::IAdd, R(25), R(31), R(0)), 0x03E0C820},
        {Immediate(Opcode::Addi, R(16), R(7), 0), 0x20F00000},
        {Jr(R(25)), 0x03200008},
        {Call(0), 0x04110000},
        {Branch(FlagTest::True, 6), 0x45010006},
        {Mtc0(R(2), WordAOf(15)), 0x4082F000},
        {SetHigh(WordBOf(1), 0x12345678), 0xDC031234},
        {SlotWordB({Address(1), 1}, {Address(-5), 6}), 0x080437EC},
    };
    for (const auto& [encoded, literal] : cases) EXPECT_EQ(encoded, literal);
}

TEST(VertexProcessor, ComputesEachFunction) {
    const Vector4 s{4, -2, 0.5f, 3}, t{-1, -2, 8, 2}, old{10, 20, 30, 40};
    const auto all = [](float value) { return Vector4{value, value, value, value}; };
    // Pow and Log2 read s.x, Exp2 and Rcp read t.x, and Pow takes t.x as its exponent: 4 to the
    // power -1 is 0.25. Dp4 sums -4 + 4 + 4 + 6 = 10, and Dp3 stops at 4. The Get and Put
    // functions replace some lanes, and the others must keep what old holds.
    const std::pair<Op, Vector4> cases[] = {
        {Op::Add, {3, -4, 8.5f, 5}},
        {Op::Sub, {5, 0, -7.5f, 1}},
        {Op::Mul, {-4, 4, 4, 6}},
        {Op::Abs, {4, 2, 0.5f, 3}},
        {Op::Neg, {-4, 2, -0.5f, -3}},
        {Op::Mov, s},
        {Op::Max, {4, -2, 8, 3}},
        {Op::Min, {-1, -2, 0.5f, 2}},
        {Op::Sge, {1, 1, 0, 1}},
        {Op::Slt, {0, 0, 1, 0}},
        {Op::Dp3, all(4)},
        {Op::Dp4, all(10)},
        {Op::Pow, all(0.25f)},
        {Op::Rcp, all(-1)},
        {Op::Exp2, all(0.5f)},
        {Op::Log2, all(2)},
        {Op::GetHi, {0.5f, 3, 30, 40}},
        {Op::PutHi, {10, 20, 4, -2}},
        {Op::GetY, {-2, 20, 30, 40}},
        {Op::PutY, {10, 4, 30, 40}},
    };
    VertexRig rig;
    rig.processor.VectorRegister(8) = s;
    rig.processor.VectorRegister(9) = t;
    for (const auto& [op, expected] : cases) {
        rig.processor.VectorRegister(0) = old;
        // Register 3 must end with the x result in all four lanes. It starts from old.x because
        // PutHi and PutY leave x alone, and then 10 is expected there.
        rig.processor.VectorRegister(3) = all(old[0]);
        rig.Run({Vector(op, F(0), F(8), F(9)), Vector(op, F(3), F(8), F(9))});
        EXPECT_EQ(rig.processor.VectorRegister(0), expected) << static_cast<int>(op);
        EXPECT_EQ(rig.processor.VectorRegister(3), all(expected[0])) << static_cast<int>(op);
    }
}

// Each result is the single-precision number nearest to the exact one.
TEST(VertexProcessor, RoundsTheScalarFunctionsCorrectly) {
    using Exact = long double (*)(long double s, long double t);
    const struct {
        Op op;
        Exact exact;
    } functions[] = {
        {Op::Pow, [](long double s, long double t) { return std::pow(s, t); }},
        {Op::Exp2, [](long double, long double t) { return std::exp2(t); }},
        {Op::Log2, [](long double s, long double) { return std::log2(s); }},
        {Op::Rcp, [](long double, long double t) { return 1 / t; }},
    };
    // Positive sources keep the logarithm and the fractional powers defined.
    const float sources[] = {7e-20f, 0.001f, 0.3f, 0.5f, 0.999f, 1.7f, 2, 3.3f, 10, 123.456f, 1e6f, 3e30f};
    const float seconds[] = {-13.1f, -2.5f, -0.5f, 1e-3f, 0.1f, 0.37f, 0.5f, 1, 3, 7.3f, 12.9f, 31.7f};
    VertexRig rig;
    for (const auto& [op, exact] : functions) {
        for (const float s : sources) {
            for (const float t : seconds) {
                const long double expected = exact(s, t);
                // A result beyond the float range, such as 3e30 cubed, is not compared. One that
                // is too small, such as 7e-20 cubed, becomes zero and is still checked.
                if (!std::isfinite(static_cast<float>(expected))) continue;
                rig.processor.VectorRegister(8) = {s, 0, 0, 0};
                rig.processor.VectorRegister(9) = {t, 0, 0, 0};
                rig.Run({Vector(op, F(7), F(8), F(9))});
                EXPECT_EQ(rig.processor.VectorRegister(7)[0], static_cast<float>(expected))
                    << static_cast<int>(op) << " of " << s << ", " << t;
            }
        }
    }
}

TEST(VertexProcessor, HoldsOneAndZeroInTheLastRegisters) {
    VertexRig rig;
    rig.Run({Vector(Op::Add, F(7), kOnes, kZeros), Vector(Op::Mov, F(8), kZeros)});
    EXPECT_EQ(rig.processor.VectorRegister(7), (Vector4{1, 1, 1, 1}));
    EXPECT_EQ(rig.processor.VectorRegister(8), Vector4{});
}

TEST(VertexProcessor, ConvertsTowardsZeroAndMovesBitsUnchanged) {
    // The quiet bit of this NaN is clear. Floating-point arithmetic on the way could set it, so
    // finding the same bits at the end shows that the moves copy them.
    constexpr std::uint32_t kSignallingNan = 0xFF800001;
    VertexRig rig;
    rig.processor.VectorRegister(8) = {-2.75f, 1, 1, 1};
    rig.processor.IntegerRegister(3) = kSignallingNan;
    // -2.75 becomes the integer -2, is read into R(1), and is converted back to -2.0. The NaN then
    // goes from R(3) to x of F(8), through y of F(10) and x of F(1), into R(4). Mtc1 must replace
    // x alone, so y of F(8) is still 1.
    rig.Run({Vector(Op::FtoI, F(9), F(8)), Mfc1(R(1), F(9)), Vector(Op::ItoF, F(9), F(9)), Mtc1(R(3), F(8)),
             Vector(Op::PutY, F(10), F(8)), Vector(Op::GetY, F(1), F(10)), Mfc1(R(4), F(1))});
    EXPECT_EQ(rig.processor.IntegerRegister(1), -2u);
    EXPECT_EQ(rig.processor.VectorRegister(9)[0], -2);
    EXPECT_EQ(rig.processor.VectorRegister(8)[1], 1);
    EXPECT_EQ(rig.processor.IntegerRegister(4), kSignallingNan);
}

TEST(VertexProcessor, BranchesAfterTheDelaySlot) {
    // The delay slot adds 1 whether or not the branch is taken, and the word after it adds 2 if
    // reached: 1 means taken, 3 not taken. The offset counts from the delay slot, so 2 lands just
    // past countSkipped.
    const VeWord countDelay = Immediate(Opcode::Addi, R(1), R(1), 1);
    const VeWord countSkipped = Immediate(Opcode::Addi, R(1), R(1), 2);
    const VeWord minusOne = Immediate(Opcode::Addi, R(2), kZero, -1);
    // The Srl row needs the -1 that the row before it leaves in R(2): shifted right without sign
    // it becomes 0x7FFFFFFF, which is positive, so Bgtz is taken. Keep it behind a row that
    // prepares minusOne.
    const struct {
        VeWord prepare, branch;
        bool taken;
    } cases[] = {
        {minusOne, Branch(SignTest::Negative, R(2), 2), true},
        {minusOne, Branch(SignTest::NotNegative, R(2), 2), false},
        {minusOne, Bgtz(R(2), 2), false},
        {minusOne, Bgtz(kZero, 2), false},
        {Shift(IntOp::Srl, R(2), R(2), 1), Bgtz(R(2), 2), true},
        {Compare(Op::Ceq, kOnes, kOnes), Branch(FlagTest::True, 2), true},
        {Compare(Op::Clt, kOnes, kOnes), Branch(FlagTest::True, 2), false},
        {Compare(Op::Cle, kOnes, kZeros), Branch(FlagTest::False, 2), true},
        {Compare(Op::Cnge, F(8), kZeros), Branch(FlagTest::True, 2), true},
    };
    VertexRig rig;
    // The Cnge row compares this NaN with zero. NaN is not greater than or equal to zero, so the
    // flag is set and the branch taken.
    rig.processor.VectorRegister(8)[0] = NAN;
    for (const auto& [prepare, branch, taken] : cases) {
        rig.processor.IntegerRegister(1) = 0;
        rig.Run({prepare, branch, countDelay, countSkipped});
        EXPECT_EQ(rig.processor.IntegerRegister(1), taken ? 1u : 3u) << std::hex << branch;
    }

    rig.processor.IntegerRegister(1) = 0;
    // Call(3) counts from its delay slot and reaches Jr at index 4. The delay slot of Jr adds 1,
    // the return to index 2 adds 2, and kStopWord keeps the program from running into Jr again.
    rig.Run({Call(3), kNopWord, countSkipped, kStopWord, Jr(kLink), countDelay});
    EXPECT_EQ(rig.processor.IntegerRegister(1), 3u);
}

TEST(VertexProcessor, SlotsStepAndWrap) {
    // The step of A follows each access, except that the step of B replaces it when the count
    // reaches a multiple of B's period. In the first row locations go 405, 406, 407 and then, on
    // B's period of 3, back by two. In the last row the step is 127 locations, which within a bank
    // of 128 equals one down.
    const struct {
        std::uint32_t wordA, wordB;
        std::vector<float> read;  // location * 10 + component
    } cases[] = {
        {0xB6570657, 0x08041FF8, {4053, 4063, 4073, 4053, 4063}},  // three user planes
        {0x900001FC, 0x08040000, {1270, 0, 10}},                   // a bank of 128
        {0x900005FC, 0x08040000, {3830, 3840}},                    // the lights
        {0x80000012, 0x0801F804, {42, 43, 40}},                    // no carry
        {0x90000014, 0x09FCF804, {50, 40, 30}},                    // downwards
    };
    VertexRig rig;
    for (ULONG at = 0; at < kLocations; ++at) {
        rig.processor.Constant(at) = {at * 10.f, at * 10.f + 1, at * 10.f + 2, at * 10.f + 3};
    }
    for (const auto& [wordA, wordB, expected] : cases) {
        SetUpSlot(rig, 4, wordA, wordB);
        for (const float value : expected) {
            rig.Run({Vector(Op::Mov, F(8), Slot(4))});
            EXPECT_EQ(rig.processor.VectorRegister(8)[0], value) << std::hex << wordA;
        }
    }

    // The two sources of one instruction are separate accesses: the first reads location 1 and the
    // second location 2, hence 10 - 20 in each lane. SetLow then moves the start to component 2 of
    // location 2, and the lanes are read from there, wrapping round to x and y.
    SetUpSlot(rig, 4, 0x90000005, 0x08040000);
    rig.Run({Vector(Op::Sub, F(9), Slot(4), Slot(4)), SetLow(WordAOf(4), Address(2, 2)),
             Vector(Op::Mov, F(8), Slot(4))});
    EXPECT_EQ(rig.processor.VectorRegister(9), (Vector4{-10, -10, -10, -10}));
    EXPECT_EQ(rig.processor.VectorRegister(8), (Vector4{22, 23, 20, 21}));

    // A period of 31 for B never comes.
    SetUpSlot(rig, 4, 0x80000028, SlotWordB({Address(1), 1}, {Address(50), 31}));
    // Forty accesses go well past the 31st, where the step of 50 locations would show.
    for (int access = 0; access < 40; ++access) {
        rig.Run({Vector(Op::Mov, F(8), Slot(4))});
        ASSERT_EQ(rig.processor.VectorRegister(8)[0], (10 + access) * 10.f) << access;
    }

    // Loading either half of a word starts the count of accesses again.
    const std::uint32_t everySecond = SlotWordB({Address(1), 2}, {0, 0});
    SetUpSlot(rig, 4, 0x80000028, everySecond);
    const VeWord read = Vector(Op::Mov, F(8), Slot(4)), add = Vector(Op::Add, F(9), F(9), Slot(4));
    rig.processor.VectorRegister(9) = {};
    // With a period of 2 the slot moves after every second access. The restart makes the first add
    // access number one again, so the adds read 100, 100 and 110; without it they would read 100,
    // 110 and 110.
    rig.Run({read, SetHigh(WordBOf(4), everySecond), add, add, add});
    EXPECT_EQ(rig.processor.VectorRegister(9)[0], 100 + 100 + 110);
}

// Each write mask of a shader's destination, and the second uses that share one slot between two
// outputs, as the compiler sets their slots up. Bits 0-3 are the lanes of location 7, bits 4-7 of 8.
TEST(VertexProcessor, WritesTheLanesOfEveryMask) {
    // A Replicate write fills one lane, a Permute write four. For mask 0xB the writes go to x,
    // then by A's step of 1 to y, then by B's step of 2 to w. In the last row a step of 7 from .y
    // is one location and three components; the component wraps to .x without a carry.
    const struct {
        std::uint32_t writes, component;
        Family family;
        SlotStep a, b;
        std::uint32_t lanes;
    } cases[] = {
        {1, 0, Family::Replicate, {0, 0}, {0, 1}, 0x1},
        {1, 1, Family::Replicate, {4, 0}, {0, 1}, 0x2},
        {2, 0, Family::Replicate, {1, 1}, {3, 2}, 0x3},
        {1, 2, Family::Replicate, {0, 0}, {0, 1}, 0x4},
        {2, 0, Family::Replicate, {2, 1}, {2, 2}, 0x5},
        {2, 1, Family::Replicate, {1, 1}, {2, 2}, 0x6},
        {3, 0, Family::Replicate, {1, 1}, {2, 3}, 0x7},
        {1, 3, Family::Replicate, {0, 0}, {0, 1}, 0x8},
        {2, 0, Family::Replicate, {3, 1}, {1, 2}, 0x9},
        {2, 1, Family::Replicate, {2, 1}, {1, 2}, 0xA},
        {3, 0, Family::Replicate, {1, 1}, {2, 2}, 0xB},
        {2, 2, Family::Replicate, {1, 1}, {1, 2}, 0xC},
        {3, 0, Family::Replicate, {2, 1}, {1, 2}, 0xD},
        {3, 1, Family::Replicate, {1, 1}, {2, 3}, 0xE},
        {1, 0, Family::Permute, {4, 1}, {4, 0}, 0xF},
        {2, 0, Family::Replicate, {0, 0}, {4, 1}, 0x11},   // .x of two outputs
        {2, 0, Family::Replicate, {5, 1}, {4, 31}, 0x21},  // .x of one, .y of the next
        {2, 0, Family::Permute, {4, 1}, {4, 0}, 0xFF},     // two whole outputs
        {2, 1, Family::Replicate, {7, 1}, {0, 0}, 0x12},   // .y, then .x of the next
    };
    const Vector4 untouched{-1, -1, -1, -1};
    VertexRig rig;
    rig.processor.VectorRegister(8) = {1, 2, 3, 4};
    for (const auto& [writes, component, family, a, b, lanes] : cases) {
        for (const ULONG location : {7, 8, 9}) rig.processor.Output(1, location) = untouched;
        // Address 128 + 7 is location 7 of bank 1, the one that Output(1, 7) reads.
        SetUpSlot(rig, 0, SlotWordA(File::Output, family, Address(128 + 7, component), 0), SlotWordB(a, b));
        rig.Run(std::vector(writes, Vector(Op::Mov, Slot(0), F(8))));
        for (const ULONG location : {7, 8}) {
            Vector4 expected = untouched;
            for (int lane = 0; lane < 4; ++lane) {
                // The source holds 1, 2, 3, 4, so a written lane must receive the source's own
                // lane and not always x.
                if (lanes >> (4 * (location - 7) + lane) & 1) expected[lane] = lane + 1.f;
            }
            EXPECT_EQ(rig.processor.Output(1, location), expected) << std::hex << lanes;
        }
        EXPECT_EQ(rig.processor.Output(1, 9), untouched) << std::hex << lanes;
        // The input at the same bank and location must stay zero, since outputs are a file of
        // their own.
        EXPECT_EQ(rig.processor.Input(1, 7), Vector4{}) << std::hex << lanes;
    }
}

TEST(VertexProcessorDeathTest, RefusesWhatItDoesNotKnow) {
    VertexRig rig;
    EXPECT_DEATH(rig.Run({kBlockEnd}), "unknown word");
    EXPECT_DEATH(rig.Run({Trap(925)}), "trap of piece 925");
    EXPECT_DEATH(rig.Run({Vector(Op::Mov, F(8), Slot(9))}), "not set up");
    // An offset of -1 from the delay slot leads back to the branch itself, and zero is never
    // negative, so this loops until the processor gives up.
    EXPECT_DEATH(rig.Run({Branch(SignTest::NotNegative, kZero, -1), kNopWord}), "does not end");
    EXPECT_DEATH(rig.processor.Run(0), "address 0");
    EXPECT_DEATH(rig.Run({Vector(Op::Mov, kOnes, F(8))}), "constant register");
    EXPECT_DEATH(rig.Run({Vector(Op::Mov, kZeros, kOnes)}), "constant register");
}

}  // namespace
