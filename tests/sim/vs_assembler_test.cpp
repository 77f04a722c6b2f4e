/*
 * Checks the text assembler for vertex shaders and vertex declarations against literal token
 * streams and exact error messages. Good text yields tokens and, for a shader, its def constants
 * in a separate list, which a caller can hand to the declaration assembler to be placed before the
 * end token. Bad text yields an error and empty lists.
 */
#include "sim/runtime/vs_assembler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(VsAssembler, WritesEveryRegisterFileSwizzleMaskNegationAndRelativeAddress) {
    // The def leaves nothing among the tokens and appears in the constants instead. Register names
    // are accepted in either case, and the parts of a relative index in either order.
    const sim::VsAssembly shader = sim::AssembleVertexShader(R"(
        vs.1.1                              ; the version
        def c4, 1, 0.5, -2, 0x7F800000      // the last as bits
        mov a0.x, v1.x
        m4x4 oPos, v0, c[a0.x + 8]
        mad r11.xz, -r0.yzwx, c[A0.X].x, c95
        dp3 oD1.w, v15.xyz, -c[2]
        mov oT7.xy, r3.wz
        mov oFog, r0.w
        mov oPts.x, c0
        nop
        expp oD0, c[10 + a0.x].w
        logp ot0, c0
    )");
    ASSERT_TRUE(shader) << shader.error;
    // A swizzle packs two bits per lane, x lowest, so yzwx is 1 + 8 + 48 + 0 = 0x39. A short one
    // repeats its last letter: wz is read as wzzz, or 0xAB. Bit 0x2000 marks a0-relative
    // addressing and 0x01000000 negation. oPos, oFog and oPts share one register file as numbers
    // 0, 1 and 2.
    EXPECT_THAT(shader.tokens,
                ElementsAre(0xFFFE0101,                                                  //
                            0x00000001, 0xB0010000, 0x90000001,                          // mov a0.x, v1.x
                            0x00000014, 0xC00F0000, 0x90E40000, 0xA0E42008,              // m4x4
                            0x00000004, 0x8005000B, 0x81390000, 0xA0002000, 0xA0E4005F,  // mad
                            0x00000008, 0xD0080001, 0x90A4000F, 0xA1E40002,              // dp3
                            0x00000001, 0xE0030007, 0x80AB0003,                          // mov oT7
                            0x00000001, 0xC00F0001, 0x80FF0000,                          // mov oFog
                            0x00000001, 0xC0010002, 0xA0E40000,                          // mov oPts
                            0x00000000,                                                  // nop
                            0x0000004E, 0xD00F0000, 0xA0FF200A,                          // expp
                            0x0000004F, 0xE00F0000, 0xA0E40000,                          // logp
                            0x0000FFFF));
    // The header holds the register count from bit 25 up and the first register in the low bits:
    // one register at c4 gives 0x82000004. The last value keeps its bits because it was written in
    // hexadecimal.
    EXPECT_THAT(shader.constants, ElementsAre(0x82000004, 0x3F800000, 0x3F000000, 0xC0000000, 0x7F800000));
}

TEST(VsAssembler, WritesDeclarationsWithTheShadersConstantsBeforeTheEnd) {
    // These are already in the encoded form that a shader's constants have, header first, and must
    // come out unchanged.
    const DWORD adwShaderConstants[] = {0x82000004, 1, 2, 3, 4};
    const sim::VsAssembly declaration = sim::AssembleVertexDeclaration(R"(
        stream 0
        v0 float3
        skip 2
        v3 d3dcolor
        stream 1
        v7 short4        ; the last type
        v1 float1
        nop
        def c90, 1, 2, 3, 4, 0, 0, 0, -0.5
    )",
                                                                       adwShaderConstants);
    ASSERT_TRUE(declaration) << declaration.error;
    // Eight values after def c90 fill two registers, so the header is 0x8400005A. The
    // declaration's own def stays in the token stream, ahead of the constants passed in, which is
    // why its constants list is empty.
    EXPECT_THAT(declaration.tokens,
                ElementsAre(0x20000000, 0x40020000, 0x50020000, 0x40040003, 0x20000001, 0x40070007,
                            0x40000001, 0x00000000, 0x8400005A, 0x3F800000, 0x40000000, 0x40400000,
                            0x40800000, 0, 0, 0, 0xBF000000, 0x82000004, 1, 2, 3, 4, 0xFFFFFFFF));
    EXPECT_THAT(declaration.constants, IsEmpty());

    // The shortest accepted texts: a version line alone gives the version and end tokens, and an
    // empty declaration gives its end token.
    EXPECT_THAT(sim::AssembleVertexShader("vs.1.0").tokens, ElementsAre(0xFFFE0100, 0x0000FFFF));
    EXPECT_THAT(sim::AssembleVertexDeclaration("").tokens, ElementsAre(0xFFFFFFFF));
}

