/*
 * Runs short vertex shaders on the reference interpreter and compares the registers they leave
 * with fixed expected values. In most tests RunText assembles the text, loads its def constants
 * into a VsMachine, runs the tokens and returns the changed machine by value, so no test shares
 * state with another. SameVector then compares registers bit for bit. Registers that must stay
 * untouched are filled with kOld first, so that a stray write shows. The last two tests go around
 * RunText: one feeds packed vertex bytes through a declaration, the other hands raw token lists to
 * the interpreter and expects its exact error text.
 */
#include "tests/support/vs_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/runtime/vs_assembler.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kOld = 77;  // what r0 holds before the shader runs

// Runs the text, whose def lines load the constants, on `machine`.
VsMachine RunText(std::string_view text, VsMachine machine = {}) {
    // Checked with EXPECT because gtest's ASSERT macros return without a value, which a function
    // that returns a VsMachine cannot do.
    const sim::VsAssembly shader = sim::AssembleVertexShader(text);
    EXPECT_TRUE(shader) << shader.error;
    // The def values are kept apart from the tokens, so they have to be in the machine before the
    // run; c0 would otherwise read whatever the passed machine held.
    LoadDeclaredConstants(shader.constants, machine);
    EXPECT_EQ(RunVertexShader(shader.tokens, machine), "") << text;
    return machine;
}

VsMachine WithR0(VsVector value) {
    VsMachine machine;
    machine.r[0] = value;
    return machine;
}

// Bit for bit, so that signed zeros and infinities count; any NaN matches a NaN.
testing::AssertionResult SameVector(const VsVector& actual, const VsVector& expected) {
    for (int i = 0; i < 4; ++i) {
        // A plain == would take 0 for -0 and would never accept an expected NaN, hence the bits
        // for numbers and isnan on both sides for NaN.
        const bool bSame = std::isnan(expected[i])
                               ? std::isnan(actual[i])
                               : std::bit_cast<DWORD>(actual[i]) == std::bit_cast<DWORD>(expected[i]);
        if (!bSame)
            return testing::AssertionFailure()
                   << "component " << i << " is " << actual[i] << ", not " << expected[i];
    }
    return testing::AssertionSuccess();
}

float Cut(float value) {
    // Clears the lowest 8 of the 23 mantissa bits and so keeps 15. The expp and logp rows expect
    // their z component in this shortened form, for example 2^2.75 = 6.72717132 after the cut.
    return std::bit_cast<float>(std::bit_cast<DWORD>(value) & 0xFFFFFF00);
}

