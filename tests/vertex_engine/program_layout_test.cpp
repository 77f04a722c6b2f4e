// The second pass of the vertex engine's shader compiler: the slots that it gives the operands, the frames
// and code that it lays out, the record that it builds, and what the engine computes when it runs the result.
// The code generators here are the tests' own: a move is one word, a matrix product eight, and anything
// else a filler, so that the words of the layout can be told apart.
#include "vertex_engine/program_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/random.h"
#include "tests/support/vertex_rig.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/code_generators.h"
#include "vertex_engine/instruction_words.h"
#include "vertex_engine/setup_slots.h"
#include "vertex_engine/shader_parser.h"

namespace {

using testing::ElementsAre;
using Words = std::vector<VeWord>;
using GeneratorTable = std::array<NodeGenerator, inter_op::kCount>;
using ve::F;
using ve::Slot;
using ve::VectorOp;

constexpr const char* kDeclaration = "stream 0\n v0 float4\n v1 float4\n v2 float4";

// A register, or the slot of a memory operand.
struct Field {
    DWORD dwNumber;
    DWORD port;
};

Field FieldOf(const InstOperand& operand) {
    // Port 1 makes the instruction read or write through the slot, which also moves a stepping
    // slot on. Port 0 names a plain register.
    return operand.bMemory ? Field{operand.bSlot, 1} : Field{operand.dwReg, 0};
}

// The first of four scratch registers, 9 to 12. The matrix product gathers its rows in all four,
// the move to a0 uses just this one, and neither expects a value to survive from one node to the
// next.
constexpr DWORD kScratch = 9;

// A move to a0 converts lane x to an integer.
BOOL APIENTRY GenerateMove(CompilerZLMR& compiler, IntermediateInst& node) {
    const Field source = FieldOf(node.Src[0]);
    if (node.Dst.dwFile == operand_file::kAddress) {
        // The conversion leaves its integer in a vector register, so a second instruction has to
        // carry it over to the address register.
        EmitVFtoI(compiler, kScratch, source.dwNumber, 0, source.port);
        EmitMfc1(compiler, ve_reg::kAddress, kScratch);
        return TRUE;
    }
    const Field dest = FieldOf(node.Dst);
    // One instruction serves all four pairings of register and slot, because the ports alone tell
    // them apart.
    EmitVMov(compiler, dest.dwNumber, source.dwNumber, dest.port, source.port);
    return TRUE;
}

// The four dot products gathered into one register: each row is read once, in order.
BOOL APIENTRY GenerateM4x4(CompilerZLMR& compiler, IntermediateInst& node) {
    // The vector is read four times through the same field, so its slot must stay where it is,
    // while the rows' slot steps after each read.
    const Field vector = FieldOf(node.Src[0]);
    const auto dot = [&](DWORD dwDest, ULONG iRow) {
        const Field row = FieldOf(node.Src[1 + iRow]);
        EmitVDp4(compiler, dwDest, vector.dwNumber, row.dwNumber, 0, vector.port, row.port);
    };
    // The rows must be read as 0, 1, 2, 3. They normally share one slot whose step leads from row
    // to row, so a swapped pair would read the wrong constants without any error.
    dot(kScratch, 0);
    dot(kScratch + 1, 1);
    EmitVPutY(compiler, kScratch, kScratch + 1, 0, 0);
    dot(kScratch + 2, 2);
    dot(kScratch + 3, 3);
    EmitVPutY(compiler, kScratch + 2, kScratch + 3, 0, 0);
    EmitVPutHi(compiler, kScratch, kScratch + 2, 0, 0);
    const Field dest = FieldOf(node.Dst);
    // The destination is written once, after the last read. An output slot therefore sees a single
    // whole push, and a destination register that is also the source vector is not overwritten too
    // early. This is the eighth word: four products, three merges and the move.
    EmitVMov(compiler, dest.dwNumber, kScratch, dest.port, 0);
    return TRUE;
}

// It works on registers alone, so it never moves a slot on, however often it is emitted.
constexpr VeWord kFiller = ve::Vector(VectorOp::Mov, F(7), F(8));

// The table holds plain function pointers, so the length has to be a template argument: each
// length is a function of its own. It returns TRUE whatever happens to the words, which leaves it
// to the compiler to notice a full buffer.
template <ULONG cWords>
BOOL APIENTRY GenerateFiller(CompilerZLMR& compiler, IntermediateInst&) {
    for (ULONG i = 0; i < cWords; ++i) EmitWord(compiler, kFiller);
    return TRUE;
}

// Stands for a generator that gives up; its FALSE has to end the whole analysis.
BOOL APIENTRY GenerateNothing(CompilerZLMR&, IntermediateInst&) {
    return FALSE;
}

GeneratorTable Generators(NodeGenerator pfnOther = GenerateFiller<1>) {
    GeneratorTable table{};
    // Filling comes first, so that no opcode, internal ones included, is left with a null entry;
    // the two real generators then replace theirs.
    table.fill(pfnOther);
    table[static_cast<DWORD>(ShaderOpcode::Mov)] = GenerateMove;
    table[static_cast<DWORD>(ShaderOpcode::M4x4)] = GenerateM4x4;
    return table;
}

// Compile hands the compiler a bare pointer to the table's data, so a table must outlive the
// analysis of the shaders that use it. This one lasts for the whole run.
const GeneratorTable kGenerators = Generators();

struct Compiled {
    // On the heap, because the compiler is created from a reference to the record and a Compiled
    // is returned by value: a move leaves the record's address unchanged. It is declared before
    // the compiler, so it is destroyed after it.
    std::unique_ptr<VertexShaderRecord> shader = std::make_unique<VertexShaderRecord>();
    ShaderCompilerPtr compiler;
    // Stays false when parsing fails or no compiler is created. In those cases the compiler
    // pointer can be null, so callers check this before they use the accessors below.
    bool bCompiled = false;

