// The first pass of the vertex engine's shader compiler: the nodes that it makes of shaders written in the
// vs.1.1 language, the dot-product runs that it fuses, the shaders that it refuses, and the scratch registers
// that it leaves to the code generators.
#include "vertex_engine/compiler_zlmr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/random.h"
#include "vertex_engine/instruction_fusion.h"
#include "vertex_engine/microcode.h"
#include "vertex_engine/shader_parser.h"

namespace {

using testing::ElementsAre;

// Under this declaration the tests expect v0, v1 and v2 in engine registers 0, 4 and 6, so an
// operand's `dwReg` below is not the shader's own number for an input.
constexpr const char* kDeclaration = "stream 0\n v0 float3\n v1 d3dcolor\n v2 float2";

// One shader taken through parsing and `pfnCompile`, kept alive for inspection. The compiler is
// made from `*shader`, so `shader` is declared first and is destroyed last, and holding it by
// pointer keeps its address when a FirstPass is moved. `bCompiled` stays false both when no
// compiler could be made and when the compile was refused.
struct FirstPass {
    std::unique_ptr<VertexShaderRecord> shader = std::make_unique<VertexShaderRecord>();
    ShaderCompilerPtr compiler;
    bool bCompiled = false;

    // An unchecked downcast, which holds because `Compile` fills `compiler` from
    // CreateCompilerZLMR alone. `compiler` must not be null here.
    CompilerZLMR& Zlmr() const { return static_cast<CompilerZLMR&>(*compiler); }

    // Follows the compiler's linked list in program order. The pointers are borrowed and last only
    // as long as the compiler does.
    std::vector<const IntermediateInst*> Nodes() const {
        std::vector<const IntermediateInst*> nodes;
        for (const IntermediateInst* pNode = Zlmr().pInstHead; pNode; pNode = pNode->pNext)
            nodes.push_back(pNode);
        return nodes;
    }
    // Walks the list again on each call; `at` throws when the pass made fewer nodes than a test
    // expects, instead of reading past the end.
    const IntermediateInst& Node(size_t i) const { return *Nodes().at(i); }
};

// Returns void because the ASSERT macros need it; a failed one leaves this function and marks the
// test as failed. Both texts are assembled before or between the parses, and the declaration goes
// into the record before the function that refers to its inputs.
void Parse(VertexShaderRecord& shader, std::string_view function, std::string_view declaration) {
    const sim::VsAssembly tokens = sim::AssembleVertexShader(function);
    ASSERT_TRUE(tokens) << tokens.error;
    const sim::VsAssembly declared = sim::AssembleVertexDeclaration(declaration);
    ASSERT_TRUE(declared) << declared.error;
    ASSERT_TRUE(ZLMVS_ParseDeclaration(shader, declared.tokens));
    ASSERT_TRUE(ZLMVS_ParseFunction(shader, tokens.tokens));
}

// `damage` may change the parsed instructions before the compiler sees them.
template <typename Damage>
FirstPass Compile(std::string_view function, std::string_view declaration, Damage damage) {
    FirstPass pass;
    // The version line is added here, so callers pass bare instructions.
    Parse(*pass.shader, std::string{"vs.1.1\n"} + std::string{function}, declaration);
    // Runs on the stored tokens, after the assembler and the parser are done with them, so it can
    // bring in operands that no source text has to express.
    damage(*pass.shader);
    pass.compiler.reset(CreateCompilerZLMR(*pass.shader));
    // Creation fails when the compiler object cannot be allocated; the caller then sees a null
    // `compiler` and `bCompiled` false.
    if (!pass.compiler) return pass;
    pass.bCompiled = pass.compiler->pfnCompile(*pass.compiler);
    return pass;
}

// The common case, with a `damage` that does nothing. The template above needs three arguments, so
// shorter calls can only land here.
FirstPass Compile(std::string_view function, std::string_view declaration = kDeclaration) {
    return Compile(function, declaration, [](VertexShaderRecord&) {});
}

// Lists a ring from its oldest entry to its newest, wrapping at 32 places: a head of 30 and a
// count of 4 read places 30, 31, 0 and 1.
std::vector<DWORD> Contents(const RegisterRing& ring) {
    std::vector<DWORD> registers;
    for (DWORD k = 0; k < ring.dwCount; ++k) registers.push_back(ring.abRegister[(ring.dwHead + k) % 32]);
    return registers;
}

// Both ends are included, so Range(7, 9) is 7, 8, 9; a first above the last gives an empty list.
std::vector<DWORD> Range(DWORD dwFirst, DWORD dwLast) {
    std::vector<DWORD> registers;
    for (DWORD i = dwFirst; i <= dwLast; ++i) registers.push_back(i);
    return registers;
}

// Each test gets a machine of its own, so pool counts and armed failures don't carry over. A
// FirstPass local to a test body is destroyed before the machine.
class ZlmrFirstPass : public testing::Test {
protected:
    sim::Machine machine;
};

// What one operand came to, in the fields that the later passes read.
struct OperandView {
    // The engine's number: temporaries start at 18, so r3 is 21, while a constant keeps its own
    // index.
    DWORD dwReg;
    // 0 for temporaries and inputs alike, 1 for outputs, 2 for constants and 6 for the address
    // register.
    DWORD dwFile;
    // Tells an input from a temporary, which share file 0: 1 when the operand is reached through a
    // slot, 0 when it sits in a register.
    DWORD bMemory;
    // 1 when the slot itself delivers the swizzle. A swizzle such as .xzyw, or an input with
    // missing components, leaves it 0.
    DWORD bHwSwizzle;
    DWORD dwSwzFamily;
    BYTE bComp;
    // A mask with x as bit 0: a float3 lacks w and gives 8, a float2 lacks z and w and gives 12, a
    // float1 gives 14.
    DWORD dwMissingComps;
    DWORD bPackedColor;
    // 0 for an operand indexed by a0.x.
    DWORD bAbsolute;

