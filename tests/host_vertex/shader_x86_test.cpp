// Vertex shaders compiled into x87 code and run on this processor: every instruction against values worked
// out by hand, the element fetches, the output vertex, the code's bytes, and what the compiler refuses.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "host_vertex/compiler_x86.h"
#include "platform/x87.h"
#include "sim/machine.h"
#include "tests/host_vertex/host_shader.h"
#include "tests/support/random.h"

namespace {

using namespace host_shader;

// Compiles small vertex shaders into x87 code, runs them and checks registers, output dwords and
// the code's bytes against values written out by hand. Most tests take the same path: build
// declaration and function tokens, construct a HostShader, fill its register area, run it, then
// read the area or the output back. Constants and temporaries have to be set between compiling and
// running, since the area belongs to the shader object. The byte tests also pin down the register
// area's layout and the order of the x87 stack. The last test feeds random operand tokens and
// values, and checks that a run writes nothing outside its vertices and leaves the constants
// alone.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Expected wherever a mask leaves a component out, so that a stray write shows up as a changed 99.
constexpr float kKept = 99;  // r0 before the run

// Expp and logp give their z with the low 8 of the 23 mantissa bits cleared. The value is rounded
// to a float first and cut afterwards: 3.58496... is 0x40657007 as a float and becomes 0x40657000.
float Cut(double value) {
    return std::bit_cast<float>(std::bit_cast<DWORD>(float(value)) & 0xFFFFFF00);
}

// One program with its constants and the r0 it must leave. The expected values are doubles, so
// that a result worked out by hand is not rounded before the comparison.
struct OpcodeCase {
    const char* name;
    std::vector<Tokens> program;
    std::vector<Vector4> constants;  // from c0
    std::array<double, 4> expected;  // r0 after the run
    // Units in the last place that the result may be off; 0 is for results that come out exact.
    // The code rounds downwards, so an inexact result may miss the nearest float by one.
    int ulps = 1;
};

// About 127.9961, just under 128: 2 raised to it still fits in a float, where 2 to the 128th would
// overflow.
const double kPowerLimit = std::bit_cast<float>(0x42FFFE01u);

// In "mad relative and negated" a0 becomes floor(2.7) = 2, so c1 relative reads c3, and r0.x is 1
// * 3 - 0.5. The cases that read the destination as it was catch a result stored too early: with
// r0 = (1, 5, -2, 7), max for y compares the old r0.x, 1, with 3 and gives 3, but would give 5 if
// the new x were already there. The power cases of lit allow 16 units, because a small error in an
// exponent near 128 grows in the result.
const OpcodeCase kOpcodeCases[] = {
    {"mov", {Op(D3DSIO_MOV, r(0), {c(0)})}, {{1, 2, 3, 4}}, {1, 2, 3, 4}},
    {"mov with mask and swizzle",
     {Op(D3DSIO_MOV, r(0).Mask("yw"), {c(0)("wzyx")})},
     {{1, 2, 3, 4}},
     {kKept, 3, kKept, 1}},
    {"add, one value for all",
     {Op(D3DSIO_ADD, r(0), {c(0)("x"), c(1)("y")})},
     {{1.5, 9, 9, 9}, {9, 2.25, 9, 9}},
     {3.75, 3.75, 3.75, 3.75}},
    {"add", {Op(D3DSIO_ADD, r(0), {c(0), c(1)})}, {{1, 2, 3, 4}, {10, 20, 30, 40}}, {11, 22, 33, 44}},
    {"add negated",
     {Op(D3DSIO_ADD, r(0).Mask("xz"), {-c(0), -c(1)})},
     {{1, 2, 3, 4}, {10, 20, 30, 40}},
     {-11, kKept, -33, kKept}},
    {"sub, one value for all",
     {Op(D3DSIO_SUB, r(0), {c(0)("x"), c(1)("x")})},
     {{5, 0, 0, 0}, {1.5, 0, 0, 0}},
     {3.5, 3.5, 3.5, 3.5}},
    {"sub negated",
     {Op(D3DSIO_SUB, r(0), {c(0), -c(1)("wzyx")})},
     {{1, 2, 3, 4}, {10, 20, 30, 40}},
     {41, 32, 23, 14}},
    {"mad relative and negated",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(2)("x")}), Op(D3DSIO_MOV, r(1), {c(1)}),
      Op(D3DSIO_MAD, r(0), {c(0), c(1).Relative(), -r(1)})},
     {{1, 2, 3, 4}, {0.5, 0.25, 0.125, 1}, {2.7, 0, 0, 0}, {3, 5, 7, 9}},
     {3 - 0.5, 10 - 0.25, 21 - 0.125, 36 - 1}},
    {"mad, one value for all",
     {Op(D3DSIO_MAD, r(0).Mask("xyw"), {c(0)("y"), -c(1)("y"), c(2)("y")})},
     {{0, 3, 0, 0}, {0, 0.5, 0, 0}, {0, 8, 0, 0}},
     {6.5, 6.5, kKept, 6.5}},
    {"mul negated",
     {Op(D3DSIO_MUL, r(0), {c(0), -c(1)})},
     {{1, 2, 3, 4}, {0.5, -2, 4, 0}},
     {-0.5, 4, -12, -0.0},
     0},
    {"rcp", {Op(D3DSIO_RCP, r(0).Mask("xy"), {c(0)("y")})}, {{9, 4, 9, 9}}, {0.25, 0.25, kKept, kKept}, 0},
    {"rcp of minus zero",
     {Op(D3DSIO_RCP, r(0), {c(0)("x")})},
     {{-0.0f, 0, 0, 0}},
     {-kInf, -kInf, -kInf, -kInf}},
    {"rcp negated",
     {Op(D3DSIO_RCP, r(0), {-c(0)("w")})},
     {{0, 0, 0, 8}},
     {-0.125, -0.125, -0.125, -0.125},
     0},
    {"rsq of zero", {Op(D3DSIO_RSQ, r(0), {c(0)("x")})}, {{0, 0, 0, 0}}, {kInf, kInf, kInf, kInf}},
    {"rsq of a negative",
     {Op(D3DSIO_RSQ, r(0).Mask("w"), {c(0)("z")})},
     {{0, 0, -16, 0}},
     {kKept, kKept, kKept, 0.25},
     0},
    {"dp3", {Op(D3DSIO_DP3, r(0), {c(0), c(1)})}, {{1, 2, 3, 100}, {4, -5, 6, 100}}, {12, 12, 12, 12}},
    {"dp4 negated into one component",
     {Op(D3DSIO_DP4, r(0).Mask("y"), {c(0)("wzyx"), -c(1)})},
     {{1, 2, 3, 4}, {0.5, 1, 2, 4}},
     {kKept, -(2 + 3 + 4 + 4), kKept, kKept}},
    {"min, equal values give the second",
     {Op(D3DSIO_MIN, r(0), {c(0), c(1)})},
     {{1, 5, -2, 0.0f}, {2, 3, -2, -0.0f}},
     {1, 3, -2, -0.0},
     0},
    {"max, equal values give the second",
     {Op(D3DSIO_MAX, r(0), {c(0), c(1)})},
     {{1, 5, -2, 0.0f}, {2, 3, -2, -0.0f}},
     {2, 5, -2, -0.0},
     0},
    {"max reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_MAX, r(0), {r(0)("yxzw"), c(1)})},
     {{1, 5, -2, 7}, {2, 3, -2, 8}},
     {5, 3, -2, 8},
     0},
    {"min reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_MIN, r(0), {c(1), r(0)("wzyx")})},
     {{1, 5, -2, 7}, {2, 3, -2, 8}},
     {2, -2, -2, 1},
     0},
    {"slt", {Op(D3DSIO_SLT, r(0), {c(0), c(1)})}, {{1, 3, kNan, 2}, {2, 3, 1, 1}}, {1, 0, 0, 0}, 0},
    {"sge", {Op(D3DSIO_SGE, r(0), {c(0), c(1)})}, {{1, 3, kNan, 2}, {2, 3, 1, 1}}, {0, 1, 1, 1}, 0},
    {"slt reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_SLT, r(0), {r(0)("yxwz"), -r(0)})},
     {{-1, 3, -5, 2}},
     {0, 0, 1, 1},
     0},
    {"sge reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_SGE, r(0).Mask("yz"), {r(0), r(0)("x")})},
     {{-1, 3, -5, 2}},
     {-1, 1, 0, 2},
     0},
    {"exp",
     {Op(D3DSIO_EXP, r(0), {c(0)("w")})},
     {{0, 0, 0, 3.5}},
     {11.313708498984761, 11.313708498984761, 11.313708498984761, 11.313708498984761},
     2},
    {"exp of minus infinity", {Op(D3DSIO_EXP, r(0), {c(0)("w")})}, {{0, 0, 0, -kInf}}, {0, 0, 0, 0}, 0},
    {"exp of infinity",
     {Op(D3DSIO_EXP, r(0).Mask("x"), {c(0)("w")})},
     {{0, 0, 0, kInf}},
     {kInf, kKept, kKept, kKept}},
    {"exp of negated infinity", {Op(D3DSIO_EXP, r(0), {-c(0)("w")})}, {{0, 0, 0, kInf}}, {0, 0, 0, 0}, 0},
    {"exp, relative and negated",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_EXP, r(0).Mask("yz"), {-c(1).Relative()("z")})},
     {{1, 0, 0, 0}, {0}, {0, 0, 2, 0}},
     {kKept, 0.25, 0.25, kKept},
     0},
    {"exp, relative infinity",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_EXP, r(0), {-c(1).Relative()("z")})},
     {{1, 0, 0, 0}, {0}, {0, 0, -kInf, 0}},
     {kInf, kInf, kInf, kInf}},
    {"exp of a negative fraction",
     {Op(D3DSIO_EXP, r(0).Mask("w"), {c(0)("x")})},
     {{-2.5, 0, 0, 0}},
     {kKept, kKept, kKept, 0.17677669529663687},
     2},
    {"log", {Op(D3DSIO_LOG, r(0), {c(0)("w")})}, {{0, 0, 0, -8}}, {3, 3, 3, 3}, 0},
    {"log of zero",
     {Op(D3DSIO_LOG, r(0).Mask("zw"), {c(0)("w")})},
     {{0, 0, 0, 0}},
     {kKept, kKept, -kInf, -kInf}},
    {"log of a fraction",
     {Op(D3DSIO_LOG, r(0), {c(0)("y")})},
     {{0, 0.1, 0, 0}},
     {-3.3219280948873622, -3.3219280948873622, -3.3219280948873622, -3.3219280948873622},
     2},
    {"lit", {Op(D3DSIO_LIT, r(0), {c(0)})}, {{0.5, 0.25, 7, 2}}, {1, 0.5, 0.0625, 1}, 2},
    {"lit with x not above 0", {Op(D3DSIO_LIT, r(0), {c(0)})}, {{-1, 0.25, 7, 2}}, {1, 0, 0, 1}, 0},
    {"lit with y not above 0", {Op(D3DSIO_LIT, r(0), {c(0)})}, {{0.5, -1, 7, 2}}, {1, 0.5, 0, 1}, 0},
    {"lit limits the power",
     {Op(D3DSIO_LIT, r(0), {c(0)})},
     {{1, 2, 0, 200}},
     {1, 1, std::pow(2, kPowerLimit), 1},
     16},
    {"lit limits a negative power",
     {Op(D3DSIO_LIT, r(0).Mask("z"), {c(0)})},
     {{1, 0.5, 0, -300}},
     {kKept, kKept, std::pow(2, kPowerLimit), kKept},
     16},
    {"lit with a mask", {Op(D3DSIO_LIT, r(0).Mask("yz"), {c(0)})}, {{3, 4, 7, 0.5}}, {kKept, 3, 2, kKept}, 2},
    {"lit reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_LIT, r(0), {r(0)})},
     {{0.5, 0.25, 7, 2}},
     {1, 0.5, 0.0625, 1},
     2},
    {"dst", {Op(D3DSIO_DST, r(0), {c(0), c(1)})}, {{9, 4, 16, 9}, {9, 0.5, 9, 0.25}}, {1, 2, 16, 0.25}, 0},
    {"dst of x alone",
     {Op(D3DSIO_DST, r(0).Mask("x"), {c(0), c(1)})},
     {{9, 4, 16, 9}, {9, 0.5, 9, 0.25}},
     {1, kKept, kKept, kKept},
     0},
    {"dst reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_DST, r(0), {r(0)("xzyw"), r(0)})},
     {{9, 4, 16, 0.25}},
     {1, 64, 4, 0.25},
     0},
    {"lrp",
     {Op(D3DSIO_LRP, r(0), {c(0), c(1), c(2)})},
     {{0.25, 0.25, 0.25, 0.25}, {1, 2, 3, 4}, {5, 6, 7, 8}},
     {4, 5, 6, 7}},
    {"lrp negated, with a mask",
     {Op(D3DSIO_LRP, r(0).Mask("yw"), {-c(0), c(1), -c(2)})},
     {{0.5, 0.5, 0.5, 0.5}, {1, 2, 3, 4}, {5, 6, 7, 8}},
     {kKept, -6 - 0.5 * 8, kKept, -8 - 0.5 * 12}},
    {"frc", {Op(D3DSIO_FRC, r(0).Mask("xy"), {c(0)})}, {{-1.25, 2.5, 0, 0}}, {0.75, 0.5, kKept, kKept}, 0},
    // Rounding down, -7 - -7 is -0.
    {"frc of four",
     {Op(D3DSIO_FRC, r(0), {-c(0)("wzyx")})},
     {{-1.25, 2.5, 7, 0.125}},
     {0.875, -0.0, 0.5, 0.25},
     0},
    {"m4x4",
     {Op(D3DSIO_M4x4, r(0), {c(0), c(1)})},
     {{1, 2, 3, 4}, {1, 0, 0, 0}, {0, 2, 0, 1}, {1, 1, 1, 1}, {-1, 0.5, 0, 2}},
     {1, 8, 10, 8}},
    {"m4x3 into w writes nothing",
     {Op(D3DSIO_M4x3, r(0).Mask("w"), {c(0), c(1)})},
     {{1, 2, 3, 4}, {1, 0, 0, 0}, {0, 2, 0, 1}, {1, 1, 1, 1}},
     {kKept, kKept, kKept, kKept}},
    {"m4x4 into x and z",
     {Op(D3DSIO_M4x4, r(0).Mask("xz"), {c(0), c(1)})},
     {{1, 2, 3, 4}, {1, 0, 0, 0}, {0, 2, 0, 1}, {1, 1, 1, 1}, {-1, 0.5, 0, 2}},
     {1, kKept, 10, kKept}},
    {"m3x4 takes four rows of three",
     {Op(D3DSIO_M3x4, r(0), {c(0), c(1)})},
     {{1, 2, 3, 4}, {1, 0, 0, 9}, {0, 2, 0, 9}, {1, 1, 1, 9}, {-1, 0.5, 0, 9}},
     {1, 4, 6, 0}},
    {"m3x3",
     {Op(D3DSIO_M3x3, r(0), {c(0)("zyx"), c(1)})},
     {{1, 2, 3, 4}, {1, 0, 0, 9}, {0, 2, 0, 9}, {1, 1, 1, 9}},
     {3, 4, 6, kKept}},
    {"m3x2 reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_M3x2, r(0), {r(0), c(1)})},
     {{1, 2, 3, 4}, {0, 1, 0, 9}, {1, 1, 1, 9}},
     {2, 6, 3, 4}},
    // The z of each row is never picked: a row read as it stands would take the 9. The rows' negation is
    // left out.
    {"m3x4 reads every row with the swizzle",
     {Op(D3DSIO_M3x4, r(0), {c(0), -c(1)("yxwz")})},
     {{1, 2, 3, 4}, {1, 0, 9, 0.5}, {0, 2, 9, 1}, {1, 1, 9, 1}, {-1, 0.5, 9, 2}},
     {3.5, 5, 6, 4.5}},
    {"m4x4 of relative, swizzled rows",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_M4x4, r(0), {c(1), c(1).Relative()("wzyx")})},
     {{2, 0, 0, 0}, {1, 2, 3, 4}, {0}, {1, 0, 0, 0}, {0, 2, 0, 1}, {1, 1, 1, 1}, {-1, 0.5, 0, 2}},
     {4, 7, 10, -0.5}},
    {"expp",
     {Op(D3DSIO_EXPP, r(0), {c(0)("w")})},
     {{0, 0, 0, 2.75}},
     {4, 0.75, Cut(6.7271713220297169), 1},
     0},
    {"expp gives 2 to the floor exactly",
     {Op(D3DSIO_EXPP, r(0).Mask("x"), {c(0)("y")})},
     {{0, 5.5, 0, 0}},
     {32, kKept, kKept, kKept},
     0},
    {"expp of minus infinity", {Op(D3DSIO_EXPP, r(0), {c(0)("w")})}, {{0, 0, 0, -kInf}}, {0, 0, 0, 1}, 0},
    {"expp of a negated infinity",
     {Op(D3DSIO_EXPP, r(0).Mask("yzw"), {-c(0)("w")})},
     {{0, 0, 0, -kInf}},
     {kKept, kInf, kInf, 1},
     0},
    {"expp of a negative",
     {Op(D3DSIO_EXPP, r(0).Mask("xy"), {c(0)("z")})},
     {{0, 0, -1.25, 0}},
     {0.25, 0.75, kKept, kKept},
     0},
    {"logp", {Op(D3DSIO_LOGP, r(0), {c(0)("w")})}, {{0, 0, 0, -12}}, {3, 1.5, Cut(3.5849625007211561), 1}, 0},
    {"logp of zero", {Op(D3DSIO_LOGP, r(0), {c(0)("w")})}, {{0, 0, 0, 0}}, {-kInf, 1, -kInf, 1}, 0},
    {"logp of one component",
     {Op(D3DSIO_LOGP, r(0).Mask("y"), {c(0)("x")})},
     {{0.375, 0, 0, 0}},
     {kKept, 1.5, kKept, kKept},
     0},
    {"logp reads the destination as it was",
     {Op(D3DSIO_MOV, r(0), {c(0)}), Op(D3DSIO_LOGP, r(0), {r(0)("z")})},
     {{0, 0, 8, 0}},
     {3, 1, 3, 1},
     0},
    {"the address register is a floor",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_MOV, r(0), {c(0).Relative()})},
     {{2.7, 0, 0, 0}, {0}, {5, 6, 7, 8}},
     {5, 6, 7, 8},
     0},
    {"a negative address",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("y")}),
      Op(D3DSIO_ADD, r(0), {c(1).Relative(), c(1).Relative()("x")})},
     {{3, -0.5, 1, 2}},
     {6, 2.5, 4, 5},
     0},
    {"an address beyond the constants reads zeros",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_MOV, r(0).Mask("xy"), {c(92).Relative()}),
      Op(D3DSIO_M4x4, r(0).Mask("zw"), {c(1), c(94).Relative()})},
     {{4, 1, 1, 1}, {1, 1, 1, 1}},
     {0, 0, 0, 0},
     0},
    {"an address below the constants reads zeros",
     {Op(D3DSIO_MOV, a0.Mask("x"), {c(0)("x")}), Op(D3DSIO_MOV, r(0), {c(2).Relative()})},
     {{-3.5, 1, 1, 1}},
     {0, 0, 0, 0},
     0},
};