// A scalar source without a swizzle is read from w: rcp of (1, 2, 3, 4) gives 0.25, not 1. The rsq
// and log rows take the magnitude, so -16 gives 0.25 and -8 gives 3. A NaN makes both slt and sge
// give 0, so neither can be computed as the opposite of the other. In lit the power is clamped:
// 0.5 to the -200 comes out as 2^127.9961 instead of infinity.
TEST(VsReference, GivesEachInstructionItsDefinedResult) {
    struct Case {
        const char* text;
        VsVector expected;  // r0 afterwards, which held kOld in every component
    };
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    // logp splits the bits of the magnitude: 12 is 1.5 * 2^3, so x is 3 and y is 1.5. A denormal
    // gets no special care: 0x00200000 has exponent field 0 and a quarter of the mantissa range,
    // hence -127 and 1.25. Writing a0.x rounds down, so 2.7 + 1 reads c3 and -0.5 becomes -1, with
    // which c[2 + a0.x] reads c1. An index outside c0 to c95, such as -1 or 95 + 1, reads zeros
    // and is no error.
    const Case kCases[] = {
        {"def c0, 1, 2, 3, 4\n def c1, 10, 20, 30, 40\n add r0, c0, c1.wzyx", {41, 32, 23, 14}},
        {"def c0, 1, 2, 3, 4\n def c1, 10, 20, 30, 40\n add r0.yw, c0.x, -c1.y", {kOld, -19, kOld, -19}},
        {"def c0, 1, 2, 3, 4\n def c1, 10, 20, 30, 40\n sub r0, c0, c1", {-9, -18, -27, -36}},
        {"def c0, 1, 2, 3, 4\n def c1, 10, 20, 30, 40\n mul r0, -c0, c1", {-10, -40, -90, -160}},
        {"def c0, 1, 2, 3, 4\n def c1, 2, 2, 2, 2\n def c2, 1, 1, 1, 1\n mad r0, c0, c1, -c2", {1, 3, 5, 7}},
        {"def c0, 0.25, 0.25, 0.25, 0.25\n def c1, 8, 4, 0, 2\n def c2, 0, 0, 4, 6\n lrp r0, c0, c1, c2",
         {2, 1, 3, 5}},
        {"def c0, 1, 2, 3, 4\n rcp r0, c0", {0.25, 0.25, 0.25, 0.25}},
        {"def c0, 0, 0, 0, 0x80000000\n rcp r0, c0.w", {kInf, kInf, kInf, kInf}},
        {"def c0, 0, 16, 0, 0\n rsq r0.xz, c0.y", {0.25, kOld, 0.25, kOld}},
        {"def c0, 0, -16, 0, 0\n rsq r0, c0.y", {0.25, 0.25, 0.25, 0.25}},
        {"def c0, 0, 0, 0, 0\n rsq r0, c0", {kInf, kInf, kInf, kInf}},
        {"def c0, 1, 2, 3, 4\n def c1, 5, 6, 7, 8\n dp3 r0, c0, c1", {38, 38, 38, 38}},
        {"def c0, 1, 2, 3, 4\n def c1, 5, 6, 7, 8\n dp4 r0.w, c0, -c1", {kOld, kOld, kOld, -70}},
        {"def c0, 1, 5, 3, 3\n def c1, 2, 2, 3, 4\n min r0, c0, c1", {1, 2, 3, 3}},
        {"def c0, 1, 5, 3, 3\n def c1, 2, 2, 3, 4\n max r0, c0, c1", {2, 5, 3, 4}},
        {"def c0, 1, 2, 3, 0x7FC00000\n def c1, 2, 2, 2, 2\n slt r0, c0, c1", {1, 0, 0, 0}},
        {"def c0, 1, 2, 3, 0x7FC00000\n def c1, 2, 2, 2, 2\n sge r0, c0, c1", {0, 1, 1, 0}},
        {"def c0, 0, 0, 0, 3.5\n exp r0, c0.w", {11.3137083f, 11.3137083f, 11.3137083f, 11.3137083f}},
        {"def c0, 0, 0, 0, 0xFF800000\n exp r0, c0.w", {0, 0, 0, 0}},
        {"def c0, 0, 0, 0, 0x7F800000\n exp r0, -c0.w", {0, 0, 0, 0}},
        {"def c0, 0, 0, 0, -8\n log r0.y, c0.w", {kOld, 3, kOld, kOld}},
        {"def c0, 0, 0, 0, 0x80000000\n log r0, c0", {-kInf, -kInf, -kInf, -kInf}},
        {"def c0, 0.5, 0.25, 9, 2\n lit r0, c0", {1, 0.5, 0.0625, 1}},
        {"def c0, -1, 0.25, 9, 2\n lit r0, c0", {1, 0, 0, 1}},
        {"def c0, 0.5, -1, 9, 2\n lit r0, c0", {1, 0.5, 0, 1}},
        {"def c0, 0.5, 0.5, 9, -200\n lit r0.z, c0",
         {kOld, kOld, static_cast<float>(std::exp2(double{127.9961f})), kOld}},
        {"def c0, 9, 4, 16, 9\n def c1, 9, 0.5, 9, 0.25\n dst r0, c0, c1", {1, 2, 16, 0.25}},
        {"def c0, -1.25, 2.5, 7, 0x7F800000\n frc r0.xyw, c0", {0.75, 0.5, kOld, kNaN}},
        {"def c0, 0, 0, 0, 2.75\n expp r0, c0.w", {4, 0.75, Cut(6.72717132f), 1}},
        {"def c0, 0, 0, 0, 5.5\n expp r0.x, c0.w", {32, kOld, kOld, kOld}},
        {"def c0, 0, 0, 0, 0xFF800000\n expp r0, c0", {0, kNaN, 0, 1}},
        {"def c0, 0, 0, 0, -12\n logp r0, c0.w", {3, 1.5, Cut(3.5849625f), 1}},
        {"def c0, 0, 0, 0, 0x80000000\n logp r0, c0.w", {-kInf, 1, -kInf, 1}},
        {"def c0, 0, 0, 0, 0x7F800000\n logp r0, c0.w", {128, 1, kInf, 1}},
        {"def c0, 0, 0, 0, 0xFFC00000\n logp r0, c0.w", {128, 1.5, kNaN, 1}},
        {"def c0, 0, 0, 0, 0x00200000\n logp r0.xy, c0.w", {-127, 1.25, kOld, kOld}},
        {"def c0, 2.7, 0, 0, 0\n def c3, 1, 2, 3, 4\n mov a0.x, c0.x\n mov r0, c[a0.x + 1]", {1, 2, 3, 4}},
        {"def c0, -0.5, 0, 0, 0\n def c1, 5, 6, 7, 8\n mov a0.x, c0\n mov r0, -c[2 + a0.x].wzyx",
         {-8, -7, -6, -5}},
        {"def c0, -0.5, 0, 0, 0\n mov a0.x, c0\n mov r0, c[a0.x]", {0, 0, 0, 0}},
        {"def c0, 95, 1, 1, 1\n mov a0.x, c0\n mov r0, c[a0.x + 1]", {0, 0, 0, 0}},
        {"def c0, 3e9, 1, 1, 1\n mov a0.x, c0\n mov r0, c[a0.x + 1]", {0, 0, 0, 0}},
    };
    // r0 starts as kOld in every component, so a row with a write mask also proves that the
    // components outside the mask keep their value.
    for (const Case& test : kCases)
        EXPECT_TRUE(
            SameVector(RunText(std::string{"vs.1.1\n"} + test.text, WithR0({kOld, kOld, kOld, kOld})).r[0],
                       test.expected))
            << test.text;
}