    CompilerZLMR& Zlmr() const { return static_cast<CompilerZLMR&>(*compiler); }
    // Lists the nodes in program order. The pointers belong to the compiler and go with it, but
    // changes made through them are seen by a later Analyze.
    std::vector<IntermediateInst*> Nodes() const {
        std::vector<IntermediateInst*> nodes;
        for (IntermediateInst* pNode = Zlmr().pInstHead; pNode; pNode = pNode->pNext) nodes.push_back(pNode);
        return nodes;
    }
    // Runs the slot, frame and code layout without building the record, so pImage is still null
    // after it.
    bool Analyze() const { return compiler->pfnAnalyze(*compiler); }
    // Analyses and builds.
    bool Lay() const { return Analyze() && compiler->pfnBuild(*compiler); }
    // Needs a successful Lay, since the record is a view of the image that the build step
    // allocates.
    const MicrocodeRecord& Record() const {
        return *reinterpret_cast<const MicrocodeRecord*>(compiler->pImage);
    }
    // Copies the code out of the record. When there are two programs, it holds the first and then
    // the second.
    Words Code() const { return {Record().pCode, Record().pCode + Record().wCodeDwords}; }
    // Reads the compiler's own buffer for the separate position program, not the image, so that a
    // test can compare the two.
    Words FirstProgram() const {
        const WordBuffer& program = Zlmr().FirstProgram;
        return {program.pBase, program.pBase + program.dwWords};
    }
};

// The first pass, with the tests' generators in place for the second.
Compiled Compile(std::string_view function, std::string_view declaration = kDeclaration,
                 const GeneratorTable& generators = kGenerators, DWORD dwHandle = 1) {
    Compiled compiled;
    const sim::VsAssembly tokens = sim::AssembleVertexShader(std::string{"vs.1.1\n"} + std::string{function});
    // The function returns a value, so it cannot use the ASSERT macros; a bad text is reported
    // here and then again by the caller's check of bCompiled.
    EXPECT_TRUE(tokens) << tokens.error;
    const sim::VsAssembly declared = sim::AssembleVertexDeclaration(declaration);
    EXPECT_TRUE(declared) << declared.error;
    VertexShaderRecord& shader = *compiled.shader;
    // The declaration is parsed first, and the function is not parsed at all if that fails.
    if (!ZLMVS_ParseDeclaration(shader, declared.tokens) || !ZLMVS_ParseFunction(shader, tokens.tokens))
        return compiled;
    shader.dwHandle = dwHandle;
    compiled.compiler.reset(CreateCompilerZLMR(shader));
    if (!compiled.compiler) return compiled;
    // The table has to be replaced before the second pass runs, as that is when the generators are
    // called.
    compiled.Zlmr().ppfnGenerate = generators.data();
    compiled.bCompiled = compiled.compiler->pfnCompile(*compiled.compiler);
    return compiled;
}

std::string Repeat(std::string_view line, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::string{line} + "\n";
    return text;
}

class ZlmrLayout : public testing::Test {
protected:
    // The machine holds the pool whose live blocks the failure tests count. As a member of the
    // fixture it exists before a test compiles anything and outlives the test's local compilers.
    sim::Machine machine;
};

// --- The slots ---------------------------------------------------------------------------------------------

struct SlotRun {
    std::vector<int> slots;  // of each node's memory operands, destination first
    Words words;             // what the group's frame sends
};

// Places the nodes of the text in one group of the vertex pass; `edit` may change them first.
SlotRun PlaceSlots(std::string_view function, BYTE bPass = 0,
                   const std::function<void(std::vector<IntermediateInst*>&)>& edit = {}) {
    const Compiled compiled = Compile(function);
    EXPECT_TRUE(compiled.bCompiled) << function;
    if (!compiled.bCompiled) return {};
    CompilerZLMR& compiler = compiled.Zlmr();
    std::vector<IntermediateInst*> nodes = compiled.Nodes();
    // The change comes after the first pass and before any slot is chosen, so a test can use
    // register numbers that the shader text could not give, such as constant 128.
    if (edit) edit(nodes);
    compiler.bPassIndex = bPass;
    SlotRun run;
    for (IntermediateInst* pNode : nodes) {
        // Slots are chosen node by node in program order, since sharing depends on what the slot
        // served last. The state builds up in the compiler, which is why each run compiles afresh.
        AssignSlots(compiler, *pNode);
        EXPECT_FALSE(pNode->bSetupFailed) << function;
        const InstOperand* const apOperands[] = {&pNode->Dst,    &pNode->Src[0], &pNode->Src[1],
                                                 &pNode->Src[2], &pNode->Src[3], &pNode->Src[4]};
        for (const InstOperand* pOperand : apOperands) {
            // Register operands have no slot, and a relative operand has a reserved one that says
            // nothing about sharing, so both are left out of the list.
            if (pOperand->bMemory && pOperand->bValid && pOperand->bSlot != kRelativeOperandSlot)
                run.slots.push_back(pOperand->bSlot);
        }
    }
    Words frame(kFrameBufferWords);
    // The buffer starts empty over storage of full size; the resize below cuts it to the words
    // really appended.
    WordBuffer buffer{frame.data(), frame.data(), 0, kFrameBufferWords};
    EXPECT_TRUE(AppendSlotWords(compiler, buffer));
    frame.resize(buffer.dwWords);
    run.words = frame;
    return run;
}

TEST_F(ZlmrLayout, SharesASlotWhereItsSteppingLandsOnTheOperand) {
    struct Case {
        const char* function;
        std::vector<int> slots;
        Words words;
    };
    // A fresh slot sends four words, and the low half of the first is the register times four: c4
    // gives 0x10, and c6 in slot 1 gives 0x18. For constants and inputs the step shows in the low
    // bits of the fourth word: 4 for the next register, 0x1FC (minus 4 in nine bits) for the one
    // before, and 1 for the next component. Where the list of words is empty, only the slots are
    // compared.
    const Case kCases[] = {
        // c5 is c4's second use, with a step of one register and both words sent again; c6 follows from it.
        {"mov r0, c4\n mov r1, c5\n mov r2, c6", {0, 0, 0}, {0xD8000010, 0xDC009010, 0xD801F804, 0xDC010804}},
        // Two registers apart is no second use.
        {"mov r0, c4\n mov r1, c6",
         {0, 1},
         {0xD8000010, 0xDC009010, 0xD8010000, 0xDC010000, 0xD8020018, 0xDC029018, 0xD8030000, 0xDC030000}},
        {"mov r0, c7\n mov r1, c6\n mov r2, c5", {0, 0, 0}, {0xD800001C, 0xDC00901C, 0xD801F804, 0xDC0109FC}},
        // The same input a component on.
        {"mov r0, v0.x\n mov r1, v0.y", {0, 0}, {0xD8000000, 0xDC000000, 0xD801F804, 0xDC010801}},
        // An input steps by any distance, but a third use must land where the step leads.
        {"mov r0, v0\n mov r1, v2\n mov r2, v1", {0, 0, 1}, {}},
        // Single pushes into oD1, oT0 and oT1: one slot that moves a register after each push.
        {"mov oD1.x, r0\n mov oT0.x, r0\n mov oT1.x, r0",
         {0, 0, 0},
         {0xD8000008, 0xDC004008, 0xD8010804, 0xDC010000}},
        // A write of two pushes would move the slot twice.
        {"mov oD1.x, r0\n mov oT0.x, r0\n mov oT1.xy, r0", {0, 0, 1}, {}},
        {"mov oD1.xy, r0\n mov oT0.xy, r0", {0, 1}, {}},
        // Another mask steps the component too, but only upwards.
        {"mov oT0.x, r0\n mov oT1.y, r0", {0, 0}, {}},
        {"mov oT1.x, r0\n mov oT0.y, r0", {0, 1}, {}},
        // Within one node, only the rows of a matrix and the internal constants are read in turn.
        {"mad r0, v0, c4.x, -c4.y", {0, 1, 2}, {}},
        {"mad r0, c3, c4, c5", {0, 1, 2}, {}},
        {"m4x4 r0, c3, c4", {0, 1, 1, 1, 1}, {}},
        {"exp r0, v0.x", {0, 1, 1, 1, 1}, {}},
        {"lit r0, v0", {0, 1, 1, 1}, {}},
        // Across nodes the code reads them in order.
        {"mov r0, c3\n mad r0, v0, c4, c5", {0, 1, 0, 2}, {}},
    };
    for (const Case& test : kCases) {
        const SlotRun run = PlaceSlots(test.function);
        EXPECT_EQ(run.slots, test.slots) << test.function;
        if (!test.words.empty()) {
            EXPECT_EQ(run.words, test.words) << test.function;
        }
    }
}

TEST_F(ZlmrLayout, StepsAnInputByItsComponentAndKeepsConstantBanksApart) {
    const Compiled compiled = Compile("mov r0, v0.x\n mov r1, v0.y\n mov r2, v0.z");
    CompilerZLMR& compiler = compiled.Zlmr();
    for (IntermediateInst* pNode : compiled.Nodes()) AssignSlots(compiler, *pNode);
    // Three reads of v0 at .x, .y and .z leave one slot with three uses, a component step of one
    // and no register step.
    EXPECT_EQ((std::vector<DWORD>{compiler.Slots[0].dwCompDir, compiler.Slots[0].dwCompStep,
                                  compiler.Slots[0].dwRegDir, compiler.Slots[0].dwUseCount}),
              (std::vector<DWORD>{2, 1, 0, 3}));

    // Gives the nodes consecutive constant numbers from dwFirst on, past what the shader text may
    // name.
    const auto renumber = [](DWORD dwFirst) {
        return [=](std::vector<IntermediateInst*>& nodes) {
            for (ULONG i = 0; i < nodes.size(); ++i) nodes[i]->Src[0].dwReg = dwFirst + i;
        };
    };
    // Constants 126 and 127 lie in the same bank of 128, so the second is a step away. Constants
    // 127 and 128 are neighbours too, but the step would cross the bank's end, so the second takes
    // a new slot.
    EXPECT_THAT(PlaceSlots("mov r0, c0\n mov r1, c1", 0, renumber(126)).slots, ElementsAre(0, 0));
    EXPECT_THAT(PlaceSlots("mov r0, c0\n mov r1, c1", 0, renumber(127)).slots, ElementsAre(0, 1));
}

TEST_F(ZlmrLayout, StopsOnlyAConstantSlotAtThirtyUses) {
    std::string constants;
    std::string inputs;
    constexpr const char* kComponents[] = {".x", ".y", ".z", ".w"};
    // Makes 31 reads, one more than a constant slot serves. The inputs go round the four
    // components, so the fifth read goes from .w back to .x and must still share the slot.
    for (int i = 0; i <= 30; ++i) {
        constants += "mov r0, c" + std::to_string(i) + "\n";
        inputs += std::string{"mov r0, v0"} + kComponents[i % 4] + "\n";
    }
    std::vector<int> expected(30, 0);
    // The thirty-first constant opens slot 1, although it is just one register after the
    // thirtieth.
    expected.push_back(1);
    EXPECT_EQ(PlaceSlots(constants).slots, expected);
    EXPECT_EQ(PlaceSlots(inputs).slots, std::vector<int>(31, 0));
}

// A new group starts with every slot free but keeps their words, so that a slot serves its kind again; a new
// pass starts from nothing.
TEST_F(ZlmrLayout, ReusesASlotOfTheSameKindInTheNextGroupOnly) {
    const Compiled compiled = Compile("mov oD0, c4\n mov r0, c8");
    ASSERT_TRUE(compiled.bCompiled);
    CompilerZLMR& compiler = compiled.Zlmr();
    const std::vector<IntermediateInst*> nodes = compiled.Nodes();
    AssignSlots(compiler, *nodes[0]);
    // The output took slot 0, so the constant is in slot 1. The rest of the test depends on that
    // order.
    ASSERT_EQ(nodes[0]->Src[0].bSlot, 1);
    EndSlotGroup(compiler);
    EXPECT_EQ(compiler.bFreeSlots, kSetupSlots);
    AssignSlots(compiler, *nodes[1]);
    // Slot 0 is free as well, but it last served an output. The constant goes back to the slot
    // that held a constant.
    EXPECT_EQ(nodes[1]->Src[0].bSlot, 1);
    // The slot has a new register to send, and all four of its words are marked for the new
    // group's frame.
    EXPECT_EQ(compiler.Slots[1].bEmitMask, 0xF);
    EXPECT_EQ(compiler.Slots[0].bInGroup, 0u);
    EXPECT_EQ(compiler.Slots[0].dwWordA >> 30, 1u) << "the output slot keeps its words";

    // FreeAllSlots returns the number of free slots and leaves it to the caller to store it. With
    // the old kinds forgotten, the same node now gets the lowest slot.
    compiler.bFreeSlots = FreeAllSlots(compiler);
    AssignSlots(compiler, *nodes[1]);
    EXPECT_EQ(nodes[1]->Src[0].bSlot, 0);
}

TEST_F(ZlmrLayout, GivesEachVertexPassItsOwnBankOfInputsAndOutputs) {
    // Moves the input to register 3, so that its offset within the bank shows up in the word.
    const auto inputSlot3 = [](std::vector<IntermediateInst*>& nodes) { nodes[0]->Src[0].dwReg = 3; };
    // The output, the input and the constant, in their word A's low halves.
    const auto lowHalves = [](const SlotRun& run) {
        // Three fresh slots send four words each, so their first words are at 0, 4 and 8.
        return Words{run.words[0] & 0xFFFF, run.words[4] & 0xFFFF, run.words[8] & 0xFFFF};
    };
    // Banks are 128 registers apart: pass 2 turns output 7 into 263 and input 3 into 259. The
    // constant stays at 20 in all three passes, because the vertices share it.
    EXPECT_EQ(lowHalves(PlaceSlots("add oPos, v0, c20", 2, inputSlot3)), (Words{263 * 4, 259 * 4, 20 * 4}));
    EXPECT_EQ(lowHalves(PlaceSlots("add oPos, v0, c20", 1, inputSlot3)), (Words{135 * 4, 131 * 4, 20 * 4}));
    EXPECT_EQ(lowHalves(PlaceSlots("add oPos, v0, c20", 0, inputSlot3)), (Words{7 * 4, 3 * 4, 20 * 4}));
}

TEST_F(ZlmrLayout, FreesEverySlotAtTheEndOfAPass) {
    const Compiled compiled = Compile("add oPos, v0, c20");
    CompilerZLMR& compiler = compiled.Zlmr();
    AssignSlots(compiler, *compiled.Nodes()[0]);
    // The output, the input and the constant take a slot each.
    EXPECT_EQ(compiler.bFreeSlots, kSetupSlots - 3);
    EXPECT_EQ(FreeAllSlots(compiler), kSetupSlots);
    for (const VdrSetupSlot& slot : compiler.Slots) {
        // The two top bits of word A hold the slot's kind. The value 3 marks a slot without one,
        // whereas an output slot has 1.
        EXPECT_EQ(slot.dwWordA >> 30, 3u);
        EXPECT_EQ(slot.dwUseCount + slot.bInGroup + slot.bEmitMask, 0u);
    }
}

// --- The frames and the code
// ---------------------------------------------------------------------------------

TEST_F(ZlmrLayout, LaysOutOneGroupAsThreeFramesAndItsCode) {
    const Compiled compiled = Compile("mov oD0, c4");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_TRUE(compiled.Lay());
    // Preamble, the slot words of oD0 in the pass's bank and of c4, the call after two no-ops, postamble.
    const auto frame = [](VeWord second, VeWord third, VeWord outputLow, VeWord call) {
        return Words{0x03E0C820, 0x20F00000 | second, 0x20E70000 | third, 0xD8000000 | outputLow,
                     0xDC005018, 0xD8010004,          0xDC010804,         0xD8020010,
                     0xDC029010, 0xD8030000,          0xDC030000,         0x00000025,
                     0x00000025, 0x04110000 | call,   0x00000025,         0x03200008,
                     0x201A0000};
    };
    // The whole code is 3 * 17 + 3 = 54 words. The second word of a frame holds the bytes from
    // that frame to the end of the code: 216, 148 and 80. The third leads to the next frame, 68
    // bytes on, and in the last frame to the end. The call is word 13 and counts from the word
    // after it, so the first needs 51 - 14 = 37, and each later one 17 less.
    Words expected;
    for (const Words& words :
         {frame(216, 68, 0x0018, 37), frame(148, 68, 0x0218, 20), frame(80, 80, 0x0418, 3)})
        expected.insert(expected.end(), words.begin(), words.end());
    expected.insert(expected.end(), {ve::Vector(VectorOp::Mov, Slot(0), Slot(1)), 0x03E00008, 0x00000020});
    EXPECT_EQ(compiled.Code(), expected);
    EXPECT_EQ(compiled.Record().wCodeDwords, 3 * 17 + 3);
    // The header in front of the code takes 108 bytes, the 27 dwords that the record itself
    // states.
    EXPECT_EQ(compiled.compiler->dwImageSize, 4 * (3 * 17 + 3) + 108);
}

// Where each call of the frames lands, counted from the start of the code.
std::vector<LONG> CallTargets(const Words& program, ULONG cFrameWords) {
    std::vector<LONG> targets;
    // Only the frames are searched, so that a word of the code proper cannot pass for a call. The
    // low half is a signed word count from the word after the call: with 51 frame words, a call at
    // word 13 with offset 37 gives 14 + 37 - 51 = 0, the first word of code.
    for (ULONG i = 0; i < cFrameWords; ++i) {
        if ((program[i] & 0xFFFF0000) == 0x04110000)
            targets.push_back(static_cast<LONG>(i + 1) + static_cast<SHORT>(program[i] & 0xFFFF) -
                              static_cast<LONG>(cFrameWords));
    }
    return targets;
}

TEST_F(ZlmrLayout, StartsANewGroupWhenANodeNeedsMoreSlotsThanAreFree) {
    // The nine constants are ten registers apart, so none can share and the first group takes nine
    // slots. The matrix product opens the second group, where its output and its row constants
    // need two slots.
    const Compiled compiled = Compile(
        "mad r0, c0, c10, c20\n mad r1, c30, c40, c50\n mad r2, c60, c70, c80\n m4x4 oT0, c[a0.x + 1], c4");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_TRUE(compiled.Lay());
    const Words code = compiled.Code();
    // Nine slots, then the call at once; two slots, the call after two no-ops, and the postamble.
    const ULONG t0 = (3 + 9 * 4 + 2) + (2 * 4 + 4 + 2);
    // A frame is 41 + 14 = 55 words long. The first group's code has 15 words and the second's 10,
    // the eight of the product and the two of the return.
    ASSERT_EQ(code.size(), 3 * t0 + 15 + 10);
    // The prologue of the matrix product's relative vector ends the first group's code.
    EXPECT_EQ(Words(code.begin() + 3 * t0, code.begin() + 3 * t0 + 15),
              (Words{kFiller, kFiller, kFiller, 0x21210001, 0x00010880, 0x00402020, 0x00411025, 0x4082F000,
                     0x00801020, 0x00000020, 0x00000020, 0x00000020, 0x00000020, 0x03E00008, 0x00000020}));
    // In each of the three frames the first call goes to word 0 and the second to word 15, so the
    // vertices run the same code and differ just in their slot words.
    EXPECT_THAT(CallTargets(code, 3 * t0), ElementsAre(0, 15, 0, 15, 0, 15));
    EXPECT_EQ(compiled.Nodes()[3]->Src[0].bSlot, kRelativeOperandSlot);
}

TEST_F(ZlmrLayout, LoadsThePackedColourScaleFirstWhateverSourceReadsIt) {
    const Compiled compiled = Compile("add oD0, c0, v5", "stream 0\n v0 float3\n v5 ubyte4");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_EQ(compiled.Zlmr().bHasPackedColor, 1u);
    ASSERT_TRUE(compiled.Lay());
    const Words code = compiled.Code();
    // The last seven words are the code: four for the scale, the filler that stands for the add,
    // and the two of the return.
    const ULONG cFrameWords = compiled.Record().wCodeDwords - 7;
    EXPECT_EQ(Words(code.begin() + cFrameWords, code.end()),
              (Words{0x3C040002, 0x00042082, 0x3C06437F, 0x00C43025, kFiller, 0x03E00008, 0x00000020}));
}

// The scale is loaded once, at the start of the first program, and the second program relies on it.
TEST_F(ZlmrLayout, ScalesAPackedColourThatOnlyTheSecondProgramReads) {
    // Uses the engine's own generators, because the scaling is done by the generated code and the
    // fillers of the other tests would compute nothing.
    const Compiled compiled =
        Compile("m4x4 oPos, v0, c0\n mov r0, c4\n mov r1, c5\n mov r2, c6\n mov oT0, c7\n mov oD0, v5",
                "stream 0\n v0 float4\n v5 ubyte4", kNodeGenerators);
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_EQ(compiled.Zlmr().bSplitPos, 0u);
    ASSERT_EQ(compiled.Zlmr().bHasPackedColor, 1u);
    ASSERT_TRUE(compiled.Lay());

    VertexRig rig;
    const ULONG iColour = compiled.Zlmr().adwInputSlot[5];
    // The third component holds the bank number, so a vertex that read another's input would give
    // a different colour.
    for (int bank = 0; bank < 3; ++bank) rig.processor.Input(bank, iColour) = {0.25f, 0.5f, float(bank), 1};
    rig.RunShader(compiled.Code());
    for (int bank = 0; bank < 3; ++bank) {
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kDiffuse),
                  (sim::Vector4{255.5f * float(bank), 255.5f * 0.5f, 255.5f * 0.25f, 255.5f}))
            << bank;
    }
}