// The machine is a member of the fixture, so it exists before a test's first shader and outlives
// the last one. The allocation test also reads its counters and live objects.
class HostShaders : public testing::Test {
protected:
    sim::Machine machine;
};

// The programs take their operands from constants and temporaries, so the one declared input only
// makes the declaration complete. Results are read from the register area and not from an output
// vertex.
TEST_F(HostShaders, EveryInstructionGivesItsValue) {
    for (const OpcodeCase& test : kOpcodeCases) {
        SCOPED_TRACE(test.name);
        HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function(test.program)};
        ASSERT_TRUE(shader.Compiled());
        ShaderRegisterArea& area = shader.Area();
        std::ranges::copy(test.constants, area.aConstant);
        // Has to happen before the run: masked-out components must come back as this value.
        area.aTemporary[0].fill(kKept);
        shader.RunOnce();
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(FloatNear(area.aTemporary[0][i], test.expected[i], test.ulps)) << i;
    }
}

}  // namespace

namespace {

// Every output dword of one vertex, and what lies around it.
struct OutputRun {
    // Dwords kept in front of the first vertex and behind the space for the vertices, to catch a
    // store on either side.
    static constexpr ULONG kGuard = 4;
    // Room for three vertices of the largest size, though the tests run two at most: a store one
    // whole vertex too far still lands inside the array and is found.
    std::array<DWORD, kGuard + 3 * kLargestVertex + kGuard> adw;