TEST(VsReference, ReadsEverySourceBeforeItWritesTheDestination) {
    // The swizzled source is (5, 1, 0, 9), and the maximum with 2 is (5, 2, 2, 9). Were x stored
    // before y is computed, y would read the new x and become 5.
    const VsMachine swapped =
        RunText("vs.1.1\n def c0, 2, 2, 2, 2\n max r0, r0.yxzw, c0", WithR0({1, 5, 0, 9}));
    EXPECT_TRUE(SameVector(swapped.r[0], {5, 2, 2, 9}));

    // Storing x = 1 early would turn y into 1, and storing y = 0.5 early would make z 0.5^2 = 0.25
    // in place of 0.25^2 = 0.0625.
    const VsMachine lit = RunText("vs.1.1\n lit r0, r0", WithR0({0.5, 0.25, 0, 2}));
    EXPECT_TRUE(SameVector(lit.r[0], {1, 0.5, 0.0625, 1}));

    // The matrix swaps y and z. The macro is a row of dot products, so it must keep its source
    // until the last one: with y already overwritten by 3, the third row would give 3 instead of
    // 2.
    VsMachine machine = WithR0({1, 2, 3, 4});
    machine.c[0] = {1, 0, 0, 0};
    machine.c[1] = {0, 0, 1, 0};
    machine.c[2] = {0, 1, 0, 0};
    machine.c[3] = {0, 0, 0, 1};
    EXPECT_TRUE(SameVector(RunText("vs.1.1\n m4x4 r0, r0, c0", machine).r[0], {1, 3, 2, 4}));
}

