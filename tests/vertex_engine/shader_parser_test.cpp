/*
 * Checks how ZLMVS_ParseDeclaration and ZLMVS_ParseFunction fill a VertexShaderRecord from
 * Direct3D 8 vertex shader tokens. Well-formed input is mostly written as text and assembled by
 * the sim assembler, while malformed input is spelled out token by token. The declaration is
 * parsed first and settles whether the record runs on the engine or on the host; the function is
 * then parsed into the same record and can still move it to the host. Both parsers return false
 * only for tokens they refuse, so a shader that merely needs the host still parses successfully.
 * The later tests parse into records already filled, and feed truncated and randomly changed
 * tokens.
 */
#include "vertex_engine/shader_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "sim/runtime/vs_assembler.h"
#include "tests/support/random.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// The dwInputFormat expected in a parsed record that IsOnEngine() reports as false, whatever its
// declaration was.
constexpr DWORD kHostFormat = 0x1E4F81E1;
// The vertex size of a host record whose function writes no texture output above oT1; higher ones
// make it larger.
constexpr DWORD kHostDwords = 20;
// Marks an input register without a slot in adwInputToSlot, and a source operand that an
// instruction does not have.
constexpr DWORD kNone = 0xFFFFFFFF;

std::unique_ptr<VertexShaderRecord> NewShader() {
    return std::make_unique<VertexShaderRecord>();
}

std::vector<DWORD> Declaration(std::string_view text) {
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration(text);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // returning void. After a failed assembly the test goes on with whatever tokens there are.
    EXPECT_TRUE(declaration) << declaration.error;
    return declaration.tokens;
}

std::vector<DWORD> Function(std::string_view text) {
    const sim::VsAssembly function = sim::AssembleVertexShader(text);
    EXPECT_TRUE(function) << function.error;
    return function.tokens;
}

// A shader whose declaration runs on the engine, with the function given.
std::unique_ptr<VertexShaderRecord> ParsedShader(std::string_view function) {
    // The declaration takes slots 0 and 4 and makes a vertex of 3 + 1 = 4 dwords. IsOnEngine() is
    // checked before the function is parsed, so a test that later finds the record on the host
    // knows that the function moved it.
    auto shader = NewShader();
    EXPECT_TRUE(ZLMVS_ParseDeclaration(*shader, Declaration("stream 0\n v0 float3\n v1 d3dcolor")));
    EXPECT_TRUE(shader->IsOnEngine());
    EXPECT_TRUE(ZLMVS_ParseFunction(*shader, Function(function)));
    return shader;
}

// Gives the slots in declaration order, which adwInputToSlot cannot show when a register is
// declared twice.
std::vector<DWORD> Slots(const VertexShaderRecord& shader) {
    std::vector<DWORD> slots;
    for (const DeclElement& element : shader.DeclaredElements()) slots.push_back(element.dwSlot);
    return slots;
}

// Slots rise in declaration order, so an element is placed after the one before it. What a slot
// takes also depends on its neighbours: a float1 goes to slot 2 after a float4 in slot 1, but to
// slot 6 after a float2 there. The vertex size is the sum of the elements and skips, as in 3 + 1 +
// 2 = 6 dwords for the first case.
TEST(ShaderParser, GivesEachElementTheFirstSlotThatTakesItsType) {
    struct Case {
        const char* declaration;
        std::vector<DWORD> slots;
        DWORD dwFormat;
        DWORD dwVertexDwords;
    };
    const Case kCases[] = {
        {"v0 float3\n v1 d3dcolor\n v2 float2", {0, 4, 6}, 0x00098020, 6},
        {"v0 float4\n v1 d3dcolor\n v2 d3dcolor\n v3 float4\n v4 float4",
         {0, 4, 5, 6, 7},
         kHostFormat & ~0x140,
         14},
        {"v0 float3\n v1 float4\n v2 float1", {0, 1, 2}, 0x0000000A, 8},
        {"v0 float3\n v1 float2\n v2 float1", {0, 1, 6}, 0x00088004, 6},
        {"v0 float3\n v3 float3", {0, 1}, 0x00000006, 6},  // a normal just after the position weighs
        {"v0 float3\n v1 float4\n v2 float1\n v3 float3\n v4 float4\n v5 ubyte4\n v6 float1\n v7 float4",
         {0, 1, 2, 3, 4, 5, 6, 7},
         0x1E1880FA,
         21},
        {"v0 float4\n v5 float4\n v6 ubyte4\n v7 float3\n v8 float2", {0, 1, 4, 6, 7}, 0x063B8029, 14},
        {"v0 float3\n skip 2", {0}, 0, 5},  // a skip at the end only makes the vertex longer
    };
    for (const Case& test : kCases) {
        auto shader = NewShader();
        // The cases leave out the stream token, which is added here because an element before any
        // stream is refused.
        ASSERT_TRUE(
            ZLMVS_ParseDeclaration(*shader, Declaration(std::string{"stream 0\n"} + test.declaration)));
        EXPECT_TRUE(shader->IsOnEngine()) << test.declaration;
        EXPECT_EQ(Slots(*shader), test.slots) << test.declaration;
        EXPECT_EQ(shader->dwInputFormat, test.dwFormat) << test.declaration;
        EXPECT_EQ(shader->dwVertexDwords, test.dwVertexDwords) << test.declaration;
    }
}