TEST_F(ZlmrLayout, GivesAWholeFirstPositionAProgramOfItsOwn) {
    const Compiled compiled =
        Compile("m4x4 oPos, v0, c0\n mov oD0, v1\n mov oD1, c4\n mov oT0, c5\n mov oT1, v2\n mov r0, v1");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_EQ(compiled.Zlmr().bSplitPos, 0u);
    ASSERT_TRUE(compiled.Lay());
    const Words first = compiled.FirstProgram();
    // Slots for oPos, v0 and the rows: 3 + 12 words, the call after two no-ops, the postamble; then the
    // product's code.
    const ULONG t0 = 3 + 12 + 4 + 2;
    ASSERT_EQ(first.size(), 3 * t0 + 8 + 2);
    for (ULONG p = 0; p < 3; ++p) {
        EXPECT_EQ(first[p * t0 + t0 - 1], 0x201A0001u) << "a second program follows";
        // From frame p it is (3 - p) frames and the ten code words to the end of this program,
        // which is where the second one begins. All three frames lead to that same word.
        EXPECT_EQ(first[p * t0 + 1], 0x20F00000u | 4 * ((3 - p) * t0 + 10));
    }
    // The last frame has no next frame to lead to, so its third word also points at the second
    // program.
    EXPECT_EQ(first[2 * t0 + 2], 0x20E70000u | 4 * (t0 + 10));

    const Words code = compiled.Code();
    // The build step copies the first program unchanged to the front of the record's code.
    ASSERT_TRUE(std::equal(first.begin(), first.end(), code.begin()));
    const Words second(code.begin() + first.size(), code.end());
    // After the layout, dwFramesWords and CodeSec describe the second program alone; the first is
    // kept in its own buffer.
    const ULONG t1 = compiled.Zlmr().dwFramesWords / 3;
    ASSERT_EQ(second.size(), 3 * t1 + compiled.Zlmr().CodeSec.dwWords);
    for (ULONG p = 0; p < 3; ++p) {
        EXPECT_EQ(second[p * t1 + 1], 0x20F00000u) << "no third program";
        EXPECT_EQ(second[p * t1 + 2], 0x20E70000u | 4 * t1);
        EXPECT_EQ(second[p * t1 + t1 - 1], 0x201A0000u);
    }
    EXPECT_EQ(compiled.Record().wCodeDwords, code.size());
}