    // The pattern marks dwords that nothing has written; the check below looks for exactly these
    // bits.
    OutputRun() { adw.fill(0xDEADBEEF); }
    DWORD* Vertices() { return adw.data() + kGuard; }
    // Vertices lie one after another without padding. Dword 4 of vertex 1, at 20 dwords a vertex,
    // is adw[4 + 20 + 4].
    float At(ULONG iVertex, ULONG cVertexDwords, ULONG iDword) const {
        return std::bit_cast<float>(adw[kGuard + iVertex * cVertexDwords + iDword]);
    }
    // Nothing is written outside `cVertices` vertices.
    void ExpectUntouchedBeyond(ULONG cVertices, ULONG cVertexDwords) const {
        // Covers the whole array and not just the guards. With one vertex of 20 dwords it skips
        // entries 4 to 23 and checks the rest; with no vertices it checks every entry.
        for (ULONG i = 0; i < adw.size(); ++i) {
            if (i >= kGuard && i < kGuard + cVertices * cVertexDwords) continue;
            EXPECT_EQ(adw[i], 0xDEADBEEF) << "dword " << i;
        }
    }
};

// Moves each input straight to an output register, so that each output slot shows what one fetch
// produced. Two vertices with different data prove that the code steps through both buffers.
TEST_F(HostShaders, FetchEveryElementTypeFromEachVertex) {
    struct Vertex {
        float afPosition[3];
        float fOne;
        float afTwo[2];
        float afFour[4];
        DWORD dwColour;
        BYTE ajBytes[4];
        SHORT asTwo[2];
        SHORT asFour[4];
    };
    // The struct stands in for the stream, whose elements are packed: 3 + 1 + 2 + 4 + 1 + 1 + 1 +
    // 2 dwords. Padding would shift the later elements away from where the code fetches them.
    static_assert(sizeof(Vertex) == 15 * 4);
    const Vertex vertices[] = {
        {{1, 2, 3}, 4, {5, 6}, {7, 8, 9, 10}, 0xFF0080FF, {1, 2, 3, 4}, {-2, 300}, {-32768, 32767, 0, -1}},
        {{-1, -2, -3}, -4, {-5, -6}, {-7, -8, -9, -10}, 0x00FF4000, {255, 0, 128, 7}, {1, -1}, {5, 6, 7, 8}},
    };
    // The order has to follow the members of Vertex, because an element's offset comes from the
    // sizes of those before it.
    const Tokens declaration =
        Declaration({D3DVSDT_FLOAT3, D3DVSDT_FLOAT1, D3DVSDT_FLOAT2, D3DVSDT_FLOAT4, D3DVSDT_D3DCOLOR,
                     D3DVSDT_UBYTE4, D3DVSDT_SHORT2, D3DVSDT_SHORT4});
    // Eight registers into the first 32 dwords of the output vertex.
    const Tokens function =
        Function({Op(D3DSIO_MOV, oPos, {v(0)}), Op(D3DSIO_MOV, oD(0), {v(1)}), Op(D3DSIO_MOV, oD(1), {v(2)}),
                  Op(D3DSIO_MOV, oT(0), {v(3)}), Op(D3DSIO_MOV, oT(1), {v(4)}), Op(D3DSIO_MOV, oT(2), {v(5)}),
                  Op(D3DSIO_MOV, oT(3), {v(6)}), Op(D3DSIO_MOV, oT(4), {v(7)})});
    HostShader shader{declaration, function};
    ASSERT_TRUE(shader.Compiled());
    const ULONG cDwords = shader.Record().dwVertexDwords;
    // Position, two colours and five texture sets make eight slots of four dwords.
    ASSERT_EQ(cDwords, 32u);

    OutputRun output;
    shader.Run(vertices, output.Vertices(), 2);
    // Missing components are filled up to (0, 0, 0, 1), so the FLOAT1 4 arrives as 4, 0, 0, 1. A
    // colour is unpacked from ARGB into x = red to w = alpha, each divided by 255: 0xFF0080FF
    // gives 0, 128 / 255, 1, 1. UBYTE4 and the shorts keep their integer values.
    const double expected[2][32] = {
        {1, 2,           3, 1, 4, 0, 0, 1, 5,  6,   0, 1, 7,      8,     9, 10,
         0, 128 / 255.0, 1, 1, 1, 2, 3, 4, -2, 300, 0, 1, -32768, 32767, 0, -1},
        {-1, -2,         -3, 1, -4,  0, 0,   1, -5, -6, 0, 1, -7, -8, -9, -10,
         1,  64 / 255.0, 0,  0, 255, 0, 128, 7, 1,  -1, 0, 1, 5,  6,  7,  8},
    };
    // The second vertex is right only if the code moved on by 60 bytes of input and 128 bytes of
    // output.
    for (ULONG i = 0; i < 2; ++i) {
        for (ULONG k = 0; k < cDwords; ++k)
            EXPECT_TRUE(FloatNear(output.At(i, cDwords, k), expected[i][k], 1))
                << "vertex " << i << " dword " << k;
    }
    output.ExpectUntouchedBeyond(2, cDwords);
}

// Each program writes a few outputs, and everything else in the vertex must hold its default. The
// cases cover the outputs that share a dword with another slot and the masks that leave part of a
// slot alone.
TEST_F(HostShaders, LayOutTheOutputVertexAndFillWhatTheProgramLeaves) {
    const struct {
        const char* name;
        std::vector<Tokens> program;
        // Five slots, 20 dwords, are laid out even for a program that writes just the position.
        // Writing oT7 stretches the vertex to 3 + 8 = 11 slots, 44 dwords.
        ULONG cVertexDwords;
        // A dword is 4 * slot + component: fog is 4 * 2 + 3 = 11 and the point size 4 * 3 + 2 =
        // 14. In the m3x2 case the second row is the zero c1, so dword 5 must be 0 and not the
        // diffuse default of 1, while z and w keep that default.
        std::vector<std::pair<ULONG, float>> written;  // dword, value
    } cases[] = {
        {"position only", {Op(D3DSIO_MOV, oPos, {c(0)})}, 20, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"fog lands in the specular's w", {Op(D3DSIO_MOV, oFog.Mask("x"), {c(0)("y")})}, 20, {{11, 2}}},
        {"fog from a dot product", {Op(D3DSIO_DP3, oFog.Mask("x"), {c(0), c(0)})}, 20, {{11, 14}}},
        {"point size lands in the first texture set's z",
         {Op(D3DSIO_MOV, oPts.Mask("x"), {c(0)("z")})},
         20,
         {{14, 3}}},
        {"point size from a matrix row", {Op(D3DSIO_M4x4, oPts.Mask("x"), {c(0), c(0)})}, 20, {{14, 30}}},
        {"point size needs x in its mask", {Op(D3DSIO_MOV, oPts.Mask("y"), {c(0)})}, 20, {}},
        {"point size over oT0.z, the later stays",
         {Op(D3DSIO_MOV, oT(0), {c(0)}), Op(D3DSIO_MOV, oPts.Mask("x"), {c(0)("w")})},
         20,
         {{12, 1}, {13, 2}, {14, 4}, {15, 4}}},
        {"a matrix leaves the components beyond its rows to the defaults",
         {Op(D3DSIO_M3x2, oD(0), {c(0), c(0)})},
         20,
         {{4, 14}, {5, 0}}},
        {"oT7 makes the longest vertex", {Op(D3DSIO_MOV, oT(7).Mask("xw"), {c(0)})}, 44, {{40, 1}, {43, 4}}},
        {"colours and masks",
         {Op(D3DSIO_MOV, oD(0).Mask("y"), {c(0)}), Op(D3DSIO_MOV, oD(1).Mask("xz"), {c(0)})},
         20,
         {{5, 2}, {8, 1}, {10, 3}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function(test.program)};
        ASSERT_TRUE(shader.Compiled());
        ASSERT_EQ(shader.Record().dwVertexDwords, test.cVertexDwords);
        // Gives the products their values: dp3 of c0 with itself is 1 + 4 + 9 = 14, and the matrix
        // row of four adds 16 to make 30.
        shader.Area().aConstant[0] = {1, 2, 3, 4};
        const Vector4 input{};
        OutputRun output;
        shader.Run(input.data(), output.Vertices(), 1);
        for (ULONG k = 0; k < test.cVertexDwords; ++k) {
            // Opaque white for the diffuse colour, (0, 0, 0, 1) elsewhere.
            float expected = k / 4 == 1 || k % 4 == 3 ? 1.0f : 0.0f;
            // Replaces the default where the case lists this dword; a dword that is not listed
            // must hold the default exactly.
            for (const auto& [iDword, value] : test.written) {
                if (iDword == k) expected = value;
            }
            EXPECT_TRUE(FloatNear(output.At(0, test.cVertexDwords, k), expected, 0)) << "dword " << k;
        }
        output.ExpectUntouchedBeyond(1, test.cVertexDwords);
    }
}

// Spells out the complete routine for a one-instruction shader, so any change in the emitted code
// fails here. In these bytes ebx points at the register area, esi at the input vertex, edi at the
// output vertex, and ecx counts the vertices.
TEST_F(HostShaders, WriteThePrologueFetchStoresAndEpilogueAsBytes) {
    HostShader shader{Declaration({D3DVSDT_FLOAT3}), Function({Op(D3DSIO_MOV, oPos, {v(0)})})};
    ASSERT_TRUE(shader.Compiled());
    // The first 35 bytes save the control word at ebx + 0x8B4, set its rounding field to downwards
    // in a copy at 0x8B8, and load the copy. The floor of the address register and of exp relies
    // on that mode. The fetch goes through eax and edx and fills the missing w with 0x3F800000,
    // which is 1. Inputs start at 0x6C0, after 96 constants and 12 temporaries of 16 bytes each.
    std::vector<BYTE> expected = {
        0xD9, 0xBB, 0xB4, 0x08, 0, 0, 0x66, 0x8B, 0x83, 0xB4, 0x08, 0, 0, 0x25, 0xFF, 0xF3, 0, 0, 0x0D, 0, 4,
        0, 0, 0x89, 0x83, 0xB8, 0x08, 0, 0, 0xD9, 0xAB, 0xB8, 0x08, 0, 0,
        // the position
        0x8B, 0x86, 0, 0, 0, 0, 0x8B, 0x96, 4, 0, 0, 0, 0x89, 0x83, 0xC0, 6, 0, 0, 0x89, 0x93, 0xC4, 6, 0, 0,
        0x8B, 0x86, 8, 0, 0, 0, 0xBA, 0, 0, 0x80, 0x3F, 0x89, 0x83, 0xC8, 6, 0, 0, 0x89, 0x93, 0xCC, 6, 0, 0,
        // mov oPos, v0: four loads, four pop-stores from w down
        0xD9, 0x83, 0xC0, 6, 0, 0, 0xD9, 0x83, 0xC4, 6, 0, 0, 0xD9, 0x83, 0xC8, 6, 0, 0, 0xD9, 0x83, 0xCC, 6,
        0, 0, 0xD9, 0x9F, 12, 0, 0, 0, 0xD9, 0x9F, 8, 0, 0, 0, 0xD9, 0x9F, 4, 0, 0, 0, 0xD9, 0x9F, 0, 0, 0,
        0};
    // The 16 dwords behind the position are stored as immediates, ten bytes each: opcode, 32-bit
    // offset from edi, 32-bit value. The last two bytes turn 0 into 0x3F800000 for the diffuse
    // colour and each w. The offset goes up to 76, so one byte of it is enough here.
    for (ULONG k = 4; k < 20; ++k) {
        const bool bOne = k / 4 == 1 || k % 4 == 3;
        expected.insert(expected.end(), {0xC7, 0x87, BYTE(4 * k), 0, 0, 0, 0, 0, BYTE(bOne ? 0x80 : 0),
                                         BYTE(bOne ? 0x3F : 0)});
    }
    // The jump returns to the byte after the 35-byte prologue, and its distance counts from the
    // end of the jump itself. So the loop's length includes what is appended next: 12 bytes for
    // the two adds, 2 for the decrement, 6 for the jump. Taken before that insert, it is 290 - 35
    // + 20 = 275.
    const ULONG cbLoop = expected.size() - 35 + 12 + 2 + 6;
    // Steps esi by the 12 bytes of a FLOAT3 and edi by the 80 bytes of the output vertex, then
    // decrements ecx and jumps back while it is above zero.
    expected.insert(expected.end(),
                    {0x81, 0xC6, 12, 0, 0, 0, 0x81, 0xC7, 80, 0, 0, 0, 0xFF, 0xC9, 0x0F, 0x8F});
    // Unsigned negation wraps to the two's complement that the jump needs: -275 is 0xFFFFFEED,
    // written below lowest byte first as ED FE FF FF.
    const DWORD dwBack = -cbLoop;
    for (int i = 0; i < 4; ++i) expected.push_back(BYTE(dwBack >> 8 * i));
    // Loads the control word saved by the prologue, so the caller gets its rounding mode back, and
    // returns.
    expected.insert(expected.end(), {0xD9, 0xAB, 0xB4, 0x08, 0, 0, 0xC3});
    EXPECT_EQ(std::vector<BYTE>(shader.Code().begin(), shader.Code().end()), expected);
}

// The deepest pending result is stored without a pop when the next instruction reads it first.
TEST_F(HostShaders, TakeAResultThatIsReadRightAwayFromTheStack) {
    // Compiles the same two instructions with one difference: the add reads r0.x for 0 and r0.y
    // for any other argument.
    const auto codeOf = [](DWORD dwSwizzle) {
        HostShader shader{Declaration({D3DVSDT_FLOAT4}),
                          Function({Op(D3DSIO_MOV, r(0), {v(0)}),
                                    Op(D3DSIO_ADD, r(1), {r(0)(dwSwizzle ? "y" : "x"), c(0)("y")})})};
        EXPECT_TRUE(shader.Compiled());
        const auto code = shader.Code();
        // Copied out while the shader is alive, since it is destroyed when the lambda returns.
        std::vector<BYTE> bytes(code.begin(), code.end());
        return bytes;
    };
    // Looks for the part anywhere in the code, because fetches and defaults surround the
    // instructions under test.
    const auto contains = [](const std::vector<BYTE>& code, std::initializer_list<BYTE> part) {
        return std::search(code.begin(), code.end(), part.begin(), part.end()) != code.end();
    };
    // Values are loaded from x to w, so x lies deepest and is the last to be stored. Reading r0.x
    // next lets the final store keep it on the stack, which saves a load.
    const std::vector<BYTE> kept = codeOf(0);
    EXPECT_TRUE(
        contains(kept, {0xD9, 0x9B, 0x0C, 6,    0,    0,    0xD9, 0x9B, 0x08, 6,    0,    0, 0xD9, 0x9B, 0x04,
                        6,    0,    0,    0xD9, 0x93, 0x00, 6,    0,    0,    0xD8, 0x83, 4, 0,    0,    0}))
        << "fstp r0.w, r0.z, r0.y, fst r0.x, fadd c0.y";
    // Here the add wants y, which is popped before x. So x is popped as well, and y has to be
    // loaded back from its register.
    const std::vector<BYTE> loaded = codeOf(1);
    EXPECT_TRUE(
        contains(loaded, {0xD9, 0x9B, 0x00, 6, 0, 0, 0xD9, 0x83, 0x04, 6, 0, 0, 0xD8, 0x83, 4, 0, 0, 0}))
        << "fstp r0.x, fld r0.y, fadd c0.y";
}

// Each row but the last works on copies of the four values; the last takes the values themselves.
TEST_F(HostShaders, WriteTheBytesOfAMatrixProduct) {
    // The vector comes from v0 and the four rows from c1 to c4, which lie at offsets 16 to 64 of
    // the register area.
    HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function({Op(D3DSIO_M4x4, r(0), {v(0), c(1)})})};
    ASSERT_TRUE(shader.Compiled());
    std::vector<BYTE> expected;
    for (BYTE k = 0; k < 4; ++k) expected.insert(expected.end(), {0xD9, 0x83, BYTE(0xC0 + 4 * k), 6, 0, 0});
    for (BYTE row = 0; row < 4; ++row) {
        // Four times fld st(3): each push moves the next value into st(3), so the copies come out
        // in the same order as the originals. Four originals and four copies fill all eight x87
        // registers, which leaves no room for anything else. The last row consumes the originals
        // and so leaves the stack empty.
        if (row < 3) expected.insert(expected.end(), {0xD9, 0xC3, 0xD9, 0xC3, 0xD9, 0xC3, 0xD9, 0xC3});
        // Offset of the row's constant: row 0 is c1 at 16, row 3 is c4 at 64. The largest offset
        // used, 64 + 12 = 76, still fits in one byte.
        const BYTE j = 16 * (row + 1);
        // Multiplies w, z, y and x in turn, bringing each to the top with an fxch, and then sums
        // them as (x + w) + (y + z). The order of the additions matters, since another one could
        // round differently. The final fstp stores the sum in r0's component for this row, from
        // offset 0x600 on.
        expected.insert(expected.end(), {0xD8,
                                         0x8B,
                                         BYTE(j + 12),
                                         0,
                                         0,
                                         0,
                                         0xD9,
                                         0xC9,
                                         0xD8,
                                         0x8B,
                                         BYTE(j + 8),
                                         0,
                                         0,
                                         0,
                                         0xD9,
                                         0xCA,
                                         0xD8,
                                         0x8B,
                                         BYTE(j + 4),
                                         0,
                                         0,
                                         0,
                                         0xD9,
                                         0xCB,
                                         0xD8,
                                         0x8B,
                                         j,
                                         0,
                                         0,
                                         0,
                                         0xD9,
                                         0xCA,
                                         0xDE,
                                         0xC3,
                                         0xDE,
                                         0xC1,
                                         0xDE,
                                         0xC1,
                                         0xD9,
                                         0x9B,
                                         BYTE(4 * row),
                                         6,
                                         0,
                                         0});
    }
    const auto code = shader.Code();
    EXPECT_NE(std::search(code.begin(), code.end(), expected.begin(), expected.end()), code.end());
}

// An infinity is stored as an integer and jumped over; any other value is split into floor and fraction.
TEST_F(HostShaders, WriteTheBytesOfAnExponent) {
    // The source is c0.w, at offset 12, and all four components of r0 receive the same result.
    HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function({Op(D3DSIO_EXP, r(0), {c(0)("w")})})};
    ASSERT_TRUE(shader.Compiled());
    // For minus infinity the xor leaves 0 in edx, the right result, and je skips 14 bytes to the
    // integer stores; plus infinity falls through to them with its own bits. Otherwise jne skips
    // those stores and their jump, 24 + 2 bytes. The fist rounds down, so the fraction is at least
    // 0 and below 1, within the range f2xm1 accepts. For 3.5 the floor is 3 and the fraction 0.5:
    // 2^0.5 = 1.4142, scaled by 2^3, is 11.3137. The jump of 60 clears this whole x87 part.
    const std::vector<BYTE> expected = {0xBA, 0,    0,    0x80, 0xFF, 0x33, 0x93, 12,   0,    0,
                                        0,    0x74, 14,  // mov edx, -inf; xor; je
                                        0xC7, 0xC2, 0,    0,    0x80, 0x7F, 0x3B, 0x93, 12,   0,
                                        0,    0,    0x75, 26,  // mov edx, +inf; cmp; jne
                                        0x89, 0x93, 0,    6,    0,    0,    0x89, 0x93, 4,    6,
                                        0,    0,    0x89, 0x93, 8,    6,    0,    0,   // mov r0.x, .y, .z
                                        0x89, 0x93, 12,   6,    0,    0,    0xEB, 60,  // mov r0.w; jmp
                                        0xD9, 0xE8, 0xD9, 0x83, 12,   0,    0,    0,    0xDB, 0x93,
                                        0xC0, 7,    0,    0,  // fld1; fld c0.w; fist
                                        0xDB, 0x83, 0xC0, 7,    0,    0,    0xDC, 0xE9, 0xD9, 0xC9,
                                        0xD9, 0xF0, 0xD8, 0xC2,  // fild; the fraction; f2xm1
                                        0xD9, 0xFD, 0xD9, 0xCA, 0xDD, 0xD8, 0xDD, 0xD8,  // fscale; drop two
                                        0xD9, 0x93, 0,    6,    0,    0,    0xD9, 0x93, 4,    6,
                                        0,    0,    0xD9, 0x93, 8,    6,    0,    0,  // fst r0.x, .y, .z
                                        0xD9, 0x9B, 12,   6,    0,    0};             // fstp r0.w
    const auto code = shader.Code();
    EXPECT_NE(std::search(code.begin(), code.end(), expected.begin(), expected.end()), code.end());
}