// These declarations are well formed, so the parse returns true, yet the record must fall back to
// the host size and format. Among the causes are a first element that is no float3 or float4, a
// type without a slot, a third colour after slots 4 and 5 are taken, and elements in a second
// stream.
TEST(ShaderParser, SendsDeclarationsThatTheSlotsCannotReadToTheHost) {
    // The first eight elements fill slots 0 to 7, as the test above shows, which leaves nothing
    // for the ninth.
    const char* const kNineInputs =
        "stream 0\n v0 float3\n v1 float4\n v2 float1\n v3 float3\n v4 float4\n v5 ubyte4\n v6 float1\n"
        " v7 float4\n v8 float1";
    const char* const kDeclarations[] = {
        "",
        "stream 0",
        "stream 0\n v0 float2\n v1 float3",
        "stream 0\n v0 float3\n v1 short2",
        kNineInputs,
        "stream 0\n v0 float3\n v1 d3dcolor\n v2 d3dcolor\n v3 d3dcolor",
        "stream 0\n v0 float3\n skip 1\n v1 float2",  // the format word has no room for the gap
        "stream 0\n v0 float3\n stream 1\n v1 float2",
        "stream 0\n stream 1\n v0 float3",  // an empty first stream would make vertices of no size
    };
    for (const char* declaration : kDeclarations) {
        auto shader = NewShader();
        // The value 5 is a marker: finding it in every entry afterwards shows that a declaration
        // bound for the host leaves the slot map alone, without even a partial mapping.
        std::ranges::fill(shader->adwInputToSlot, 5);
        ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, Declaration(declaration))) << declaration;
        EXPECT_FALSE(shader->IsOnEngine()) << declaration;
        EXPECT_EQ(shader->dwVertexDwords, kHostDwords) << declaration;
        EXPECT_EQ(shader->dwInputFormat, kHostFormat) << declaration;
        EXPECT_THAT(shader->adwInputToSlot, testing::Each(5)) << declaration;
    }

    // bForceHost is an input of the parse. It has to be set beforehand, and it outranks a
    // declaration whose only element would fit slot 0.
    auto forced = NewShader();
    forced->bForceHost = true;
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*forced, Declaration("stream 0\n v0 float3")));
    EXPECT_FALSE(forced->IsOnEngine());
    EXPECT_EQ(forced->dwInputFormat, kHostFormat);
}