TEST_F(ZlmrLayout, NamesTheRecordAfterTheHandleAndKeysItBySerial) {
    const char* const kFunction = "mov oD0, c4";
    const Compiled seven = Compile(kFunction, kDeclaration, kGenerators, 7);
    const Compiled again = Compile(kFunction, kDeclaration, kGenerators, 7);
    ASSERT_TRUE(seven.Lay() && again.Lay());
    const MicrocodeRecord& record = seven.Record();
    const BYTE* const pjImage = seven.compiler->pImage;
    // The name follows the one label, at byte 76, and has the 32 bytes up to the code at 108.
    EXPECT_STREQ(reinterpret_cast<const char*>(pjImage + 76), "DX8VS_7");
    EXPECT_EQ((std::vector<ULONG>{record.wFlags, static_cast<ULONG>(record.wKind), record.dwId,
                                  record.dwLevel, record.wHeaderDwords, record.wLabelCount,
                                  record.wRelocCount, record.wLiveCount, record.wPieceCount}),
              (std::vector<ULONG>{0, 8, seven.shader->dwTokenSum, 3, 27, 1, 0, 0, 0}));
    // The single label, number 22, marks word 0, the start of the first frame.
    EXPECT_EQ((std::vector<USHORT>{record.pLabels[0].wLabel, record.pLabels[0].wWord}),
              (std::vector<USHORT>{22, 0}));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(record.pCode), pjImage + 108);
    // The same tokens, but a program of its own.
    EXPECT_EQ(again.Record().dwId, record.dwId);
    EXPECT_NE(record.adwKey[2], 0u);
    // The id is a sum over the tokens and so is equal for equal shaders. The serial in the key is
    // what tells the two programs apart.
    EXPECT_NE(again.Record().adwKey[2], record.adwKey[2]);

    const Compiled negative = Compile(kFunction, kDeclaration, kGenerators, 0x80000001);
    ASSERT_TRUE(negative.Lay());
    // The handle is printed as a signed number, so one with the top bit set gets a minus sign:
    // 0x80000001 is -2147483647.
    EXPECT_STREQ(reinterpret_cast<const char*>(negative.compiler->pImage + 76), "DX8VS_-2147483647");
}