// A reciprocal of a reciprocal root is a plain square root, so the pair can be computed in one go
// without storing the value in between. The cases tell from r1.w whether that happened.
TEST_F(HostShaders, FuseAReciprocalOfARootOnlyWhenNothingElseNeedsTheRoot) {
    const struct {
        const char* name;
        std::vector<Tokens> program;
        // Still 99 when the pair was fused, because r1 was then not written. A value of 0.25 = 1 /
        // sqrt(16) shows that the root was stored, as a later read or a different operand
        // requires.
        float r1w;  // after the run
        // The result has to be the same whether or not the pair is fused: 1 / 0.25 = 4. The
        // negated read gives -4, and the read of r1.z gives the reciprocal of the 99 put there
        // before the run.
        float r2x;
    } cases[] = {
        {"rsq then rcp",
         {Op(D3DSIO_RSQ, r(1).Mask("w"), {c(0)("x")}), Op(D3DSIO_RCP, r(2).Mask("x"), {r(1)("w")})},
         kKept,
         4},
        {"rcp then rsq",
         {Op(D3DSIO_RCP, r(1).Mask("w"), {-c(0)("x")}), Op(D3DSIO_RSQ, r(2).Mask("x"), {r(1)("w")})},
         kKept,
         4},
        {"read later",
         {Op(D3DSIO_RSQ, r(1).Mask("w"), {c(0)("x")}), Op(D3DSIO_RCP, r(2).Mask("x"), {r(1)("w")}),
          Op(D3DSIO_MOV, r(3), {r(1)})},
         0.25,
         4},
        {"negated",
         {Op(D3DSIO_RSQ, r(1).Mask("w"), {c(0)("x")}), Op(D3DSIO_RCP, r(2).Mask("x"), {-r(1)("w")})},
         0.25,
         -4},
        {"another component",
         {Op(D3DSIO_RSQ, r(1).Mask("w"), {c(0)("x")}), Op(D3DSIO_RCP, r(2).Mask("x"), {r(1)("z")})},
         0.25,
         1 / 99.0f},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function(test.program)};
        ASSERT_TRUE(shader.Compiled());
        // In the second case rcp sees -16, and rsq still gives 4 because it takes the absolute
        // value of its operand.
        shader.Area().aConstant[0] = {16, 0, 0, 0};
        // Fills all temporaries, not just r1, so that an unwritten component has a known value
        // when a program reads it or the test looks at it.
        for (auto& temporary : shader.Area().aTemporary) temporary.fill(kKept);
        shader.RunOnce();
        EXPECT_TRUE(FloatNear(shader.Area().aTemporary[1][3], test.r1w, 1));
        EXPECT_TRUE(FloatNear(shader.Area().aTemporary[2][0], test.r2x, 1));
    }
}