// The record lists everything declared even though the shader ends up on the host. Offsets count
// dwords from the start of the element's own stream: the float3 puts v1 at 3, the colour puts the
// float2 at 4, and the skip brings stream 0 to 4 + 2 + 2 = 8.
TEST(ShaderParser, RecordsElementsStreamsSkipsAndConstants) {
    auto shader = NewShader();
    shader->adwInputToSlot[9] = 5;
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, Declaration(R"(
        stream 0
        v0 float3
        v1 d3dcolor
        v1 float2
        skip 2
        stream 5
        nop
        skip 1
        v7 short4
        def c0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16
        def c4, -1, -2, -3, -4, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0.5, 0.5, 0.5
    )")));

    // The token keeps the data type from bit 16 up and the register in its low bits, so 0x40070007
    // is type 7, a short4, in v7.
    const auto fields = [](const DeclElement& e) {
        return std::vector<DWORD>{e.dwToken, e.dwOffset, e.dwDataType, e.dwRegister, e.dwStream};
    };
    ASSERT_EQ(shader->dwElementCount, 4u);
    EXPECT_THAT(fields(shader->Elements[0]), ElementsAre(0x40020000, 0, D3DVSDT_FLOAT3, 0, 0));
    EXPECT_THAT(fields(shader->Elements[1]), ElementsAre(0x40040001, 3, D3DVSDT_D3DCOLOR, 1, 0));
    EXPECT_THAT(fields(shader->Elements[2]), ElementsAre(0x40010001, 4, D3DVSDT_FLOAT2, 1, 0));
    // dwStream is the position in Streams, not the number declared, so stream 5 is recorded as 1.
    // The skip before v7 gives it offset 1, and the two dwords of a short4 then make the stream 3
    // long.
    EXPECT_THAT(fields(shader->Elements[3]), ElementsAre(0x40070007, 1, D3DVSDT_SHORT4, 7, 1));
    ASSERT_EQ(shader->dwStreamCount, 2u);
    EXPECT_EQ(shader->Streams[0].dwVertexDwords, 8u);
    EXPECT_EQ(shader->Streams[1].dwVertexDwords, 3u);

    // Each def supplies sixteen values, which is four registers, and each register gets an entry
    // of its own: c0 to c3, then c4 to c7.
    ASSERT_EQ(shader->dwConstantCount, 8u);
    for (DWORD i = 0; i < 8; ++i) EXPECT_EQ(shader->Constants[i].dwRegister, i);
    EXPECT_THAT(shader->Constants[2].value, ElementsAre(9, 10, 11, 12));
    EXPECT_THAT(shader->Constants[3].value, ElementsAre(13, 14, 15, 16));
    EXPECT_THAT(shader->Constants[4].value, ElementsAre(-1, -2, -3, -4));
    EXPECT_THAT(shader->Constants[7].value, ElementsAre(0.5, 0.5, 0.5, 0.5));

    EXPECT_FALSE(shader->IsOnEngine());  // the short4 fits no slot
}

// v2 is declared twice and its elements take slots 1 and 3. Both stay in the element list and
// count towards the size, 3 + 3 + 3 + 1 = 10, but the map can hold one slot for v2 and keeps 3.
TEST(ShaderParser, MapsEachInputRegisterToItsSlotAndTheLaterDeclarationWins) {
    auto shader = NewShader();
    ASSERT_TRUE(ZLMVS_ParseDeclaration(
        *shader, Declaration("stream 0\n v4 float3\n v2 float3\n v2 float3\n v9 d3dcolor")));
    ASSERT_TRUE(shader->IsOnEngine());
    EXPECT_THAT(Slots(*shader), ElementsAre(0, 1, 3, 4));
    EXPECT_THAT(shader->adwInputToSlot, ElementsAre(kNone, kNone, 3, kNone, 0, kNone, kNone, kNone, kNone, 4,
                                                    kNone, kNone, kNone, kNone, kNone, kNone));
    EXPECT_EQ(shader->dwVertexDwords, 10u);
}

// Repeats `token` with its four values `cTimes` and ends the declaration.
std::vector<DWORD> RepeatedConstants(DWORD dwToken, int cTimes) {
    std::vector<DWORD> tokens;
    // The register count is read back from the token itself, so the values that follow match what
    // it announces: D3DVSD_CONST(0, 15) is followed by 60 dwords, each the bits of 1.0f.
    const DWORD cRegisters = (dwToken & D3DVSD_CONSTCOUNTMASK) >> D3DVSD_CONSTCOUNTSHIFT;
    for (int i = 0; i < cTimes; ++i) {
        tokens.push_back(dwToken);
        tokens.insert(tokens.end(), 4 * cRegisters, 0x3F800000);
    }
    tokens.push_back(D3DVSD_END());
    return tokens;
}