TEST_F(ZlmrLayout, PointsACopiedRecordAtItsOwnLabelAndCode) {
    const Compiled compiled = Compile("mov oD0, c4");
    ASSERT_TRUE(compiled.Lay());
    std::vector<ULONG> copy(compiled.compiler->dwImageSize / 4);
    // A plain copy still carries pointers into the first image. LocateShaderRegions has to work
    // them out again from the record's new address.
    std::memcpy(copy.data(), compiled.compiler->pImage, compiled.compiler->dwImageSize);
    auto& record = *reinterpret_cast<MicrocodeRecord*>(copy.data());
    LocateShaderRegions(record);
    const BYTE* const pj = reinterpret_cast<const BYTE*>(copy.data());
    EXPECT_EQ(reinterpret_cast<const BYTE*>(record.pLabels), pj + 72);
    EXPECT_EQ(reinterpret_cast<const BYTE*>(record.pCode), pj + 108);
    // The three tables are empty, so they all start at the byte after the label, which is also
    // where the name lies.
    for (const void* pv : {static_cast<const void*>(record.pRelocs), static_cast<const void*>(record.pLive),
                           static_cast<const void*>(record.pPieces)})
        EXPECT_EQ(pv, pj + 76);
    EXPECT_EQ(Words(record.pCode, record.pCode + record.wCodeDwords), compiled.Code());
}