TEST_F(HostShaders, RefuseOperandsOutsideTheirRegistersAndCodeBeyondTheBuffer) {
    // Most of these lie one step past an edge. A matrix takes its rows from consecutive registers,
    // so m4x4 from c93 would need c96, and m3x4 from r9 would need r12. The accepted program
    // further down holds the counterparts: c92 for four rows and r9 for three.
    const struct {
        const char* name;
        Tokens instruction;
    } cases[] = {
        {"temporary 12", Op(D3DSIO_MOV, r(0), {r(12)})},
        {"into temporary 12", Op(D3DSIO_MOV, r(12), {r(0)})},
        {"input 16", Op(D3DSIO_MOV, r(0), {v(16)})},
        {"constant 96", Op(D3DSIO_ADD, r(0), {c(0), c(96)})},
        {"a constant beyond every register", Op(D3DSIO_ADD, r(0), {c(0), c(4095).Relative()})},
        {"matrix rows beyond the constants", Op(D3DSIO_M4x4, r(0), {v(0), c(93)})},
        {"matrix rows beyond the temporaries", Op(D3DSIO_M3x4, r(0), {v(0), r(9)})},
        {"oT8 even with an empty mask", Op(D3DSIO_MOV, oT(8).Mask(""), {r(0)})},
        {"oD2", Op(D3DSIO_MOV, oD(2), {r(0)})},
        {"an output as a source", Op(D3DSIO_MOV, r(0), {oPos})},
        {"the address register as a source", Op(D3DSIO_MOV, r(0), {a0})},
        {"a relative input", Op(D3DSIO_MOV, r(0), {v(0).Relative()})},
        {"a relative temporary", Op(D3DSIO_ADD, r(0), {c(0), r(1).Relative()})},
        {"the address register written by add", Op(D3DSIO_ADD, a0.Mask("x"), {c(0), c(1)})},
        {"lrp with an empty mask", Op(D3DSIO_LRP, r(0).Mask(""), {c(0), c(1), c(2)})},
        {"frc with an empty mask", Op(D3DSIO_FRC, r(0).Mask(""), {c(0)})},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function({test.instruction})};
        // The parser must accept the tokens, so that the refusal checked next is known to come
        // from the compiler.
        EXPECT_TRUE(shader.Parsed());
        EXPECT_FALSE(shader.Compiled());
    }
    // Empty masks are no error for the others, and what lies at the edges of the files resolves.
    EXPECT_TRUE(
        HostShader(
            Declaration({D3DVSDT_FLOAT4}),
            Function({Op(D3DSIO_MAD, r(11), {v(15), c(95), c(0).Relative()}),
                      Op(D3DSIO_M4x4, oT(7), {r(11), c(92)}), Op(D3DSIO_M3x3, r(1), {r(11), r(9)}),
                      Op(D3DSIO_M3x4, r(2), {r(11), c(92)("wzyx")}),
                      Op(D3DSIO_DP4, r(0).Mask(""), {c(0), c(1)}), Op(D3DSIO_EXP, r(0).Mask(""), {c(0)})}))
            .Compiled());

    // Relative operands take the most code: so many of them do not fit.
    std::vector<Tokens> longest(127,
                                Op(D3DSIO_MAD, r(0), {c(0).Relative(), c(1).Relative(), c(2).Relative()}));
    // 127 copies pass the parser, so what stops them is the size of the code they produce.
    const HostShader tooLong{Declaration({D3DVSDT_FLOAT4}), Function(longest)};
    EXPECT_TRUE(tooLong.Parsed());
    EXPECT_FALSE(tooLong.Compiled());
    // The same instruction repeated 40 times compiles, which shows that the length was the reason
    // and not the operands.
    longest.resize(40);
    EXPECT_TRUE(HostShader(Declaration({D3DVSDT_FLOAT4}), Function(longest)).Compiled());
}