TEST(ShaderParser, RefusesMalformedDeclarationsAndReadsNoTokenPastTheirEnd) {
    const DWORD kStream = D3DVSD_STREAM(0), kEnd = D3DVSD_END(), kPosition = D3DVSD_REG(0, D3DVSDT_FLOAT3);
    // An extension token holds in bits 24 and up the number of dwords that the parser must skip
    // after it.
    const auto kExt = [](DWORD cDwords) { return D3DVSD_TOKEN_EXT << D3DVSD_TOKENTYPESHIFT | cDwords << 24; };
    // Sixteen streams are the most that is accepted, and one more is put in front below. Seventeen
    // elements are too many; that they all name v0 is not the reason, since a register may be
    // declared again.
    std::vector<DWORD> manyStreams(16, kStream), manyElements(17, D3DVSD_REG(0, D3DVSDT_FLOAT1));
    manyStreams.push_back(kEnd);
    manyElements.insert(manyElements.begin(), kStream);
    manyElements.push_back(kEnd);

    // Each list breaks one rule. With D3DVSD_CONST(90, 7) the load would run from c90 to c96, and
    // seven loads of 15 registers need 105 entries although they name only c0 to c14.
    const std::vector<DWORD> kRefused[] = {
        {kStream, kPosition},                             // no end
        {kPosition, kEnd},                                // no stream
        {kStream, D3DVSD_REG(16, D3DVSDT_FLOAT1), kEnd},  // no such register
        {kStream, D3DVSD_REG(0, 8), kEnd},                // no such type
        {kStream, D3DVSD_TOKEN_TESSELLATOR << D3DVSD_TOKENTYPESHIFT, kEnd},
        {kStream, 6u << D3DVSD_TOKENTYPESHIFT, kEnd},
        {kStream, kExt(3), kEnd, kEnd},             // skips past the tokens
        {kStream, D3DVSD_CONST(0, 1), 0, 0, kEnd},  // values past the tokens
        RepeatedConstants(D3DVSD_CONST(90, 7), 1),  // past c95
        RepeatedConstants(D3DVSD_CONST(0, 15), 7),  // 105 loads for a table of 96
        [&] {
            std::vector<DWORD> tokens = manyStreams;
            tokens.insert(tokens.begin(), kStream);
            return tokens;
        }(),
        manyElements,
    };
    for (const std::vector<DWORD>& tokens : kRefused) {
        auto shader = NewShader();
        EXPECT_FALSE(ZLMVS_ParseDeclaration(*shader, tokens)) << testing::PrintToString(tokens);
    }

    // These sit right at the limits. In the second list the extension covers an unknown token and
    // an end token, so neither is interpreted and parsing resumes at kPosition.
    const std::vector<DWORD> kAccepted[] = {
        manyStreams,
        {kStream, kExt(2), 6u << D3DVSD_TOKENTYPESHIFT, kEnd, kPosition, kEnd},
        [] {
            // Six loads of c0 to c14 give 90 entries and the load of c90 to c95 adds 6, which
            // fills the table of 96 exactly. The second list goes in before the first one's end
            // token and without its own.
            std::vector<DWORD> tokens = RepeatedConstants(D3DVSD_CONST(0, 15), 6);
            const std::vector<DWORD> last = RepeatedConstants(D3DVSD_CONST(90, 6), 1);
            tokens.insert(tokens.end() - 1, last.begin(), last.end() - 1);
            return tokens;
        }(),
    };
    for (const std::vector<DWORD>& tokens : kAccepted) {
        auto shader = NewShader();
        EXPECT_TRUE(ZLMVS_ParseDeclaration(*shader, tokens)) << testing::PrintToString(tokens);
    }
    auto full = NewShader();
    // Entries are appended in load order and repeated registers are not merged, so the last entry
    // is number 95, which happens to hold c95 here.
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*full, kAccepted[2]));
    EXPECT_EQ(full->dwConstantCount, 96u);
    EXPECT_EQ(full->Constants[95].dwRegister, 95u);
}