// --- Failures
// ------------------------------------------------------------------------------------------------

TEST_F(ZlmrLayout, FailsAProgramThatOutgrowsItsGroupsOrBuffers) {
    struct Case {
        const char* name;
        std::string function;
        NodeGenerator pfnOther;
        bool bOwnGroups;  // every node claims all the slots, and so starts a group
        bool bLaidOut;
    };
    // Ten groups are the limit. Four adds of 700 words fit the code section and four of 800 do
    // not. The 127 long nodes have just 127 * 20 = 2540 words of filler, less than the 2800 that
    // fit, so it is not the section's size that stops them.
    const Case kCases[] = {
        {"ten groups", Repeat("mov r0, c0", 10), GenerateFiller<1>, true, true},
        {"eleven groups", Repeat("mov r0, c0", 11), GenerateFiller<1>, true, false},
        {"127 long nodes", Repeat("logp r0, c0.x", 127), GenerateFiller<20>, false, false},
        {"code section", Repeat("add r0, c0, c1", 4), GenerateFiller<700>, true, true},
        {"full code section", Repeat("add r0, c0, c1", 4), GenerateFiller<800>, true, false},
        {"failing generator", "add r0, c0, c1", GenerateNothing, false, false},
    };
    // Counted before anything is compiled, so that the check at the end also covers what the
    // failed layouts had allocated by then.
    const int cBlocks = machine.engine.LivePoolBlocks();
    for (const Case& test : kCases) {
        // Local to the turn but declared before the shader, because the compiler keeps a pointer
        // into it until the analysis is done.
        const GeneratorTable generators = Generators(test.pfnOther);
        Compiled compiled = Compile(test.function, kDeclaration, generators);
        ASSERT_TRUE(compiled.bCompiled) << test.name;
        for (IntermediateInst* pNode : compiled.Nodes()) {
            // A node that claims all the slots cannot join a group in which one is taken, so a
            // short text is enough to reach the limit on groups.
            if (test.bOwnGroups) pNode->dwSetupCount = kSetupSlots;
        }
        EXPECT_EQ(compiled.Analyze(), test.bLaidOut) << test.name;
        compiled.compiler.reset();
    }
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

TEST_F(ZlmrLayout, SurvivesTheFailureOfEachAllocation) {
    const int cBlocks = machine.engine.LivePoolBlocks();
    int cFailures = 0;
    // Each turn makes a later allocation fail, on a freshly compiled shader. The loop ends at the
    // first number past the last allocation, where nothing fails and the layout must succeed.
    for (int n = 1;; ++n) {
        Compiled compiled =
            Compile("m4x4 oPos, v0, c0\n mov oD0, v1\n mov oD1, c4\n mov oT0, c5\n mov oT1, v2\n mov r0, v1");
        ASSERT_TRUE(compiled.bCompiled);
        // Armed after the compilation, so that the count starts at the second pass. It is disarmed
        // again below, before the next turn compiles.
        machine.failures.FailStep(n);
        const bool bLaidOut = compiled.Lay();
        const bool bFired = machine.failures.Fired();
        machine.failures.FailStep(0);
        if (!bFired) {
            EXPECT_TRUE(bLaidOut);
            break;
        }
        ++cFailures;
        EXPECT_FALSE(bLaidOut) << "allocation " << n;
        // A failed build must not leave a half-made image behind, whichever of the allocations it
        // was.
        EXPECT_EQ(compiled.compiler->pImage, nullptr) << "allocation " << n;
    }
    EXPECT_EQ(cFailures, 2);  // the first program and the image
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

TEST_F(ZlmrLayout, FailsANodeWithASecondRelativeSourceButNotTheRowsOfARelativeMatrix) {
    const Compiled twice = Compile("add r0, c[a0.x], c1");
    ASSERT_TRUE(twice.bCompiled);
    IntermediateInst& node = *twice.Nodes()[0];
    // Clearing the flag turns c1 into a second relative source after the first pass has accepted
    // the node, so it is the second pass that has to refuse it.
    node.Src[1].bAbsolute = 0;
    EXPECT_FALSE(twice.Analyze());

    // All four rows are relative here, but they come from one operand and follow each other, so
    // one relative slot serves them.
    const Compiled matrix = Compile("m4x4 r0, v0, c[a0.x + 8]");
    ASSERT_TRUE(matrix.bCompiled);
    EXPECT_TRUE(matrix.Analyze());
}

TEST_F(ZlmrLayout, FailsWithoutCodeGenerators) {
    Compiled compiled = Compile("mov oD0, c4");
    compiled.Zlmr().ppfnGenerate = nullptr;
    // The missing table has to be noticed before the first node is generated, and reported as an
    // ordinary failure.
    EXPECT_FALSE(compiled.Analyze());
}

// --- On the engine
// --------------------------------------------------------------------------------------------

TEST_F(ZlmrLayout, RunsBothProgramsForEachVertexOnItsOwnBank) {
    // The position in a program of its own; colours from an input and from constants that share a slot; a
    // texture set through a0; and a move to a temporary that nothing reads.
    const Compiled compiled = Compile(
        "m4x4 oPos, v0, c0\n mov oD0, v1\n mov oD1, c4\n mov oT0, c5\n mov a0.x, c8.x\n mov oT1, c[a0.x + "
        "4]\n"
        "mov r0, v2");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_EQ(compiled.Zlmr().bSplitPos, 0u);
    ASSERT_TRUE(compiled.Lay());
    const CompilerZLMR& compiler = compiled.Zlmr();

    VertexRig rig;
    const auto vector = [](float f) { return sim::Vector4{f, f + 0.25f, f + 0.5f, f + 0.75f}; };
    // No two of the constants are equal, so a slot that steps to the wrong one shows up in the
    // result.
    for (ULONG c = 0; c < 10; ++c) rig.processor.Constant(c) = vector(static_cast<float>(c + 1) * 2);
    // The conversion drops the fraction: 2.75 becomes 2 and not 3. So c[a0.x + 4] reads c6, which
    // is expected in the second texture set below.
    rig.processor.Constant(8) = sim::Vector4{2.75f, 0, 0, 0};  // a0 = 2
    for (int bank = 0; bank < 3; ++bank) {
        for (ULONG n = 0; n < 3; ++n)
            rig.processor.Input(bank, compiler.adwInputSlot[n]) = vector(static_cast<float>(10 * bank + n));
    }
    rig.RunShader(compiled.Code());

    for (int bank = 0; bank < 3; ++bank) {
        const sim::Vector4 position = rig.processor.Input(bank, compiler.adwInputSlot[0]);
        // The reference is a plain product of rows and position. All values are small multiples of
        // a quarter, so the sums are exact and the order of the additions does not matter.
        sim::Vector4 expected{};
        for (ULONG row = 0; row < 4; ++row) {
            const sim::Vector4& matrix = rig.processor.Constant(row);
            for (ULONG i = 0; i < 4; ++i) expected[row] += position[i] * matrix[i];
        }
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kPosition), expected) << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kDiffuse),
                  rig.processor.Input(bank, compiler.adwInputSlot[1]))
            << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kSpecular), rig.processor.Constant(4)) << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kTexture0), rig.processor.Constant(5)) << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kTexture1), rig.processor.Constant(6)) << bank;
    }
}