    // Compares all members, so a field added to the struct joins the comparison by itself; `View`
    // has to be extended by hand.
    bool operator==(const OperandView&) const = default;
};

// Filled by position, so the order here must follow the order of the struct's members.
OperandView View(const InstOperand& operand) {
    return {operand.dwReg,          operand.dwFile,       operand.bMemory,
            operand.bHwSwizzle,     operand.dwSwzFamily,  operand.bComp,
            operand.dwMissingComps, operand.bPackedColor, operand.bAbsolute};
}

// GoogleTest finds this by argument-dependent lookup and prints readable failures with it. The
// `int` conversion matters because a BYTE would be streamed as a character.
std::ostream& operator<<(std::ostream& out, const OperandView& view) {
    return out << "{reg " << view.dwReg << ", file " << view.dwFile << ", memory " << view.bMemory << ", hw "
               << view.bHwSwizzle << ", family " << view.dwSwzFamily << ", comp " << int{view.bComp}
               << ", missing " << view.dwMissingComps << ", packed " << view.bPackedColor << ", absolute "
               << view.bAbsolute << "}";
}

// Each case is a single instruction, so the node's totals come from that instruction alone, and
// the operand of interest is its last source.
TEST_F(ZlmrFirstPass, DecodesEachSourceToItsRegisterFileAndSlotSwizzle) {
    struct Case {
        const char* declaration;
        const char* instruction;
        OperandView source;  // the last source of the one instruction
        // One byte per source, the first source lowest: 4 for an operand in a slot, plus 2 when
        // the slot delivers the swizzle. `add r0, v0, c7.wzyx` has both in both sources and gives
        // 0x606; `add r0, r1, c5.yyyy` has a temporary first and gives 0x600.
        DWORD dwInstInfo;
        // The slots that the instruction needs. Temporaries take none, so `mov r0, r3.yyyy` counts
        // 0 and `add r0, v0, c7.wzyx` counts 2.
        DWORD dwSetupCount;
        DWORD bAllAbsolute;
    };
    // Input registers follow the place and type of the element, not the number of the v register:
    // with v3 declared before v0, v3 is in register 0 and v0 in register 1.
    const Case kCases[] = {
        {kDeclaration, "add r0, r1, c5.yyyy", {5, 2, 1, 1, 0, 1, 0, 0, 1}, 0x600, 1, 1},
        {kDeclaration, "add r0, v0, c7.wzyx", {7, 2, 1, 1, 1, 3, 0, 0, 1}, 0x606, 2, 1},
        {kDeclaration, "mov r0, r3.yyyy", {21, 0, 0, 0, 0, 0, 0, 0, 1}, 0, 0, 1},
        // A swizzle outside the eight that a slot delivers.
        {kDeclaration, "mov r0, c2.xzyw", {2, 2, 1, 0, 1, 0, 0, 0, 1}, 0x4, 1, 1},
        {kDeclaration, "mov r0, v2.yxwz", {6, 0, 1, 1, 1, 1, 0, 0, 1}, 0x6, 1, 1},
        // Weights and normals leave out what their type lacks, which a slot cannot make up.
        {"stream 0\n v0 float3\n v3 float3", "mov r0, v3.wwww", {1, 0, 1, 0, 1, 0, 8, 0, 1}, 0x4, 1, 1},
        {"stream 0\n v0 float3\n v1 float4\n v2 float1",
         "mov r0, v2",
         {2, 0, 1, 0, 1, 0, 14, 0, 1},
         0x4,
         1,
         1},
        // Each register keeps the gaps of its own element, whatever the order of declaration.
        {"stream 0\n v3 float3\n v0 float2", "mov r0, v0", {1, 0, 1, 0, 1, 0, 12, 0, 1}, 0x4, 1, 1},
        {"stream 0\n v3 float3\n v0 float2", "mov r0, v3", {0, 0, 1, 1, 1, 0, 0, 0, 1}, 0x6, 1, 1},
        {"stream 0\n v0 float3\n v5 ubyte4", "mov r0, v5.xxxx", {4, 0, 1, 0, 1, 0, 0, 1, 1}, 0x4, 1, 1},
        {"stream 0\n v0 float3\n v5 ubyte4", "add r0, r1, v5", {4, 0, 1, 0, 1, 0, 0, 1, 1}, 0x400, 1, 1},
        // A relative source is reached through the prologue's slot, which delivers it as it stands.
        {kDeclaration, "mov r0, c[a0.x + 3].yyyy", {3, 2, 1, 0, 0, 1, 0, 0, 0}, 0x4, 1, 0},
        {kDeclaration, "mov r0, c[a0.x + 3]", {3, 2, 1, 1, 1, 0, 0, 0, 0}, 0x6, 1, 0},
        {kDeclaration, "mov a0.x, c4.x", {4, 2, 1, 1, 0, 0, 0, 0, 1}, 0x6, 1, 1},
    };
    for (const Case& test : kCases) {
        const FirstPass pass = Compile(test.instruction, test.declaration);
        ASSERT_TRUE(pass.bCompiled) << test.instruction;
        ASSERT_EQ(pass.Nodes().size(), 1u);
        const IntermediateInst& node = pass.Node(0);
        // `mov` has one source, giving index 0, and `add` has two, giving index 1.
        const ULONG iLast = SourceCount(static_cast<ShaderOpcode>(node.dwOpcode)) - 1;
        EXPECT_EQ(View(node.Src[iLast]), test.source) << test.instruction << " in " << test.declaration;
        EXPECT_EQ(node.dwInstInfo, test.dwInstInfo) << test.instruction;
        EXPECT_EQ(node.dwSetupCount, test.dwSetupCount) << test.instruction;
        EXPECT_EQ(node.bAllAbsolute, test.bAllAbsolute) << test.instruction;
        // The flag belongs to the whole compiler. It can be compared with one operand because no
        // other source in these cases is a packed colour.
        EXPECT_EQ(pass.Zlmr().bHasPackedColor, test.source.bPackedColor) << test.instruction;
    }
}

// The engine's output registers differ from the shader's order: oPos is 7, oD0 is 6, oD1 is 2, oT0
// is 3 and oT1 is 4.
TEST_F(ZlmrFirstPass, PutsEachOutputInItsRegisterAndDecodesItsMask) {
    struct Case {
        const char* instruction;
        DWORD dwReg;
        // Bits run from x as 1 to w as 8, so .yzw is 0xE. `bComp` is then the lowest component
        // written, here 1, and a full mask takes a single step where .yzw takes three.
        DWORD dwWriteMask;
        DWORD bScalarOut;
        DWORD dwWriteSteps;
        BYTE bComp;
    };
    const Case kCases[] = {
        {"mov oPos, v0", 7, 0xF, 0, 1, 0},
        {"mov oD0.xz, v1", 6, 0x5, 0, 2, 0},
        {"mov oD1.yzw, v1", 2, 0xE, 0, 3, 1},
        {"mov oT0.zw, v2", 3, 0xC, 0, 2, 2},
        {"mov oT1.y, v2", 4, 0x2, 0, 1, 1},
        // Fog is the w of the specular colour, the point size the z of the first coordinates; both are one
        // value, whatever the mask says.
        {"mov oFog.x, v0", 2, 0x8, 1, 1, 3},
        {"mov oPts.x, v0", 3, 0x4, 1, 1, 2},
        {"mov oPts.z, v0", 3, 0x4, 1, 1, 2},
    };
    for (const Case& test : kCases) {
        const FirstPass pass = Compile(test.instruction);
        ASSERT_TRUE(pass.bCompiled) << test.instruction;
        const InstOperand& dest = pass.Node(0).Dst;
        EXPECT_EQ((std::vector<DWORD>{dest.dwReg, dest.dwFile, dest.bMemory, dest.bMaskDecoded,
                                      dest.dwWriteMask, dest.bScalarOut, dest.dwWriteSteps, dest.bComp}),
                  (std::vector<DWORD>{test.dwReg, 1, 1, 1, test.dwWriteMask, test.bScalarOut,
                                      test.dwWriteSteps, test.bComp}))
            << test.instruction;
        // One slot for the input and one for the output.
        EXPECT_EQ(pass.Node(0).dwSetupCount, 2u) << test.instruction;
        // The top byte describes the destination with the same 4 and 2 that the sources use. The
        // source bytes are masked out since this test is not about them.
        EXPECT_EQ(pass.Node(0).dwInstInfo & 0x06000000, 0x06000000u) << test.instruction;
    }
    // Destinations that are not outputs: a0 is register 9 of file 6, and r4 is 18 + 4 = 22.
    // Neither goes through a slot.
    const FirstPass address = Compile("mov a0.x, v0\n mov r4.xy, v0");
    EXPECT_EQ((std::vector<DWORD>{address.Node(0).Dst.dwReg, address.Node(0).Dst.dwFile,
                                  address.Node(0).Dst.bAbsolute, address.Node(0).Dst.bMemory}),
              (std::vector<DWORD>{9, 6, 1, 0}));
    EXPECT_EQ(address.Node(1).Dst.dwReg, 22u);
    // Only the source v0 shows, because a destination in a temporary adds no bits.
    EXPECT_EQ(address.Node(1).dwInstInfo, 0x6u);
}

// Pins the whole decoded state for the 15 masks that write something, then the empty mask on its
// own. In the table the step count is the number of components set, except for the full mask,
// which takes one step; the component is the lowest one set; and the first-write flag is 0 for
// masks 11 and 13 alone.
TEST_F(ZlmrFirstPass, DecodesEveryWriteMaskAsTheSlotsWalkIt) {
    // Steps, first, sel A, step A, sel B, step B, component, second component, family.
    const std::vector<std::vector<DWORD>> kMasks = {
        {1, 1, 0, 0, 0, 1, 0, 0, 0}, {1, 1, 4, 0, 0, 1, 1, 3, 0}, {2, 1, 1, 1, 3, 2, 0, 1, 0},
        {1, 1, 0, 0, 0, 1, 2, 0, 0}, {2, 1, 2, 1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 2, 2, 1, 0, 0},
        {3, 1, 1, 1, 2, 3, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 3, 0, 0}, {2, 1, 3, 1, 1, 2, 0, 0, 0},
        {2, 1, 2, 1, 1, 2, 1, 0, 0}, {3, 0, 1, 1, 2, 2, 0, 0, 0}, {2, 1, 1, 1, 1, 2, 2, 0, 0},
        {3, 0, 2, 1, 1, 2, 0, 0, 0}, {3, 1, 1, 1, 2, 3, 1, 0, 0}, {1, 1, 4, 1, 4, 0, 0, 0, 1},
    };
    // Starts at 1, so the row of a mask is at `dwMask - 1`: mask 12, which is .zw, reads row 11
    // and expects two steps from component 2.
    for (DWORD dwMask = 1; dwMask < 16; ++dwMask) {
        InstOperand operand{};
        // Set to a value other than zero so that the check below shows the decoder clearing it.
        operand.dwMaskAux = 7;
        EXPECT_TRUE(DecodeWriteMask(dwMask, operand));
        EXPECT_EQ((std::vector<DWORD>{operand.dwWriteSteps, operand.bWriteFirst, operand.dwSelA,
                                      operand.dwStepA, operand.dwSelB, operand.dwStepB, operand.bComp,
                                      operand.bComp2, operand.dwSwzFamily}),
                  kMasks[dwMask - 1])
            << "mask " << dwMask;
        EXPECT_EQ(operand.dwMaskAux, 0u);
    }
    // An empty mask leaves the steps and the second component as they were.
    InstOperand empty{};
    // Marker values: 9 and 2 must come back unchanged, while the zeroed fields around them are
    // overwritten with the defaults.
    empty.dwWriteSteps = 9;
    empty.bComp2 = 2;
    DecodeWriteMask(0, empty);
    EXPECT_EQ((std::vector<DWORD>{empty.dwWriteSteps, empty.bWriteFirst, empty.dwSelA, empty.dwStepA,
                                  empty.dwSelB, empty.dwStepB, empty.bComp, empty.bComp2, empty.dwSwzFamily}),
              (std::vector<DWORD>{9, 1, 4, 1, 4, 1, 0, 2, 1}));
}

// The expansions of `exp` and `lit` need constants that the shader didn't name. They are added
// after the real source, at 134 to 137 for `exp` and 142 to 144 for `lit`, above c95, the last
// constant that a shader may name.
TEST_F(ZlmrFirstPass, GivesExpAndLitTheConstantsOfTheirSequences) {
    const FirstPass pass = Compile("exp r0, v3.w\n lit oD0, r1", "stream 0\n v0 float3\n v3 float3");
    ASSERT_TRUE(pass.bCompiled);
    const IntermediateInst& exp = pass.Node(0);
    EXPECT_EQ(View(exp.Src[0]), (OperandView{1, 0, 1, 0, 1, 0, 8, 0, 1}));
    for (ULONG k = 1; k <= 4; ++k)
        EXPECT_EQ(View(exp.Src[k]), (OperandView{133 + k, 2, 1, 1, 1, 0, 0, 0, 1})) << k;
    // The input and four constants; the destination r0 needs no slot.
    EXPECT_EQ(exp.dwSetupCount, 5u);
    // Only the shader's own source is described here. The added constants raise the slot count but
    // set no bits, and v3 shows 4 without 2 because its w is missing.
    EXPECT_EQ(exp.dwInstInfo, 0x4u);
    const IntermediateInst& lit = pass.Node(1);
    for (ULONG k = 1; k <= 3; ++k) EXPECT_EQ(lit.Src[k].dwReg, 141 + k) << k;
    // `lit` needs three constants, so the fifth source stays unused.
    EXPECT_EQ(lit.Src[4].bValid, 0u);
    // Three constants and the output oD0; the source r1 is a temporary and takes no slot.
    EXPECT_EQ(lit.dwSetupCount, 4u);
    EXPECT_EQ(lit.dwInstInfo, 0x06000000u);
}

// A matrix operand names only its first row. The pass spells out the others, so `Src[0]` is the
// vector and `Src[1]` onwards are the rows, whichever register file each comes from.
TEST_F(ZlmrFirstPass, MakesEachRowOfAnAbsoluteMatrixASourceOfItsOwn) {
    const FirstPass pass =
        Compile("m4x4 r0, v0, c4\n m3x3 oT0, v0, r1\n m4x3 r5, c10, v0\n m3x2 r6, c[a0.x + 8], c20");
    ASSERT_TRUE(pass.bCompiled);
    const IntermediateInst& constants = pass.Node(0);
    EXPECT_EQ(constants.dwOpcode, static_cast<DWORD>(ShaderOpcode::M4x4));
    for (ULONG k = 0; k < 4; ++k)
        EXPECT_EQ(View(constants.Src[1 + k]), (OperandView{4 + k, 2, 1, 1, 1, 0, 0, 0, 1}));
    // The vector v0 and four constant rows; r0 takes no slot.
    EXPECT_EQ(constants.dwSetupCount, 5u);
    EXPECT_EQ(constants.Dst.dwWriteMask, 0xFu);

    // Rows in temporaries are the shader's registers, kept out of the scratch pool.
    const IntermediateInst& temporaries = pass.Node(1);
    // r1, r2 and r3 are registers 19, 20 and 21.
    for (ULONG k = 0; k < 3; ++k) EXPECT_EQ(temporaries.Src[1 + k].dwReg, 19 + k);
    EXPECT_EQ(temporaries.Dst.dwWriteMask, 0x7u);
    EXPECT_EQ(temporaries.dwSetupCount, 2u);
    // 0x380000 is bits 19, 20 and 21, the three rows. Handing one of them out as scratch would
    // overwrite a row that the shader still holds.
    EXPECT_EQ(pass.Zlmr().Registers.dwFree128Mask & 0x380000, 0u);

    // Rows in inputs take the slots of their own registers.
    const IntermediateInst& inputs = pass.Node(2);
    // The rows are v0, v1 and v2, and their engine registers are not consecutive, so adding the
    // row number to the first register would be wrong here.
    EXPECT_EQ((std::vector<DWORD>{inputs.Src[1].dwReg, inputs.Src[2].dwReg, inputs.Src[3].dwReg}),
              (std::vector<DWORD>{0, 4, 6}));
    EXPECT_EQ(inputs.Dst.dwWriteMask, 0x7u);
    // The constant vector and three input rows.
    EXPECT_EQ(inputs.dwSetupCount, 4u);

    // A relative vector leaves the matrix's rows as they are.
    const IntermediateInst& relative = pass.Node(3);
    // Only the vector is relative. The rows c20 and c21 keep their own indices and stay absolute.
    EXPECT_EQ((std::vector<DWORD>{relative.Src[0].dwReg, relative.Src[0].bAbsolute, relative.Src[1].dwReg,
                                  relative.Src[1].bAbsolute, relative.Src[2].dwReg, relative.Src[2].bAbsolute,
                                  relative.Src[2].bSlot}),
              (std::vector<DWORD>{8, 0, 20, 1, 21, 1, 0}));
    // One relative source is enough to clear this for the whole node.
    EXPECT_EQ(relative.bAllAbsolute, 0u);
    EXPECT_EQ(relative.Dst.dwWriteMask, 0x3u);
}

// Unlike absolute rows, which get indices 4, 5, 6 and so on, the later rows of a relative matrix
// all keep the base index 8 and are marked by `bSlot` instead.
TEST_F(ZlmrFirstPass, GivesTheRowsOfARelativeMatrixTheStepOfThePrologueSlot) {
    const FirstPass pass = Compile("m4x4 r0, v0, c[a0.x + 8]");
    ASSERT_TRUE(pass.bCompiled);
    const IntermediateInst& node = pass.Node(0);
    for (ULONG k = 2; k <= 4; ++k)
        EXPECT_EQ((std::vector<DWORD>{node.Src[k].dwReg, node.Src[k].bAbsolute, node.Src[k].bSlot,
                                      node.Src[k].bMemory}),
                  (std::vector<DWORD>{8, 0, 15, 1}))
            << k;
    // The vector and four rows each count, relative or not.
    EXPECT_EQ(node.dwSetupCount, 5u);
    EXPECT_EQ(node.bAllAbsolute, 0u);
}

// Most cases overwrite a token after parsing; those with token 0 are refused as written. In each
// the compiler is created, the compile returns false and the failure flag is set.
TEST_F(ZlmrFirstPass, RefusesOperandsThatTheEngineCannotReach) {
    struct Case {
        const char* name;
        const char* instruction;
        DWORD dwToken;  // put in place of the first source, or of the destination when kDest
        bool bDest;
    };
    // The limits lie at the edges: temporaries end at r11 and constants at c95. A matrix is
    // checked over all of its rows, so `m4x4` from r9 would reach r12 and `m4x3` from c94 would
    // reach c96, though both first rows are valid.
    const Case kCases[] = {
        {"temporary r12", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_TEMP | 12 | D3DVS_NOSWIZZLE, false},
        {"input v16", "mov r0, v0", D3DSP_PARAMETER | D3DSPR_INPUT | 16 | D3DVS_NOSWIZZLE, false},
        {"undeclared input", "mov r0, v7", 0, false},
        {"constant c96", "mov r0, c0", D3DSP_PARAMETER | D3DSPR_CONST | 96 | D3DVS_NOSWIZZLE, false},
        {"relative temporary", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_TEMP | 1 | D3DVS_ADDRMODE_RELATIVE,
         false},
        {"source of an output file", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_TEXCRDOUT | D3DVS_NOSWIZZLE,
         false},
        {"two relative sources", "add r0, c[a0.x], c[a0.x + 1]", 0, false},
        {"a matrix beyond the temporaries", "m4x4 r0, v0, r9", 0, false},
        {"a matrix beyond the constants", "m4x3 r0, v0, c94", 0, false},
        {"destination r12", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_TEMP | 12 | D3DSP_WRITEMASK_ALL, true},
        {"third colour", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_ATTROUT | 2 | D3DSP_WRITEMASK_ALL, true},
        {"third coordinates", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_TEXCRDOUT | 2 | D3DSP_WRITEMASK_ALL,
         true},
        {"fourth raster output", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_RASTOUT | 3 | D3DSP_WRITEMASK_ALL,
         true},
        {"constant destination", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_CONST | D3DSP_WRITEMASK_ALL, true},
        {"second address register", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_ADDR | 1 | D3DSP_WRITEMASK_ALL,
         true},
        {"second address register read", "mov r0, r1", D3DSP_PARAMETER | D3DSPR_ADDR | 1 | D3DVS_NOSWIZZLE,
         false},
        {"relative address register", "mov r0, r1",
         D3DSP_PARAMETER | D3DSPR_ADDR | D3DVS_NOSWIZZLE | D3DVS_ADDRMODE_RELATIVE, false},
    };
    // Taken before the loop so that the count at the end shows that refused compiles give back all
    // that they took.
    const int cBlocks = machine.engine.LivePoolBlocks();
    for (const Case& test : kCases) {
        const FirstPass pass = Compile(test.instruction, kDeclaration, [&](VertexShaderRecord& shader) {
            // A real operand token has its parameter bit set, so 0 is free to mean that the parsed
            // shader is kept.
            if (!test.dwToken) return;
            (test.bDest ? shader.Instructions[0].dest : shader.Instructions[0].aSource[0]).dwToken =
                test.dwToken;
        });
        // Refusal is the work of `pfnCompile`, not of creation, so a null compiler here would be a
        // different failure.
        ASSERT_TRUE(pass.compiler) << test.name;
        EXPECT_FALSE(pass.bCompiled) << test.name;
        EXPECT_TRUE(pass.Zlmr().bFailed) << test.name;
    }
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

// a0 read as a value gets through the first pass as the integer register it is, and no code reads it so: the
// shader is refused when its code is made, which sends it to the host.
TEST_F(ZlmrFirstPass, TakesTheAddressRegisterAsASourceOnlyToRefuseItsCode) {
    // The false round is the control: the same shader with r1 left in place must pass the analysis
    // that the true round fails.
    for (const bool bAddressRead : {false, true}) {
        const FirstPass pass =
            Compile("mov r1, c2\n add oPos, r1, c1", kDeclaration, [&](VertexShaderRecord& shader) {
                // Replaces the r1 read by the `add`, which is the second instruction.
                if (bAddressRead)
                    shader.Instructions[1].aSource[0].dwToken =
                        D3DSP_PARAMETER | D3DSPR_ADDR | D3DVS_NOSWIZZLE;
            });
        ASSERT_TRUE(pass.bCompiled) << bAddressRead;
        const auto nodes = pass.Nodes();
        // Confirms that the operand reached a node as the address register, so that the refusal
        // below comes from the analysis and not from an operand lost on the way.
        const bool bReadsAddress = std::ranges::any_of(nodes, [](const IntermediateInst* pNode) {
            const InstOperand& source = pNode->Src[0];
            return source.bValid && source.dwFile == operand_file::kAddress &&
                   source.dwReg == ve_reg::kAddress && !source.bMemory;
        });
        EXPECT_EQ(bReadsAddress, bAddressRead);
        // The analysis must run before the flag is read on the next line, since the first pass
        // itself succeeded in both rounds.
        EXPECT_EQ(pass.compiler->pfnAnalyze(*pass.compiler), !bAddressRead);
        EXPECT_EQ(pass.Zlmr().bFailed, bAddressRead);
    }
}

// Whatever the operand tokens hold, each operand that the pass keeps names a register that the engine has.
bool InEngineRange(const InstOperand& operand, bool bDest) {
    // r0 to r11 are registers 18 to 29.
    const bool bTemporary = operand.dwReg >= 18 && operand.dwReg <= 29;
    switch (operand.dwFile) {
        // Inputs share this file but are registers 0 to 7 and can only be read, so a destination
        // has to be a temporary.
        case operand_file::kRegister: return bTemporary || (!bDest && operand.dwReg < 8);
        // The five registers that the outputs occupy; 5 is not one of them.
        case operand_file::kOutput:
            return bDest && (operand.dwReg == 2 || operand.dwReg == 3 || operand.dwReg == 4 ||
                             operand.dwReg == 6 || operand.dwReg == 7);
        // Wider than the 96 constants open to shaders, because the operands added for `exp` and
        // `lit` lie above those, at 134 to 144.
        case operand_file::kConstant: return !bDest && operand.dwReg < 160;
        // Accepted as a source too: the first pass lets a0 through and leaves the refusal to the
        // analysis.
        case operand_file::kAddress: return operand.dwReg == 9;
        default: return false;
    }
}

// Random token damage has two acceptable outcomes, a refused compile or nodes whose operands all
// name existing registers. It must never end in a node that points outside the engine.
TEST_F(ZlmrFirstPass, KeepsMutatedOperandsWithinTheEngineOrRefusesThem) {
    // The fixed seed makes a failing round repeatable.
    Random random(0x7A1E);
    // Mixes the paths that handle operands differently: a run that fuses, matrices in constants
    // and temporaries, relative constants, `exp`, `lit`, and writes to a0, the fog and the point
    // size.
    const char* kFunction =
        "dp4 oPos.x, v0, c0\n dp4 oPos.y, v0, c1\n dp4 oPos.z, v0, c2\n dp4 oPos.w, v0, c3\n"
        "mad r1, v1, c[a0.x + 4], -r0.yxwz\n m3x3 oT0.xyz, v2, c8\n exp oFog, r1.w\n lit oD1, r1\n"
        "mov a0.x, c12.z\n m4x3 r2, v0, r3\n sge oT1.xy, r2, c[a0.x]\n mov oPts, v1.w";
    const int cBlocks = machine.engine.LivePoolBlocks();
    int cCompiled = 0;
    int cRefused = 0;
    const int rounds = RoundsOfRun(300);
    for (int round = 0; round < rounds; ++round) {
        const FirstPass pass = Compile(kFunction, kDeclaration, [&](VertexShaderRecord& shader) {
            for (int k = random.Between(1, 3); k > 0; --k) {
                // `Between` is used with both ends included, hence the `- 1`.
                CompileInstRecord& instruction =
                    shader.Instructions[random.Between(0, shader.dwInstructionCount - 1)];
                // May choose a source that the instruction doesn't use, or hit one operand twice,
                // so a damaged shader can still be a valid one.
                ShaderOperand& operand =
                    random.OneIn(3) ? instruction.dest : instruction.aSource[random.Between(0, 2)];
                // Half the changes flip one bit anywhere. The others scramble several bits at once
                // in the register number, the relative flag and the register type; the mask
                // applies to the random value only, as `&` binds tighter than `?:`.
                operand.dwToken ^= random.OneIn(2) ? 1u << random.Between(0, 31) : random.Next() & 0x70003FFF;
            }
        });
        ASSERT_TRUE(pass.compiler);
        if (!pass.bCompiled) {
            ++cRefused;
            continue;
        }
        ++cCompiled;
        for (const IntermediateInst* pNode : pass.Nodes()) {
            for (const InstOperand& source : pNode->Src) {
                // Unused source places are skipped, as their contents mean nothing.
                EXPECT_TRUE(!source.bValid || InEngineRange(source, false)) << "round " << round;
            }
            EXPECT_TRUE(InEngineRange(pNode->Dst, true))
                << "round " << round << ", opcode " << pNode->dwOpcode;
        }
        // Registers may leave the initial pool when the shader uses them, but none may be added to
        // it.
        EXPECT_EQ(pass.Zlmr().Registers.dwFree128Mask & ~kInitialFree128Mask, 0u);
    }
    // Guards the test itself: with 300 rounds, more than 30 must compile and more than 30 must be
    // refused, otherwise one of the branches above would go almost unchecked.
    EXPECT_GT(cCompiled, rounds / 10);
    EXPECT_GT(cRefused, rounds / 10);
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

// `bFullPosFirst` needs a first node that writes all of oPos, no later write to oPos, and enough
// nodes: six qualify and five don't. In the other cases here `bSplitPos` is set instead.
TEST_F(ZlmrFirstPass, SplitsOffThePositionOnlyWhenTheFirstNodeWritesAllOfIt) {
    // `function` points into the strings of `kSixPieces`, which therefore have to outlive the
    // table.
    struct Case {
        const char* function;
        DWORD bFullPosFirst;
        DWORD bSplitPos;
        DWORD cNodes;
    };
    const std::string kFive = "mov oD0, v1\n mov oD1, v1\n mov oT0, v2\n mov oT1, v2\n mov r0, v0\n";
    // In order: a matrix, the same as four `dp4`, one node too few, a partial position, a second
    // write to oPos.w, and no position at all.
    const std::string kSixPieces[] = {
        "m4x4 oPos, v0, c0\n" + kFive,
        "dp4 oPos.x, v0, c0\n dp4 oPos.y, v0, c1\n dp4 oPos.z, v0, c2\n"
        "dp4 oPos.w, v0, c3\n" +
            kFive,
        "m4x4 oPos, v0, c0\n mov oD0, v1\n mov oD1, v1\n mov oT0, v2\n mov oT1, v2",
        "mov oPos.xy, v0\n" + kFive,
        "m4x4 oPos, v0, c0\n" + kFive + "mov oPos.w, v0",
        "mov r0, v0\n" + kFive};
    const Case kCases[] = {
        {kSixPieces[0].c_str(), 1, 0, 6}, {kSixPieces[1].c_str(), 1, 0, 6}, {kSixPieces[2].c_str(), 0, 1, 5},
        {kSixPieces[3].c_str(), 0, 1, 6}, {kSixPieces[4].c_str(), 0, 1, 7}, {kSixPieces[5].c_str(), 0, 1, 6},
    };
    for (const Case& test : kCases) {
        const FirstPass pass = Compile(test.function);
        ASSERT_TRUE(pass.bCompiled) << test.function;
        // The count is of nodes, not of instructions: the second piece has nine instructions, and
        // its four `dp4` fuse into one node, leaving six.
        EXPECT_EQ((std::vector<DWORD>{pass.Zlmr().bFullPosFirst, pass.Zlmr().bSplitPos,
                                      pass.Zlmr().dwInstCount, static_cast<DWORD>(pass.Nodes().size())}),
                  (std::vector<DWORD>{test.bFullPosFirst, test.bSplitPos, test.cNodes, test.cNodes}))
            << test.function;
    }
}

// Seven instructions become three nodes: four `dp4` make one, two `dp3` make another, and the
// `mov` follows. If the walk didn't step over the absorbed instructions, the count would be
// higher.
TEST_F(ZlmrFirstPass, FusesARunIntoOneNodeAndSkipsWhatItAbsorbed) {
    const FirstPass pass = Compile(
        "dp4 r0.x, v0, c4\n dp4 r0.y, v0, c5\n dp4 r0.z, v0, c6\n dp4 r0.w, v0, c7\n"
        "dp3 r1.x, c8, v1\n dp3 r1.y, c9, v1\n mov oPos, r0");
    ASSERT_TRUE(pass.bCompiled);
    ASSERT_EQ(pass.Nodes().size(), 3u);
    EXPECT_EQ(pass.Node(0).dwOpcode, static_cast<DWORD>(ShaderOpcode::M4x4));
    EXPECT_EQ(pass.Node(0).Src[4].dwReg, 7u);
    EXPECT_EQ(pass.Node(0).dwSetupCount, 5u);
    EXPECT_EQ(pass.Node(1).dwOpcode, inter_op::kM3x2Av2);
    // In this form the matrix is the first source, so the layout differs from the usual one: c8 is
    // in `Src[0]`, the vector v1, register 4, is in `Src[1]`, and the second row c9 comes after
    // it.
    EXPECT_EQ(
        (std::vector<DWORD>{pass.Node(1).Src[0].dwReg, pass.Node(1).Src[1].dwReg, pass.Node(1).Src[2].dwReg}),
        (std::vector<DWORD>{8, 4, 9}));
    // Each `dp3` wrote one component, and the fused node covers x and y together.
    EXPECT_EQ(pass.Node(1).Dst.dwWriteMask, 0x3u);
    // The instruction after the run is still there and in its place.
    EXPECT_EQ(pass.Node(2).dwOpcode, static_cast<DWORD>(ShaderOpcode::Mov));
}

// Calls `FuseInstructions` directly on parsed records, so it needs neither a compiler nor a
// machine.
TEST(ZlmrFusion, FusesOnlyRunsThatMultiplyAVectorByConsecutiveRows) {
    constexpr DWORD kNone = 0;
    struct Case {
        const char* function;
        // 20 to 24 are the language's matrix instructions, from `m4x4` to `m3x2`, with the vector
        // as first source. 53, 54, 56 and 57 are their counterparts with the matrix first.
        DWORD dwOpcode;  // kNone: nothing is fused
        // The instructions swallowed after the first one, so a run of four gives 3.
        ULONG cAbsorbed;
        DWORD dwMask;
    };
    // Components must be written in the order x, y, z, w, by the same operation, into one
    // register, with rows in step. A run may stop early: with c8 in place of c7 the first three
    // still make an `m4x3`. A pair fuses only for `dp3`, as no matrix instruction has two rows of
    // four. In the run on r6 the fourth row has been overwritten by then, so three fuse; in the
    // run on r4 only the first instruction reads r4, so all four do.
    const Case kCases[] = {
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, c5\n dp4 r0.z, v0, c6\n dp4 r0.w, v0, c7", 20, 3, 0xF},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, c5\n dp4 r0.w, v0, c6\n dp4 r0.z, v0, c7", kNone, 0, 0},
        {"dp4 r1.x, c10, v0\n dp4 r1.y, c11, v0\n dp4 r1.z, c12, v0", 54, 2, 0x7},
        {"dp4 r1.x, c10, v0\n dp4 r1.y, c11, v0\n dp4 r1.z, c12, v0\n dp4 r1.w, c13, v0", 53, 3, 0xF},
        {"dp3 r1.x, v0, c10\n dp3 r1.y, v0, c11\n dp3 r1.z, v0, c12\n dp3 r1.w, v0, c13", 22, 3, 0xF},
        {"dp3 r1.x, v0, c10\n dp3 r1.y, v0, c11\n dp3 r1.z, v0, c12", 23, 2, 0x7},
        {"dp3 r1.x, c10, v0\n dp3 r1.y, c11, v0\n dp3 r1.z, c12, v0\n dp4 r1.w, c13, v0", 56, 2, 0x7},
        {"dp3 r1.x, v0, c10\n dp3 r1.y, v0, c11\n mov r1.z, v0", 24, 1, 0x3},
        {"dp3 r1.x, c10, v0\n dp3 r1.y, c11, v0", 57, 1, 0x3},
        {"dp4 r1.x, v0, c10\n dp4 r1.y, v0, c11", kNone, 0, 0},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, c5\n dp4 r0.z, v0, c6\n dp4 r0.w, v0, c8", 21, 2, 0x7},
        {"dp4 r0.x, v0, c[a0.x + 8]\n dp4 r0.y, v0, c[a0.x + 9]\n dp4 r0.z, v0, c[a0.x + 10]\n"
         "dp4 r0.w, v0, c[a0.x + 11]",
         20, 3, 0xF},
        {"dp4 r0.x, v0, c[a0.x + 8]\n dp4 r0.y, v0, c[a0.x + 9].yzwx\n dp4 r0.z, v0, c[a0.x + 10]", kNone, 0,
         0},
        {"dp4 r0.x, v0, c[a0.x + 8].yzwx\n dp4 r0.y, v0, c[a0.x + 9].yzwx\n dp4 r0.z, v0, c[a0.x + 10].yzwx",
         kNone, 0, 0},
        {"dp4 r0.x, c[a0.x + 8], c[a0.x + 9]\n dp4 r0.y, c[a0.x + 8], c[a0.x + 10]\n"
         "dp4 r0.z, c[a0.x + 8], c[a0.x + 11]",
         kNone, 0, 0},
        // The same swizzle in every row is kept.
        {"dp4 r0.x, v0.wzyx, c4.yxwz\n dp4 r0.y, v0.wzyx, c5.yxwz\n dp4 r0.z, v0.wzyx, c6.yxwz", 21, 2, 0x7},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, -c5\n dp4 r0.z, v0, c6", kNone, 0, 0},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, c5.yxwz\n dp4 r0.z, v0, c6", kNone, 0, 0},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v1, c5\n dp4 r0.z, v0, c6", kNone, 0, 0},
        {"dp4 r0.x, v0, c4\n dp4 r2.y, v0, c5\n dp4 r0.z, v0, c6", kNone, 0, 0},
        {"dp4 r0.x, v0, c4\n dp4 r0.y, v0, v1\n dp4 r0.z, v0, c6", kNone, 0, 0},
        // A later instruction that reads what an earlier one of the run wrote keeps the run apart.
        {"dp4 r0.x, r0, c4\n dp4 r0.y, r0, c5\n dp4 r0.z, r0, c6\n dp4 r0.w, r0, c7", kNone, 0, 0},
        {"dp4 r5.x, v0, r4\n dp4 r5.y, v0, r5\n dp4 r5.z, v0, r6\n dp4 r5.w, v0, r7", kNone, 0, 0},
        {"dp4 r4.x, v0, r4\n dp4 r4.y, v0, r5\n dp4 r4.z, v0, r6\n dp4 r4.w, v0, r7", 20, 3, 0xF},
        {"dp4 r6.x, v0, r3\n dp4 r6.y, v0, r4\n dp4 r6.z, v0, r5\n dp4 r6.w, v0, r6", 21, 2, 0x7},
        {"m4x4 r0, v0, c4", kNone, 0, 0},
        {"dp3 r0.x, v0, c4", kNone, 0, 0},
    };
    for (const Case& test : kCases) {
        VertexShaderRecord shader{};
        Parse(shader, std::string{"vs.1.1\n"} + test.function, kDeclaration);
        const std::span<const CompileInstRecord> run{shader.Instructions, shader.dwInstructionCount};
        // Filled with recognisable values, as is `cAbsorbed`, so that a refusal can be shown to
        // leave its output arguments alone.
        CompileInstRecord fused{ShaderOpcode::Lit, {{1}, {2}, {3}}, {4}};
        ULONG cAbsorbed = 99;
        const bool bFused = FuseInstructions(run, fused, cAbsorbed);
        // An ASSERT, since the branches below compare quite different things.
        ASSERT_EQ(bFused, test.dwOpcode != kNone) << test.function;
        if (!bFused) {
            EXPECT_EQ((std::vector<DWORD>{static_cast<DWORD>(fused.opcode), fused.aSource[0].dwToken,
                                          fused.aSource[2].dwToken, fused.dest.dwToken, cAbsorbed}),
                      (std::vector<DWORD>{static_cast<DWORD>(ShaderOpcode::Lit), 1, 3, 4, 99}));
            continue;
        }
        // The fused record takes both sources from the first instruction of the run, which name
        // the vector and the first row, clears the third source and widens the write mask. The
        // first `dp4` writes x alone; for a run of three, 0x7 is merged into its destination.
        EXPECT_EQ(
            (std::vector<DWORD>{static_cast<DWORD>(fused.opcode), cAbsorbed, fused.aSource[0].dwToken,
                                fused.aSource[1].dwToken, fused.aSource[2].dwToken, fused.dest.dwToken}),
            (std::vector<DWORD>{test.dwOpcode, test.cAbsorbed, run[0].aSource[0].dwToken,
                                run[0].aSource[1].dwToken, 0,
                                run[0].dest.dwToken | test.dwMask << D3DSP_WRITEMASK_SHIFT}))
            << test.function;
    }
}

// The rings work as queues, so a freed register goes to the back and is reused as late as
// possible.
TEST_F(ZlmrFirstPass, HandsOutScratchRegistersFirstInFirstOut) {
    const FirstPass pass = Compile("add r4, r0, r11\n mov oPos, v0");
    ASSERT_TRUE(pass.bCompiled);
    CompilerZLMR& compiler = pass.Zlmr();
    // r0 and r11 are read, so their registers 18 and 29 are out of the pool. r4 is written but
    // never read, and its register 22 is still on offer, which leaves 11 + 10 = 21 free.
    std::vector<DWORD> free128 = Range(7, 17);
    for (DWORD i = 19; i <= 28; ++i) free128.push_back(i);
    EXPECT_EQ(Contents(compiler.Registers.Free128), free128);
    EXPECT_THAT(Contents(compiler.Registers.Free32), ElementsAre(1, 2, 3, 4, 5, 6));

    EXPECT_EQ(GetNext128BitRegAvail(compiler), 7u);
    EXPECT_EQ(GetNext128BitRegAvail(compiler), 8u);
    EXPECT_EQ(FreeUsed128BitReg(compiler, 7), 7u);
    // 9 and not the 7 just freed, which is now last in line.
    EXPECT_EQ(GetNext128BitRegAvail(compiler), 9u);
    EXPECT_THAT(Contents(compiler.Registers.Busy128), ElementsAre(8, 9));
    EXPECT_EQ(Contents(compiler.Registers.Free128).back(), 7u);
    // 21 registers, less the three taken, plus the one returned.
    EXPECT_EQ(Contents(compiler.Registers.Free128).size(), 19u);

    // A register that is not busy changes nothing.
    EXPECT_EQ(FreeUsed128BitReg(compiler, 7), 0u);
    EXPECT_EQ(FreeUsed32BitReg(compiler, 1), 0u);
    EXPECT_THAT(Contents(compiler.Registers.Busy128), ElementsAre(8, 9));
    EXPECT_EQ(compiler.Registers.Free128.dwCount, 19u);

    EXPECT_EQ(GetNext32BitRegAvail(compiler), 1u);
    EXPECT_EQ(GetNext32BitRegAvail(compiler), 2u);
    EXPECT_EQ(FreeUsed32BitReg(compiler, 1), 1u);
    EXPECT_THAT(Contents(compiler.Registers.Free32), ElementsAre(3, 4, 5, 6, 1));
    // Neither a release of an idle register nor normal use counts as a failure of the compile.
    EXPECT_FALSE(compiler.bFailed);
}

// An empty pool returns 0 and sets `bFailed`. Register 0 is in neither pool, so the value can't be
// mistaken for a real one.
TEST_F(ZlmrFirstPass, FailsTheCompileWhenAPoolRunsDry) {
    const int cBlocks = machine.engine.LivePoolBlocks();
    {
        // This shader uses no temporaries, so all 23 registers from 7 to 29 are free. The
        // enclosing block destroys the compiler before the blocks are counted.
        const FirstPass pass = Compile("mov oPos, v0");
        ASSERT_TRUE(pass.bCompiled);
        CompilerZLMR& compiler = pass.Zlmr();
        constexpr int kFree = 23;
        std::vector<DWORD> taken;
        taken.reserve(kFree);
        for (int i = 0; i < kFree; ++i) taken.push_back(GetNext128BitRegAvail(compiler));
        EXPECT_EQ(taken, Range(7, 29));
        EXPECT_FALSE(compiler.bFailed);
        EXPECT_EQ(GetNext128BitRegAvail(compiler), 0u);
        EXPECT_TRUE(compiler.bFailed);
        EXPECT_EQ(compiler.Registers.Free128.dwCount, 0u);
        // The failed request leaves the busy list as it was.
        EXPECT_EQ(Contents(compiler.Registers.Busy128), Range(7, 29));

        // Empties the six registers of the 32-bit pool, which is separate from the 128-bit one.
        for (int i = 0; i < 6; ++i) GetNext32BitRegAvail(compiler);
        EXPECT_EQ(GetNext32BitRegAvail(compiler), 0u);
        EXPECT_EQ(Contents(compiler.Registers.Busy32), Range(1, 6));
        // Deleted with every register still busy.
    }
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

// Lets the first allocation fail, then the second, and so on, until a run gets through with no
// failure. Each failure must give a refused compile, and in the end no pool block may be left
// over.
TEST_F(ZlmrFirstPass, SurvivesTheFailureOfEachAllocation) {
    const int cBlocks = machine.engine.LivePoolBlocks();
    const char* kFunction =
        "m4x4 oPos, v0, c0\n mov oD0, v1\n mov oT0, v2\n exp r0, v0\n mov oT1, r0\n mov r1, c4";
    int cFailures = 0;
    // Has no bound of its own; it ends at the first n beyond the number of allocations, which is
    // 12 here.
    for (int n = 1;; ++n) {
        machine.failures.FailStep(n);
        const FirstPass pass = Compile(kFunction);
        // The armed failure was not reached, so this run had all its memory and must be complete:
        // six instructions, none of them fused, make six nodes.
        if (!machine.failures.Fired()) {
            EXPECT_TRUE(pass.bCompiled);
            EXPECT_EQ(pass.Nodes().size(), 6u);
            break;
        }
        ++cFailures;
        EXPECT_FALSE(pass.bCompiled) << "allocation " << n;
        // The first allocation is the compiler object itself. From the second on, the object
        // exists and it is the compile that fails.
        EXPECT_EQ(pass.compiler != nullptr, n > 1) << "allocation " << n;
    }
    // Disarms the failure that was set for the last round and never fired.
    machine.failures.FailStep(0);
    EXPECT_EQ(cFailures, 11);  // the object, four buffers and six nodes
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

// The three stages run in a fixed order through the compiler's function pointers: compile,
// analyze, build. Each is asserted because the next works on what it left behind.
TEST_F(ZlmrFirstPass, HandsTheNodesOnToTheAnalysisAndTheBuildThroughItsMethods) {
    const FirstPass pass = Compile("m4x4 oPos, v0, c0\n mov oD0, v1");
    ASSERT_TRUE(pass.bCompiled);
    EXPECT_EQ(pass.shader->pfnExecute, &ExecuteShaderZLMR);
    ASSERT_TRUE(pass.compiler->pfnAnalyze(*pass.compiler));
    EXPECT_NE(pass.Zlmr().FirstProgram.pBase, nullptr);
    ASSERT_TRUE(pass.compiler->pfnBuild(*pass.compiler));
    // Has to hold before the next line reads through the pointer.
    ASSERT_NE(pass.compiler->pImage, nullptr);
    // The finished image begins with a record header, and its kind marks it as a shader.
    EXPECT_EQ(reinterpret_cast<const MicrocodeRecord*>(pass.compiler->pImage)->wKind, RecordKind::Shader);
}

}  // namespace