TEST(VsAssembler, RefusesBadTextWithTheLineAndTheReason) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case kShaders[] = {
        {"", "the shader must begin with vs.1.1"},
        {"mov r0, v0", "line 1: the shader must begin with vs.1.1"},
        {"vs.2.0", "line 1: the shader must begin with vs.1.1"},
        {"vs.1.1\n\n mvo r0, v0", "line 3: unknown instruction 'mvo'"},
        {"vs.1.1\n add r0, v0", "line 2: add takes 3 operands, not 2"},
        {"vs.1.1\n nop r0", "line 2: nop takes 0 operands, not 1"},
        {"vs.1.1\n mov r12, v0", "line 2: 'r12' is out of range (r0 to r11)"},
        {"vs.1.1\n mov r0, v16", "line 2: 'v16' is out of range (v0 to v15)"},
        {"vs.1.1\n mov oT8, v0", "line 2: 'oT8' is out of range (oT0 to oT7)"},
        {"vs.1.1\n mov r0, c96", "line 2: 'c96' is out of range (c0 to c95)"},
        {"vs.1.1\n mov r0, c[a0.x + 96]", "line 2: constant index 'a0.x + 96' is out of range (0 to 95)"},
        {"vs.1.1\n mov r0, c[a0.y]", "line 2: bad constant index 'a0.y'"},
        {"vs.1.1\n mov r0, c[a0.x", "line 2: no ']' in 'c[a0.x'"},
        {"vs.1.1\n mov r0, q0", "line 2: unknown register 'q0'"},
        {"vs.1.1\n mov v0, r0", "line 2: 'v0' cannot be written"},
        {"vs.1.1\n mov c0, r0", "line 2: 'c0' cannot be written"},
        {"vs.1.1\n mov -r0, r1", "line 2: '-r0' cannot be written"},
        {"vs.1.1\n mov r0, oPos", "line 2: 'oPos' cannot be read"},
        {"vs.1.1\n mov r0, a0.x", "line 2: 'a0.x' cannot be read"},
        {"vs.1.1\n add a0.x, v0, v1", "line 2: only mov writes a0"},
        {"vs.1.1\n mov a0.y, v0", "line 2: a0 has only x"},
        {"vs.1.1\n mov r0.yx, v0", "line 2: bad write mask 'yx'"},
        {"vs.1.1\n mov r0.xx, v0", "line 2: bad write mask 'xx'"},
        {"vs.1.1\n mov r0, v0.xyzwx", "line 2: bad swizzle 'xyzwx'"},
        {"vs.1.1\n mov r0, v0.xq", "line 2: bad swizzle 'xq'"},
        {"vs.1.1\n mov r0, v0.", "line 2: nothing after the dot in 'v0.'"},
        {"vs.1.1\n def c0, 1, 2, 3", "line 2: def takes four values for each of 1 to 15 registers, not 3"},
        {"vs.1.1\n def c94, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12", "line 2: def goes past c95"},
        {"vs.1.1\n def c0, 1, 2, 3, one", "line 2: bad number 'one'"},
        {"vs.1.1\n def r0, 1, 2, 3, 4", "line 2: def loads a constant register, not 'r0'"},
    };
    for (const Case& test : kShaders) {
        const sim::VsAssembly shader = sim::AssembleVertexShader(test.text);
        EXPECT_EQ(shader.error, test.error) << test.text;
        // A failure leaves no partial result, even where a valid version line came before the bad
        // one.
        EXPECT_THAT(shader.tokens, IsEmpty()) << test.text;
        EXPECT_THAT(shader.constants, IsEmpty()) << test.text;
    }

    // A stream may be number 0, but a skip must be at least 1. Declarations share the range check
    // of v registers with shaders, and other register names count as unknown items.
    const Case kDeclarations[] = {
        {"stream 16", "line 1: stream takes a number from 0 to 15, not '16'"},
        {"stream 0\n skip 0", "line 2: skip takes a number from 1 to 15, not '0'"},
        {"stream 0\n v0 float5", "line 2: unknown data type 'float5'"},
        {"stream 0\n v16 float1", "line 2: 'v16' is out of range (v0 to v15)"},
        {"stream 0\n r0 float3", "line 2: unknown declaration item 'r0'"},
        {"stream 0\n v0", "line 2: v0 takes 1 operand, not 0"},
        {"tessellate", "line 1: unknown declaration item 'tessellate'"},
    };
    for (const Case& test : kDeclarations) {
        const sim::VsAssembly declaration = sim::AssembleVertexDeclaration(test.text);
        EXPECT_EQ(declaration.error, test.error) << test.text;
        EXPECT_THAT(declaration.tokens, IsEmpty()) << test.text;
    }
}

}  // namespace