TEST_F(ZlmrLayout, RunsTheGroupsOfAProgramOneAfterAnother) {
    // Twelve constants into the temporaries and one into oD0 fill the slots; oD1 starts a second group.
    std::string function;
    // The constants are three registers apart, so no two can share a slot and each move takes one
    // of its own.
    for (int i = 0; i < 12; ++i)
        function += "mov r" + std::to_string(i) + ", c" + std::to_string(3 * i) + "\n";
    function += "mov oD0, c36\n mov oD1, c39\n mov oT0, v1\n mov oT1, r11";
    const Compiled compiled = Compile(function);
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_TRUE(compiled.Lay());
    const Words code = compiled.Code();
    // Three frames with a call for each of the two groups.
    ASSERT_EQ(std::ranges::count_if(code, [](VeWord word) { return (word & 0xFFFF0000) == 0x04110000; }), 6)
        << "two calls in each frame";

    VertexRig rig;
    for (ULONG c = 0; c < 40; ++c) rig.processor.Constant(c) = sim::Vector4{float(c), 1, 2, 3};
    for (int bank = 0; bank < 3; ++bank)
        rig.processor.Input(bank, compiled.Zlmr().adwInputSlot[1]) = sim::Vector4{float(bank), 5, 6, 7};
    rig.RunShader(compiled.Code());
    for (int bank = 0; bank < 3; ++bank) {
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kDiffuse), rig.processor.Constant(36)) << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kSpecular), rig.processor.Constant(39)) << bank;
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kTexture0), (sim::Vector4{float(bank), 5, 6, 7}))
            << bank;
        // The register r11 was loaded with c33 by the first group and is read by the second, so
        // temporaries have to survive the change of slots between groups.
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kTexture1), rig.processor.Constant(33)) << bank;
    }
}

TEST_F(ZlmrLayout, ReadsTheRowsOfARelativeMatrixThroughTheStepsOfItsSlot) {
    const Compiled compiled = Compile("mov a0.x, c9.x\n m4x4 oPos, v0, c[a0.x + 2]");
    ASSERT_TRUE(compiled.bCompiled);
    ASSERT_TRUE(compiled.Lay());
    VertexRig rig;
    for (ULONG c = 0; c < 9; ++c) rig.processor.Constant(c) = {float(c), float(c) / 2, 1, -float(c)};
    // The fraction is dropped, so a0 is 3 and the rows begin at 3 + 2 = 5.
    rig.processor.Constant(9) = {3.5f, 0, 0, 0};  // rows c5 to c8
    for (int bank = 0; bank < 3; ++bank)
        rig.processor.Input(bank, compiled.Zlmr().adwInputSlot[0]) = {float(bank), 2, 3, 4};
    rig.RunShader(compiled.Code());
    for (int bank = 0; bank < 3; ++bank) {
        sim::Vector4 expected{};
        for (ULONG row = 0; row < 4; ++row) {
            const sim::Vector4& matrix = rig.processor.Constant(5 + row);
            // Written out with the input's own values, so that each bank, whose first component is
            // its number, has a different position to match.
            expected[row] = float(bank) * matrix[0] + 2 * matrix[1] + 3 * matrix[2] + 4 * matrix[3];
        }
        EXPECT_EQ(rig.processor.Output(bank, ve::output::kPosition), expected) << bank;
    }
}

// Random moves between near and far registers, so that slots step, share, run out and start groups, in one
// program or two. Each move is one word only where the slot delivers the source as it stands: the eight
// direct swizzles, and a whole mask or a single component.
struct RandomMoves {
    std::string text;
    // Where each output lands on the engine, and which of its components the shader wrote.
    std::vector<std::pair<ULONG, DWORD>> written;
};