TEST(ShaderParser, RecordsInstructionsWithTheirOperandsSumAndOutputs) {
    // The high word of 0x0003FFFE gives the comment's length as 3 dwords. The first of them looks
    // like an end token, so a parser that did not skip by length would stop there. The nop has
    // bits set above its opcode, which must not matter.
    const std::vector<DWORD> tokens = {
        0xFFFE0101, 0x0003FFFE, 0x0000FFFF, 0x00000001, 0xC0000000,  // a comment, skipped whole
        0x0000004E, 0x800F0000, 0xA0FF0000,                          // expp r0, c0.w
        0x12340000,                                                  // a nop
        0x0000004F, 0x80010001, 0x90E40000,                          // logp r1.x, v0
        0x00000004, 0xE0030001, 0x90E40000, 0xA0E40001, 0x81E40000,  // mad oT1.xy, v0, c1, -r0
        0x00000001, 0xC00B0000, 0x90E40000,                          // mov oPos.xyw, v0
        0x00000001, 0xC0040000, 0x90E40000,                          // mov oPos.z, v0
        0x00000001, 0xC0010001, 0x90E40000,                          // mov oFog.x, v0
        0x00000001, 0xD0040001, 0x90E40000,                          // mov oD1.z, v0
        0x0000FFFF,
    };
    auto shader = ParsedShader("vs.1.1");
    // Slot 1 belongs to oD0, which this function does not write. The bit has to survive, because
    // parsing adds to the output masks and does not clear them.
    shader->adwOutputMask[1] = 0x00010000;  // kept from an earlier run
    ASSERT_TRUE(ZLMVS_ParseFunction(*shader, tokens));

    const auto fields = [](const CompileInstRecord& i) {
        return std::vector<DWORD>{DWORD(i.opcode), i.aSource[0].dwToken, i.aSource[1].dwToken,
                                  i.aSource[2].dwToken, i.dest.dwToken};
    };
    // Three arithmetic instructions and four movs make 7; the nop and the comment are not
    // recorded. expp and logp arrive as 78 and 79 and are stored as opcodes 26 and 27.
    ASSERT_EQ(shader->dwInstructionCount, 7u);
    EXPECT_THAT(fields(shader->Instructions[0]), ElementsAre(26, 0xA0FF0000, kNone, kNone, 0x800F0000));
    EXPECT_THAT(fields(shader->Instructions[1]), ElementsAre(27, 0x90E40000, kNone, kNone, 0x80010001));
    EXPECT_THAT(fields(shader->Instructions[2]),
                ElementsAre(4, 0x90E40000, 0xA0E40001, 0x81E40000, 0xE0030001));
    // An End entry follows the last recorded instruction and is not part of the count.
    EXPECT_EQ(shader->Instructions[7].opcode, ShaderOpcode::End);
    // The sum covers the recorded instructions and their operands. Starting at 5 leaves out the
    // version token and the four dwords of the comment, stopping one short leaves out the end
    // token, and the subtraction takes the nop back out.
    const DWORD dwSum = std::accumulate(tokens.begin() + 5, tokens.end() - 1, DWORD{0}) - 0x12340000;
    EXPECT_EQ(shader->dwTokenSum, dwSum);
    // The masks of several writes are combined: xyw (0xB) and z (0x4) give 0xF for oPos. The write
    // to oFog shows up nowhere, as it has no slot.
    EXPECT_THAT(shader->adwOutputMask,
                ElementsAre(0x000F0000, 0x00010000, 0x00040000, 0, 0x00030000, 0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(shader->IsOnEngine());
    EXPECT_EQ(shader->dwVertexDwords, 4u);
}

// On the host the size grows by 4 dwords for each texture output above oT1, up to the highest one
// written: 20 + 4 = 24 for oT2 and 20 + 6 * 4 = 44 for oT7. Writing only x counts in full, and the
// later write to oT0 does not lower the result.
TEST(ShaderParser, TakesATexturesOutputAboveTheSecondToTheHost) {
    struct Case {
        const char* output;
        bool bOnEngine;
        DWORD dwVertexDwords;
    };
    const Case kCases[] = {{"oT1", true, 4}, {"oT2", false, 24}, {"oT7.x", false, 44}};
    for (const Case& test : kCases) {
        const auto shader = ParsedShader(std::string{"vs.1.1\n mov "} + test.output + ", v0\n mov oT0, v0");
        EXPECT_EQ(shader->IsOnEngine(), test.bOnEngine) << test.output;
        EXPECT_EQ(shader->dwVertexDwords, test.dwVertexDwords) << test.output;
        EXPECT_EQ(shader->dwInputFormat, test.bOnEngine ? 0x00000020 : kHostFormat) << test.output;
    }
}

TEST(ShaderParser, HoldsAtMost127InstructionsAndRefusesMalformedFunctions) {
    std::string text = "vs.1.1\n";
    // The 127 nops in between take no room, so the limit applies to recorded instructions and not
    // to tokens.
    for (int i = 0; i < 127; ++i) text += "add r0, r0, c0\n nop\n";
    auto shader = ParsedShader(text);
    EXPECT_EQ(shader->dwInstructionCount, 127u);
    EXPECT_EQ(shader->Instructions[127].opcode, ShaderOpcode::End);
    // The 128th instruction is refused, since the last place is needed for the End entry.
    EXPECT_FALSE(ZLMVS_ParseFunction(*shader, Function(text + "mov r1, r0")));

    const DWORD kVersion = 0xFFFE0101, kEnd = 0x0000FFFF, kR0 = 0x800F0000, kV0 = 0x90E40000;
    // In the second list, opcode 2 is an add, which needs a second source. In the third, the
    // comment claims 3 dwords where 2 are left. Opcodes 77 and 80 are the neighbours of 78 and 79,
    // the numbers accepted for expp and logp.
    const std::vector<DWORD> kRefused[] = {
        {kVersion, 0x1, kR0, kV0},        // no end
        {kVersion, 0x2, kR0, kV0},        // operands past the tokens
        {kVersion, 0x0003FFFE, 0, kEnd},  // a comment past the tokens
        {0xFFFF0101, kEnd},               // a pixel shader
        {kVersion, 0x1, kR0, kV0, 0xFFFF0000, kEnd},
        {kVersion, 25, kR0, kV0, kEnd},
        {kVersion, 77, kR0, kV0, kEnd},
        {kVersion, 80, kR0, kV0, kEnd},
        {kVersion, 0xFFFD, kR0, kV0, kEnd},
    };
    for (const std::vector<DWORD>& tokens : kRefused) {
        auto refused = NewShader();
        EXPECT_FALSE(ZLMVS_ParseFunction(*refused, tokens)) << testing::PrintToString(tokens);
    }

    auto versions = NewShader();
    // The version number is not restricted to 1.1, and a vertex version token that turns up again
    // between instructions is passed over without being recorded. The function also parses into a
    // record that has had no declaration.
    const DWORD adwAnyVersion[] = {0xFFFE0203, 0x1, kR0, kV0, 0xFFFE0000, kEnd};
    ASSERT_TRUE(ZLMVS_ParseFunction(*versions, adwAnyVersion));
    EXPECT_EQ(versions->dwInstructionCount, 1u);
}

TEST(ShaderParser, NamesTheOutputSlotOfADestination) {
    struct Case {
        DWORD dwToken;
        std::optional<DWORD> slot;
    };
    // Slot 0 is oPos, 1 and 2 are oD0 and oD1, and 3 to 10 are oT0 to oT7, so oT7 gives 3 + 7 =
    // 10. The fog and point size outputs, register numbers beyond those ranges, and the r and a
    // registers have no slot.
    const Case kCases[] = {
        {0xC00F0000, 0},  {0xD00F0000, 1},  {0xD0010001, 2},  {0xE00F0000, 3},
        {0xE00F0007, 10}, {0xE00F0008, {}}, {0xD00F0002, {}}, {0xC00F0001, {}},
        {0xC00F0002, {}}, {0x800F0000, {}}, {0xB0010000, {}},
    };
    for (const Case& test : kCases)
        EXPECT_EQ(OutputSlotOfDest({test.dwToken}), test.slot) << std::hex << test.dwToken;
}

// Whatever the tokens, a record stays within its arrays and says nothing that its arrays do not hold.
void ExpectWithinArrays(const VertexShaderRecord& shader, bool bParsed) {
    // The counts are checked with ASSERT before the loops, which walk the arrays by these counts
    // and would run out of bounds if one were too large.
    ASSERT_LE(shader.dwElementCount, kMaxDeclElements);
    ASSERT_LE(shader.dwStreamCount, kMaxDeclStreams);
    ASSERT_LE(shader.dwConstantCount, kShaderConstants);
    ASSERT_LE(shader.dwInstructionCount, kShaderInstructionRoom);
    for (const DeclElement& element : shader.DeclaredElements()) {
        EXPECT_LT(element.dwRegister, kShaderInputs);
        EXPECT_LE(element.dwDataType, D3DVSDT_SHORT4);
        EXPECT_LT(element.dwStream, shader.dwStreamCount);
    }
    for (const DeclConstant& constant : shader.DeclaredConstants())
        EXPECT_LT(constant.dwRegister, kShaderConstants);
    // A refused parse may stop halfway, so the host format is demanded only after a successful
    // one. The rules for an engine record hold in either case.
    if (shader.IsOnEngine()) {
        EXPECT_LE(shader.dwElementCount, input_slot::kCount);
        EXPECT_GT(shader.dwVertexDwords, 0u);
        for (DWORD dwSlot : shader.adwInputToSlot)
            EXPECT_TRUE(dwSlot < input_slot::kCount || dwSlot == kNone);
    } else if (bParsed) {
        EXPECT_EQ(shader.dwInputFormat, kHostFormat);
    }
}

// `original` must be a sequence that `parse` accepts and that ends with its only effective end
// token; otherwise a shortened copy could be valid and the first loop would fail wrongly.
template <typename Parse>
void ExpectMutationsRefusedOrContained(Random& random, const std::vector<DWORD>& original, Parse&& parse) {
    for (size_t cKept = 0; cKept < original.size(); ++cKept) {
        const std::vector<DWORD> truncated(original.begin(), original.begin() + cKept);
        auto shader = NewShader();
        EXPECT_FALSE(parse(*shader, truncated)) << cKept << " tokens";
        ExpectWithinArrays(*shader, false);
    }
    // Includes words with a meaning of their own: 0xFFFFFFFF ends a declaration, 0x0000FFFF ends a
    // function and 0xFFFE0000 is a vertex version token.
    const DWORD kSpecial[] = {0,          0xFFFFFFFF, 0x0000FFFF, 0xFFFE0000,
                              0x7FFFFFFF, 0x9E000000, 0xBF000000, 0x2000000F};
    const int cRounds = RoundsOfRun(300);
    for (int iRound = 0; iRound < cRounds; ++iRound) {
        std::vector<DWORD> mutated = original;
        for (int cChanges = random.Between(1, 3); cChanges > 0; --cChanges) {
            DWORD& dwToken = random.Pick(mutated);
            switch (random.Between(0, 2)) {
                case 0: dwToken ^= 1u << random.Between(0, 31); break;
                case 1: dwToken = random.Pick(kSpecial); break;
                default: dwToken = random.Next(); break;
            }
        }
        auto shader = NewShader();
        // A changed sequence may still be valid, so either result is accepted here and only the
        // state of the record is judged.
        const bool bParsed = parse(*shader, mutated);
        ExpectWithinArrays(*shader, bParsed);
        if (!bParsed) continue;

        // Parsing again, as after a failed compile, gives the same record.
        auto again = std::make_unique<VertexShaderRecord>(*shader);
        ASSERT_TRUE(parse(*again, mutated));
        // The byte comparison covers the whole record, including array entries beyond the counts,
        // so a second parse may not leave even unused entries different.
        EXPECT_EQ(std::memcmp(again.get(), shader.get(), sizeof(VertexShaderRecord)), 0);
    }
}

TEST(ShaderParser, RefusesTruncatedAndMutatedTokensOrKeepsTheRecordWithinItsArrays) {
    Random random{7101};
    const sim::VsAssembly function = sim::AssembleVertexShader(R"(
        vs.1.1
        def c90, 1, 2, 3, 4, 5, 6, 7, 8
        m4x4 oPos, v0, c0
        mov a0.x, v1.x
        mad r0, v2, c[a0.x + 4], -r1.yzxw
        expp r1, r0.w
        logp oT1.xy, r0
        lit oD0, r1
        dst oD1, r0, r1
        frc r2.xy, v3
        m3x2 oT0.xy, v3, c8
    )");
    ASSERT_TRUE(function) << function.error;
    // Only stream 0 has elements; the empty second stream does not send the shader to the host, as
    // the check of IsOnEngine() below confirms.
    const std::vector<DWORD> declaration = Declaration(R"(
        stream 0
        v0 float3
        v1 float4
        v2 float1
        v3 float3
        v4 d3dcolor
        skip 3
        stream 1
        def c0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1
    )");

    std::vector<DWORD> commented = function.tokens;
    // The comment's two dwords are the end tokens of a function and of a declaration. Cut after
    // the first of them, the tokens seem to end properly but must be refused, because the comment
    // is incomplete.
    const DWORD adwComment[] = {0x0002FFFE, 0x0000FFFF, 0xFFFFFFFF};
    commented.insert(commented.begin() + 1, std::begin(adwComment), std::end(adwComment));

    const auto parseDeclaration = [](VertexShaderRecord& shader, std::span<const DWORD> tokens) {
        return ZLMVS_ParseDeclaration(shader, tokens);
    };
    // The intact declaration is parsed first each time, so that the changed function tokens meet a
    // record that starts on the engine.
    const auto parseFunction = [&](VertexShaderRecord& shader, std::span<const DWORD> tokens) {
        return ZLMVS_ParseDeclaration(shader, declaration) && ZLMVS_ParseFunction(shader, tokens);
    };
    auto shader = NewShader();
    // Without this check, refusing the truncated copies would prove nothing, as the full sequence
    // might be refused too.
    ASSERT_TRUE(parseFunction(*shader, commented));
    ASSERT_TRUE(shader->IsOnEngine());
    ExpectMutationsRefusedOrContained(random, declaration, parseDeclaration);
    ExpectMutationsRefusedOrContained(random, commented, parseFunction);
}

// Parsing twice must not append to the lists or add to the sums of the first run. The output masks
// do carry over, but combining them with the same bits changes nothing.
TEST(ShaderParser, GivesTheSameRecordWhenItParsesAShaderAgain) {
    const std::vector<DWORD> declaration =
        Declaration("stream 0\n v0 float3\n v3 float3\n def c0, 1, 2, 3, 4");
    const std::vector<DWORD> function =
        Function("vs.1.1\n dp4 oPos.x, v0, c0\n mov oT1.zw, v3\n mov oT1.x, v3");
    auto shader = NewShader();
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, declaration));
    ASSERT_TRUE(ZLMVS_ParseFunction(*shader, function));
    ASSERT_TRUE(shader->IsOnEngine());
    const auto once = std::make_unique<VertexShaderRecord>(*shader);

    ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, declaration));
    ASSERT_TRUE(ZLMVS_ParseFunction(*shader, function));
    EXPECT_EQ(std::memcmp(once.get(), shader.get(), sizeof(VertexShaderRecord)), 0);

    // Setting the flag on a record that was on the engine must replace its size and format by the
    // host's, while the lists and masks stay as they were. The size is the plain 20 because oT1 is
    // the highest texture output.
    shader->bForceHost = true;
    ASSERT_TRUE(ZLMVS_ParseDeclaration(*shader, declaration));
    ASSERT_TRUE(ZLMVS_ParseFunction(*shader, function));
    EXPECT_FALSE(shader->IsOnEngine());
    EXPECT_EQ(shader->dwVertexDwords, kHostDwords);
    EXPECT_EQ(shader->dwInputFormat, kHostFormat);
    EXPECT_EQ(shader->dwElementCount, once->dwElementCount);
    EXPECT_EQ(shader->dwConstantCount, once->dwConstantCount);
    EXPECT_EQ(shader->dwInstructionCount, once->dwInstructionCount);
    EXPECT_THAT(shader->adwOutputMask, ElementsAreArray(once->adwOutputMask));
    // zw (0xC) and x (0x1) come from two separate movs to oT1 and combine to 0xD.
    EXPECT_EQ(shader->adwOutputMask[output_slot::kTexture0 + 1], 0x000D0000u);
}

}  // namespace