// In both calls the output must stay as it was. The emitted loop tests its count at the bottom and
// would process one vertex even for a count of 0, so that count has to be turned away before the
// loop is entered.
TEST_F(HostShaders, RunNothingForNoVertexOrForMoreThanOneStream) {
    const Tokens function = Function({Op(D3DSIO_MOV, oPos, {v(0)})});
    HostShader oneStream{Declaration({D3DVSDT_FLOAT4}), function};
    HostShader twoStreams{{D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT4), D3DVSD_STREAM(1),
                           D3DVSD_REG(1, D3DVSDT_FLOAT4), D3DVSD_END()},
                          function};
    // Without this, a refused shader could leave the output untouched and the test would pass for
    // the wrong reason.
    ASSERT_TRUE(twoStreams.Compiled());
    const Vector4 input{1, 2, 3, 4};
    OutputRun output;
    oneStream.Run(input.data(), output.Vertices(), 0);
    twoStreams.Run(input.data(), output.Vertices(), 1);
    output.ExpectUntouchedBeyond(0, 20);
}

// The routine masks the exceptions for its run, whatever the caller's word, and leaves no flag raised.
TEST_F(HostShaders, MaskTheExceptionsForTheRunAndGiveTheWordBack) {
    HostShader shader{
        Declaration({D3DVSDT_FLOAT4}),
        Function({Op(D3DSIO_RCP, r(0), {c(0)("x")}), Op(D3DSIO_LOG, r(1), {c(0)("y")}),
                  Op(D3DSIO_FRC, r(2), {c(0)("z")}), Op(D3DSIO_MUL, oPos, {c(0)("w"), c(0)("w")})})};
    ASSERT_TRUE(shader.Compiled());
    // Chosen to raise exceptions: the rcp divides by zero, and 1e30 squared is 1e60, too large for
    // the float that oPos stores.
    shader.Area().aConstant[0] = {0, -1, 1e30f, 1e30f};
    const x87::ControlWordGuard masked;
    // Clearing the low six bits unmasks all six exceptions, and the rounding field stays at toward
    // zero. That differs from the routine's rounding down, so a word that is not given back is
    // noticed.
    constexpr WORD kUnmasked = 0x0F7F & ~0x3F;  // round toward zero, every exception unmasked
    x87::SetControlWord(kUnmasked);
    shader.RunOnce();
    WORD wStatus;
    // The form without a wait reads the status without first delivering a pending exception, so a
    // flag left raised is reported by the check below and does not trap here.
    asm volatile("fnstsw %0" : "=m"(wStatus));
    EXPECT_EQ(wStatus & 0x3F, 0) << "exception flags left raised";
    EXPECT_EQ(x87::ControlWord(), kUnmasked);
    // Comes after the caller's word has been checked and before the float comparison, which would
    // otherwise run with the exceptions unmasked.
    x87::SetControlWord(x87::ControlWord() | x87::kMaskAllExceptions);
    EXPECT_EQ(shader.Area().aTemporary[0][0], kInf);
}

}  // namespace