RandomMoves MakeRandomMoves(Random& random) {
    constexpr const char* kSwizzles[] = {"", ".x", ".y", ".z", ".w", ".yxwz", ".zwxy", ".wzyx"};
    constexpr const char* kComponents[] = {".x", ".y", ".z", ".w"};
    struct Output {
        const char* name;
        ULONG location;
    };
    constexpr Output kOutputs[] = {{"oPos", ve::output::kPosition},
                                   {"oD0", ve::output::kDiffuse},
                                   {"oD1", ve::output::kSpecular},
                                   {"oT0", ve::output::kTexture0},
                                   {"oT1", ve::output::kTexture1}};
    RandomMoves moves;
    std::vector<int> temporaries;
    int constant = random.Between(0, 95);
    // Set once a0 has been written; no relative source is made before that.
    bool bAddress = false;
    // Set once a whole position has opened the shader. From then on oPos is not written again, or
    // the position would no longer have a program to itself.
    bool bPositionOnly = false;
    const int cLines = random.Between(1, 24);
    for (int line = 0; line < cLines; ++line) {
        // Constants mostly near the last one, so that slots step up and down.
        constant =
            std::clamp(random.OneIn(3) ? random.Between(0, 95) : constant + random.Between(-2, 2), 0, 95);
        // Each choice below may replace the one before it, so a constant is what remains when none
        // of them applies.
        std::string source = "c" + std::to_string(constant) + random.Pick(kSwizzles);
        if (random.OneIn(3)) source = "v" + std::to_string(random.Between(0, 2)) + random.Pick(kSwizzles);
        // Only temporaries that an earlier line has written are read, since the others hold no
        // defined value.
        if (!temporaries.empty() && random.OneIn(5)) source = "r" + std::to_string(random.Pick(temporaries));
        if (bAddress && random.OneIn(5)) source = "c[a0.x + " + std::to_string(random.Between(0, 20)) + "]";

        // The source already chosen is dropped here. The first line is exempt, which leaves it
        // free for a whole position.
        if (line > 0 && random.OneIn(8)) {
            moves.text += "mov a0.x, c90.x\n";
            bAddress = true;
        } else if (random.OneIn(4)) {
            const int r = random.Between(0, 11);
            // Kept without duplicates, so that a register written several times is not picked more
            // often.
            if (std::ranges::find(temporaries, r) == temporaries.end()) temporaries.push_back(r);
            moves.text += "mov r" + std::to_string(r) + ", " + source + "\n";
        } else {
            // A whole position first, and no other, has a program of its own.
            const bool bPositionFirst = line == 0 && random.OneIn(2);
            bPositionOnly |= bPositionFirst;
            const Output& output = bPositionFirst  ? kOutputs[0]
                                   : bPositionOnly ? kOutputs[random.Between(1, std::size(kOutputs) - 1)]
                                                   : random.Pick(kOutputs);
            // The value -1 stands for the whole mask. A position that opens the shader always gets
            // it.
            const int iComponent = bPositionFirst || random.OneIn(2) ? -1 : random.Between(0, 3);
            const std::string mask = iComponent < 0 ? "" : kComponents[iComponent];
            moves.text += std::string{"mov "} + output.name + mask + ", " + source + "\n";
            // An output may be listed several times. That does no harm, because the comparison
            // reads the final values on both sides.
            moves.written.push_back({output.location, iComponent < 0 ? 0xFu : 1u << iComponent});
        }
    }
    return moves;
}

float RandomValue(Random& random) {
    // Quarters between -100 and 100, which a float holds exactly.
    return static_cast<float>(random.Between(-400, 400)) / 4;
}

TEST_F(ZlmrLayout, MovesRandomOperandsOfEachVertexAsTheReferenceDoes) {
    // Pairs an index into the reference's outputs, in the order of kByOutput below, with the
    // output's place on the engine. It has to cover all the outputs that MakeRandomMoves uses, as
    // the search below takes a match for granted.
    constexpr struct {
        int vs;
        ULONG engine;
    } kOutputsOfReference[] = {{0, ve::output::kPosition},
                               {1, ve::output::kDiffuse},
                               {2, ve::output::kSpecular},
                               {3, ve::output::kTexture0},
                               {4, ve::output::kTexture1}};
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        Random random{seed};
        const RandomMoves moves = MakeRandomMoves(random);
        const Compiled compiled = Compile(moves.text);
        ASSERT_TRUE(compiled.bCompiled) << moves.text;
        ASSERT_TRUE(compiled.Lay()) << moves.text;

        // One reference machine for each bank, with the same constants but inputs of its own.
        VsMachine reference[3];
        VertexRig rig;
        for (ULONG c = 0; c < 96; ++c) {
            const VsVector value{RandomValue(random), RandomValue(random), RandomValue(random),
                                 RandomValue(random)};
            rig.processor.Constant(c) = value;
            for (VsMachine& vertex : reference) vertex.c[c] = value;
        }
        // a0 lands within the constants for every offset.
        rig.processor.Constant(90)[0] = 50.5f;
        for (VsMachine& vertex : reference) vertex.c[90][0] = 50.5f;
        for (int bank = 0; bank < 3; ++bank) {
            for (ULONG n = 0; n < 3; ++n) {
                const VsVector value{RandomValue(random), RandomValue(random), RandomValue(random),
                                     RandomValue(random)};
                // The engine keeps an input where the compiler put it, which need not be its
                // number in the shader; the reference goes by the number.
                rig.processor.Input(bank, compiled.Zlmr().adwInputSlot[n]) = value;
                reference[bank].v[n] = value;
            }
        }
        // A point or a line runs as many frames as it has vertices.
        const int cVertices = random.Between(1, 3);
        rig.RunShader(compiled.Code(), cVertices);

        const std::vector<DWORD> tokens = sim::AssembleVertexShader("vs.1.1\n" + moves.text).tokens;
        // Banks past the last vertex were not run, so they are not compared.
        for (int bank = 0; bank < cVertices; ++bank) {
            VsMachine& vertex = reference[bank];
            ASSERT_EQ(RunVertexShader(tokens, vertex), "");
            const VsVector kByOutput[] = {vertex.oPos, vertex.oD[0], vertex.oD[1], vertex.oT[0],
                                          vertex.oT[1]};
            for (const auto& [location, dwMask] : moves.written) {
                const auto* const pOutput = std::ranges::find(
                    kOutputsOfReference, location, [](const auto& output) { return output.engine; });
                for (ULONG i = 0; i < 4; ++i) {
                    // Components that the shader never wrote have no defined value on either side.
                    if (!(dwMask >> i & 1)) continue;
                    EXPECT_EQ(rig.processor.Output(bank, location)[i], kByOutput[pOutput->vs][i])
                        << moves.text << "vertex " << bank << ", output " << location << "." << i;
                }
            }
        }
    }
}

}  // namespace