TEST(VsReference, MatrixMacrosWriteOnlyTheirRowsAndReadRowsRelative) {
    VsMachine machine;
    machine.v[0] = {1, 2, 3, 4};
    // Row i is (i + 1, 0, 0, 10). The 10 tells the two kinds of macro apart: with v0 = (1, 2, 3,
    // 4), a four-component product gives i + 1 + 40, so 41 to 44, while a three-component one
    // ignores w and gives i + 1.
    for (int i = 0; i < 4; ++i) machine.c[10 + i] = {float(i + 1), 0, 0, 10};
    machine.c[0] = {10.2f, 0, 0, 0};
    machine.oPos = machine.oD[0] = machine.oT[1] = machine.r[1] = {kOld, kOld, kOld, kOld};
    const VsMachine result = RunText(R"(vs.1.1
        mov a0.x, c0.x
        m4x4 oPos, v0, c[a0.x]
        m4x3 oD0, v0, c10
        m3x2 oT1, v0, -c10
        m3x4 r0, v0.wzyx, c10
        m3x3 r1.w, v0, c10
    )",
                                     machine);
    // 10.2 is rounded down to 10, and the macro adds its row number to that, reading c10 to c13.
    EXPECT_EQ(result.a0, 10);
    EXPECT_TRUE(SameVector(result.oPos, {41, 42, 43, 44}));
    EXPECT_TRUE(SameVector(result.oD[0], {41, 42, 43, kOld}));
    EXPECT_TRUE(SameVector(result.oT[1], {-1, -2, kOld, kOld}));
    EXPECT_TRUE(SameVector(result.r[0], {4, 8, 12, 16}));
    // m3x3 yields x, y and z only, so under a .w mask nothing is left to write.
    EXPECT_TRUE(SameVector(result.r[1], {kOld, kOld, kOld, kOld}));
}

TEST(VsReference, WritesOutputsUnderTheirMasksAndFogAndPointSizeFromX) {
    VsMachine machine;
    machine.v[3] = {1, 2, 3, 4};
    machine.oT[7] = machine.oD[1] = {kOld, kOld, kOld, kOld};
    machine.oPts = kOld;
    const VsMachine result = RunText(R"(vs.1.1
        mov oT7.yw, v3
        mov oD1.x, v3.w
        mov oFog, v3.z
        mov oPts.y, v3
    )",
                                     machine);
    EXPECT_TRUE(SameVector(result.oT[7], {kOld, 2, kOld, 4}));
    EXPECT_TRUE(SameVector(result.oD[1], {4, kOld, kOld, kOld}));
    // The scalar fog output takes the x component after the swizzle, and v3.z puts 3 there.
    EXPECT_EQ(result.oFog, 3);
    // The .y mask leaves out x, the one component that point size is taken from, so the old value
    // stays.
    EXPECT_EQ(result.oPts, kOld);
}

template <typename... Values>
std::vector<BYTE> Bytes(Values... values) {
    std::vector<BYTE> bytes;
    (
        [&] {
            // Copies each argument's bytes in memory order without padding, so the argument's type
            // fixes its width: int16_t{-2} adds two bytes and 1.5f adds four. On a little-endian
            // host DWORD{0x04030201} becomes the bytes 1, 2, 3, 4.
            const auto* const pFirst = reinterpret_cast<const BYTE*>(&values);
            bytes.insert(bytes.end(), pFirst, pFirst + sizeof values);
        }(),
        ...);
    return bytes;
}

TEST(VsReference, LoadsEachInputTypeFromItsStreamAndOffset) {
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration(R"(
        stream 0
        v0 float1
        v1 float2
        skip 1
        v2 float3
        v3 d3dcolor
        stream 3
        v4 ubyte4
        v5 short2
        v6 short4
        v7 float4
        v8 float1
    )");
    ASSERT_TRUE(declaration) << declaration.error;
    const std::vector<BYTE> first = Bytes(1.5f, 2.5f, 3.5f, 99.0f, 4.5f, 5.5f, 6.5f, DWORD{0xFF0080FF});
    const std::vector<BYTE> second = Bytes(DWORD{0x04030201}, int16_t{-2}, int16_t{300}, int16_t{-32768},
                                           int16_t{32767}, int16_t{0}, int16_t{-1}, 7.0f, 8.0f, 9.0f, 10.0f);
    // The spans follow the order in which the declaration names its streams, not their numbers:
    // the data of stream 3 is the second entry.
    const std::span<const BYTE> vertices[] = {first, second};
    VsMachine machine;
    machine.v[8] = machine.v[9] = {kOld, kOld, kOld, kOld};
    // In the first stream v0 lies at byte 0, v1 at 4, the skipped DWORD (99.0f) at 12, v2 at 16
    // and v3 at 28. The second vertex is 32 bytes long and v7 ends there, so v8 finds no data and
    // its register is left alone.
    LoadDeclaredInputs(declaration.tokens, vertices, machine);

    EXPECT_TRUE(SameVector(machine.v[0], {1.5, 0, 0, 1}));
    EXPECT_TRUE(SameVector(machine.v[1], {2.5, 3.5, 0, 1}));
    EXPECT_TRUE(SameVector(machine.v[2], {4.5, 5.5, 6.5, 1}));
    // The colour 0xFF0080FF is alpha, red, green, blue from the top byte down, and arrives as red,
    // green, blue, alpha, each divided by 255. The ubyte4 and short inputs below keep their
    // integer values.
    EXPECT_TRUE(SameVector(machine.v[3], {0, 128 / 255.0f, 1, 1}));
    EXPECT_TRUE(SameVector(machine.v[4], {1, 2, 3, 4}));
    EXPECT_TRUE(SameVector(machine.v[5], {-2, 300, 0, 1}));
    EXPECT_TRUE(SameVector(machine.v[6], {-32768, 32767, 0, -1}));
    EXPECT_TRUE(SameVector(machine.v[7], {7, 8, 9, 10}));
    EXPECT_TRUE(SameVector(machine.v[8], {kOld, kOld, kOld, kOld}));  // past the vertex
    EXPECT_TRUE(SameVector(machine.v[9], {kOld, kOld, kOld, kOld}));  // not declared
}