namespace {

TEST_F(HostShaders, TakeOneCompilerObjectAndOneCopyOfTheCode) {
    // Clears what the machine counted before, so that the two allocations below belong to this
    // shader alone.
    machine.counters = {};
    {
        HostShader shader{Declaration({D3DVSDT_FLOAT4}), Function({Op(D3DSIO_M4x4, oPos, {v(0), c(0)})})};
        ASSERT_TRUE(shader.Compiled());
        // One for the compiler object, which is freed once the code is done, and one for the code,
        // which lives as long as the shader. That is why a single block is left on the next line.
        EXPECT_EQ(machine.counters.allocations, 2);
        EXPECT_EQ(machine.engine.LivePoolBlocks(), 1) << "the compiler object is gone";
    }
    // Checked after the inner scope has closed, so it shows that the shader's destructor released
    // the code.
    EXPECT_EQ(machine.engine.LiveObjects(), "");

    machine.failures.FailStep(1);
    HostShader refused{Declaration({D3DVSDT_FLOAT4}), Function({Op(D3DSIO_MOV, oPos, {v(0)})})};
    // Proves that the injected failure was reached, so the refusal below is its consequence.
    EXPECT_TRUE(machine.failures.Fired());
    EXPECT_FALSE(refused.Compiled());
    // The refused shader is still in scope here, so the failed compile must have released what it
    // took by itself and not left it to the destructor.
    EXPECT_EQ(machine.engine.LiveObjects(), "");
}

// Operand tokens as an application may send them. Hostile ones go beyond their register files, carry flags
// where they mean nothing, or are anything at all.
DWORD RandomSource(Random& random, bool bHostile) {
    // An arbitrary token keeps its top bit set, which marks it as a parameter. Without that bit it
    // would be read as an opcode and the instruction boundaries would shift.
    if (bHostile && random.OneIn(25)) return random.Next() | D3DSP_PARAMETER;
    const DWORD dwType = bHostile && random.OneIn(10)
                             ? random.OneOf({D3DSPR_ADDR, D3DSPR_RASTOUT, D3DSPR_TEXCRDOUT})
                             : random.OneOf({D3DSPR_TEMP, D3DSPR_INPUT, D3DSPR_CONST});
    // Highest valid index of the file. The types that are picked just for hostile operands fall
    // through to 95, which is far beyond their few registers.
    const int highest = dwType == D3DSPR_TEMP ? 11 : dwType == D3DSPR_INPUT ? 15 : 95;
    // The bool adds 1 to the upper bound, so hostile operands can name r12, v16 or c96. The byte
    // shifted by 16 is a random swizzle, two bits for each component.
    DWORD dwToken =
        D3DSP_PARAMETER | dwType | random.Between(0, highest + bHostile) | random.Between(0, 255) << 16;
    if (random.OneIn(3)) dwToken |= D3DSPSM_NEG;
    // Ordinary programs make only constants relative; hostile ones may set the flag on any type,
    // where the compiler has to refuse it or cope.
    if ((dwType == D3DSPR_CONST && random.OneIn(3)) || (bHostile && random.OneIn(20)))
        dwToken |= D3DVS_ADDRMODE_RELATIVE;
    return dwToken;
}

// Writes a temporary, an output or the address register under any of the 16 masks, the empty one
// included.
DWORD RandomDest(Random& random, bool bHostile, DWORD dwOpcode) {
    if (bHostile && random.OneIn(25)) return random.Next() | D3DSP_PARAMETER;
    // Temporaries are listed twice to be picked twice as often, so that later instructions have
    // results to read. The address register must stay last, since the pick below leaves it out by
    // its index.
    const struct {
        DWORD dwType;
        int highest;
    } files[] = {{D3DSPR_TEMP, 11},   {D3DSPR_TEMP, 11},     {D3DSPR_RASTOUT, 2},
                 {D3DSPR_ATTROUT, 1}, {D3DSPR_TEXCRDOUT, 7}, {D3DSPR_ADDR, 0}};
    // Index 5, the address register, is offered to mov alone unless the program is hostile,
    // because the compiler refuses other instructions that write a0.
    const auto& file = files[random.Between(0, dwOpcode == D3DSIO_MOV || bHostile ? 5 : 4)];
    return D3DSP_PARAMETER | file.dwType | random.Between(0, file.highest + bHostile) |
           random.Between(0, 15) << 16;
}

float RandomValue(Random& random) {
    // One value in eight is special. Of these, 3e9 and 1e30 exceed a signed 32-bit integer, which
    // puts the conversions behind floors and addresses to the test.
    if (random.OneIn(8)) return random.OneOf({0.0f, -0.0f, kInf, -kInf, kNan, 1e30f, -1e-30f, 3e9f});
    // Multiples of 1/256 between -15.625 and 15.625, which a float holds exactly.
    return random.Between(-4000, 4000) / 256.0f;
}

// Does not judge results: it asks that the tokens parse, that a compiled program stays within its
// two output vertices and that it leaves its constants unchanged, even when infinities or NaNs end
// up in a0.
TEST_F(HostShaders, RunWhatApplicationsSendWithinTheirOwnAreas) {
    constexpr DWORD kOpcodes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                                  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 78, 79};
    Random random{870};
    int compiled = 0;
    for (int round = 0; round < 400 && !HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        Tokens declaration{D3DVSD_STREAM(0)};
        const int cElements = random.Between(1, 4);
        for (int i = 0; i < cElements; ++i)
            declaration.push_back(D3DVSD_REG(random.Between(0, 15), random.Between(0, 7)));
        declaration.push_back(D3DVSD_END());
        const bool bHostile = random.OneIn(4);
        std::vector<Tokens> program;
        for (int i = random.Between(1, 12); i > 0; --i) {
            const DWORD dwOpcode = random.Pick(kOpcodes);
            // Expp and logp have token values away from the other opcodes, so they are mapped by
            // hand; the others convert directly. The enum value is needed here to learn how many
            // operands to append.
            const ShaderOpcode opcode = dwOpcode == D3DSIO_EXPP   ? ShaderOpcode::Expp
                                        : dwOpcode == D3DSIO_LOGP ? ShaderOpcode::Logp
                                                                  : ShaderOpcode{dwOpcode};
            Tokens instruction{dwOpcode};
            // A nop stands alone, without a destination or sources.
            if (opcode != ShaderOpcode::Nop) instruction.push_back(RandomDest(random, bHostile, dwOpcode));
            for (ULONG s = 0; s < SourceCount(opcode); ++s)
                instruction.push_back(RandomSource(random, bHostile));
            program.push_back(instruction);
        }

        HostShader shader{declaration, Function(program)};
        ASSERT_TRUE(shader.Parsed());
        // A refusal is a valid answer here, even for a program that is not hostile: lrp or frc may
        // have drawn an empty mask. The count at the end keeps this from hiding a compiler that
        // refuses too much.
        if (!shader.Compiled()) continue;
        ++compiled;
        ShaderRegisterArea& area = shader.Area();
        for (Vector4& constant : area.aConstant)
            std::ranges::generate(constant, [&] { return RandomValue(random); });
        // Copied before the run, as the area holds the very constants that the code reads.
        const std::vector<Vector4> constants(std::begin(area.aConstant), std::end(area.aConstant));
        // Four elements of at most four dwords make 16 dwords a vertex, so two vertices never read
        // past the end.
        std::array<float, 2 * 16> input;
        std::ranges::generate(input, [&] { return RandomValue(random); });
        const ULONG cDwords = shader.Record().dwVertexDwords;
        OutputRun output;
        shader.Run(input.data(), output.Vertices(), 2);
        output.ExpectUntouchedBeyond(2, cDwords);
        EXPECT_TRUE(std::ranges::equal(constants, area.aConstant, [](const Vector4& a, const Vector4& b) {
            // Compares bits, since a NaN is unequal to itself and -0 equals 0: a comparison of
            // floats would fail on an untouched NaN and miss a changed sign of zero.
            return std::memcmp(a.data(), b.data(), sizeof(a)) == 0;
        })) << "a constant was written";
    }
    // More than half of the 400 programs have to compile, or the checks above would have had too
    // little to run on.
    EXPECT_GT(compiled, 200);
}

}  // namespace