TEST(VsReference, RefusesTokensThatAreNoShader) {
    const DWORD kVersion = 0xFFFE0101, kEnd = 0x0000FFFF;
    const DWORD kR0 = 0x800F0000, kV0 = 0x90E40000;
    struct Case {
        std::vector<DWORD> tokens;
        const char* error;
    };
    // A row mostly breaks one thing in an otherwise well-formed mov. The row with opcode 0x14
    // reads four matrix rows from c93 (0x5D) on, so only its last row reaches the forbidden 96.
    // The comment row claims 4 tokens where 3 follow.
    const Case kCases[] = {
        {{0x1, kR0, kV0, kEnd}, "the first token is no vs.1.0 or vs.1.1 version"},
        {{0xFFFF0101, kEnd}, "the first token is no vs.1.0 or vs.1.1 version"},
        {{kVersion, 0x1, kR0, kV0}, "the tokens end before their end token"},
        {{kVersion, 0x2, kR0, kV0}, "an instruction runs past the tokens"},
        {{kVersion, 0x0004FFFE, 1, 2, kEnd}, "a comment runs past the tokens"},
        {{kVersion, 25, kR0, kV0, kEnd}, "unknown opcode 25"},
        {{kVersion, 0x1, 0x800F000C, kV0, kEnd}, "destination register 12 is out of range"},
        {{kVersion, 0x1, kR0, 0x90E40010, kEnd}, "source register 16 is out of range"},
        {{kVersion, 0x1, kR0, 0xA0E40060, kEnd}, "source register 96 is out of range"},
        {{kVersion, 0x14, kR0, kV0, 0xA0E4005D, kEnd}, "source register 96 is out of range"},
        {{kVersion, 0x1, kR0, 0x80E42000, kEnd}, "only constants are read relative to a0.x"},
        {{kVersion, 0x1, kR0, 0xC0E40000, kEnd}, "source register type 4"},
        {{kVersion, 0x2, 0xB0010000, kV0, kV0, kEnd}, "only mov writes a0.x"},
        {{kVersion, 0x1, 0xE00F0008, kV0, kEnd}, "destination register 8 is out of range"},
        {{kVersion, 0x1, 0x900F0000, kV0, kEnd}, "destination register type 1"},
    };
    for (const Case& test : kCases) {
        VsMachine machine;
        EXPECT_EQ(RunVertexShader(test.tokens, machine), test.error) << testing::PrintToString(test.tokens);
    }

    VsMachine machine;
    // The comment's length of 2 covers both 0x1 tokens. If they were not skipped, the first would
    // run as a mov with nonsense operands; as it is, only the 0x0 and the end token are left.
    const DWORD adwCommented[] = {kVersion, 0x0002FFFE, 0x1, 0x1, 0x0, kEnd};
    EXPECT_EQ(RunVertexShader(adwCommented, machine), "");
}

}  // namespace
