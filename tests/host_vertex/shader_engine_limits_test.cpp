// Shaders beyond what the vertex engine's compiler can take: too long, short of scratch registers or of
// slots, or naming what the engine cannot reach. Each goes to the host's compiler, which either takes it
// and computes what the language says, or refuses it; none overruns a buffer of the compiler, which the
// sanitizers watch. And shaders that differ only where a sum of their tokens cannot see get programs of
// their own.
#include <string>

#include "sim/machine.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/host_vertex/engine_shader.h"
#include "tests/host_vertex/random_shader.h"
#include "tests/support/vs_reference.h"

namespace {

using namespace host_shader;

Tokens Assembled(const std::string& text) {
    const sim::VsAssembly assembly = sim::AssembleVertexShader("vs.1.1\n" + text);
    EXPECT_TRUE(assembly) << assembly.error;
    return assembly.tokens;
}

Tokens Declared(const char* text) {
    const sim::VsAssembly assembly = sim::AssembleVertexDeclaration(text);
    EXPECT_TRUE(assembly) << assembly.error;
    return assembly.tokens;
}

struct Limit {
    const char* name;
    const char* declaration;
    std::string function;
    Fallback fallback;
    // The host reads a matrix's rows without the negation of its operand.
    bool bRowsAsTheyStand = true;
};

// The host takes what the engine gave up, and computes it as the reference does, on one vertex of inputs
// that are the numbers 1, 2, 3, ... in order.
void ExpectTheHostToTakeIt(const Limit& limit) {
    const Tokens declaration = Declared(limit.declaration), function = Assembled(limit.function);
    HostShader host{declaration, function};
    ASSERT_TRUE(host.Compiled());
    if (!limit.bRowsAsTheyStand) return;
    VsMachine reference;
    for (int i = 0; i < kConstantsUsed; ++i) reference.c[i] = {i + 0.5f, -1.0f - i, 0.25f, 2.0f};
    std::ranges::copy(reference.c, host.Area().aConstant);
    std::vector<float> input(64);
    for (size_t i = 0; i < input.size(); ++i) input[i] = 1.0f + i;
    std::vector<DWORD> output(host.Record().dwVertexDwords);
    host.Run(input.data(), output.data(), 1);
    const std::span<const BYTE> streams[] = {
        {reinterpret_cast<const BYTE*>(input.data()), input.size() * sizeof(float)}};
    LoadDeclaredInputs(declaration, streams, reference);
    ASSERT_EQ(RunVertexShader(function, reference), "");
    const bool bDiffuse = host.Record().adwOutputMask[output_slot::kDiffuse];
    for (ULONG k = 0; k < 4; ++k) {
        EXPECT_TRUE(Agree(std::bit_cast<float>(output[k]), reference.oPos[k]))
            << "oPos."
            << "xyzw"[k] << ": " << std::bit_cast<float>(output[k]) << " against " << reference.oPos[k];
        const float diffuse = bDiffuse ? reference.oD[0][k] : DefaultOutput(output_slot::kDiffuse, k);
        EXPECT_TRUE(Agree(std::bit_cast<float>(output[4 + k]), diffuse)) << "oD0."
                                                                         << "xyzw"[k];
    }
}

// Each for its own reason, and the compiler leaves no block behind.
void ExpectEachToGoToTheHost(sim::Machine& machine, std::span<const Limit> limits) {
    const int cBlocks = machine.engine.LivePoolBlocks();
    for (const Limit& limit : limits) {
        SCOPED_TRACE(limit.name);
        const EngineShader engine{Declared(limit.declaration), Assembled(limit.function)};
        EXPECT_TRUE(engine.Eligible());
        EXPECT_EQ(engine.Outcome(), limit.fallback) << FallbackName(engine.Outcome());
        ExpectTheHostToTakeIt(limit);
    }
    EXPECT_EQ(machine.engine.LivePoolBlocks(), cBlocks);
}

TEST(ShaderEngineLimits, OperandsThatTheEngineCannotReachGoToTheHost) {
    sim::Machine machine;
    const Limit kLimits[] = {
        {"two relative sources", "stream 0\n v0 float3",
         "mov a0.x, c2.x\n add oPos, c[a0.x], c[a0.x + 1]\n mov oD0, v0\n", Fallback::TwoRelative},
        {"two relative sources of three", "stream 0\n v0 float4",
         "mov a0.x, c2.x\n mad oPos, c[a0.x + 2], v0, c[a0.x]\n mov oD0, v0\n", Fallback::TwoRelative},
        {"an input that is not declared", "stream 0\n v0 float3", "mov oPos, v0\n add oD0, v0, v5\n",
         Fallback::BadRegister},
    };
    ExpectEachToGoToTheHost(machine, kLimits);
}

TEST(ShaderEngineLimits, ProgramsBeyondTheEngineGoToTheHost) {
    sim::Machine machine;
    // 127 instructions of 58 words each fill more than the compiler's code.
    std::string exps = "mov oPos, v0\n";
    for (int i = 0; i < 126; ++i)
        exps += "exp r" + std::to_string(i % 12) + ", c" + std::to_string(i % 16) + ".y\n";
    // A slot for each constant and one for the output: more groups than the compiler keeps.
    std::string logps = "mov oPos, v0\n";
    for (int i = 0; i < 126; ++i) logps += "logp oD0, c" + std::to_string(i % 96) + ".x\n";
    // Twelve temporaries that the shader reads leave eleven scratch registers; lit of a packed colour that
    // needs every fix, and a product of swizzled, negated rows in temporaries, need more.
    std::string allRead;
    for (int i = 0; i < 12; ++i) allRead += "mov r" + std::to_string(i) + ", c" + std::to_string(i) + "\n";
    std::string readBack;
    for (int i = 1; i < 12; ++i) readBack += "add r0, r0, r" + std::to_string(i) + "\n";
    readBack += "mov oD0, r0\n";
    const Limit kLimits[] = {
        {"127 exps", "stream 0\n v0 float4", exps, Fallback::TooLong},
        {"127 logps", "stream 0\n v0 float4", logps, Fallback::TooLong},
        {"lit with every fix", "stream 0\n v0 float4\n v1 ubyte4",
         allRead + "lit r0, -v1.wzyx\n mov oPos, r0\n" + readBack, Fallback::OutOfRegisters},
        {"m3x4 of swizzled rows", "stream 0\n v0 float4",
         allRead + "m3x4 r0, -r1.wzyx, -r4.yxwz\n mov oPos, r0\n" + readBack, Fallback::OutOfRegisters,
         false},
    };
    ExpectEachToGoToTheHost(machine, kLimits);
}

// Swapped operands leave the sum of the tokens as it was, and another declaration does not touch it.
TEST(ShaderEngineLimits, ShadersWithTheSameTokenSumGetProgramsOfTheirOwn) {
    sim::Machine machine;
    const Tokens position3 = Declared("stream 0\n v0 float3\n v1 float4"),
                 position4 = Declared("stream 0\n v0 float4\n v1 float4");
    const Tokens vc = Assembled("sub oPos, v1, c0\n mov oD0, v0\n"),
                 cv = Assembled("sub oPos, c0, v1\n mov oD0, v0\n");
    const EngineShader a{position3, vc}, b{position3, cv}, c{position4, vc};
    for (const EngineShader* shader : {&a, &b, &c}) ASSERT_EQ(shader->Outcome(), Fallback::None);
    EXPECT_EQ(a.Image().dwId, b.Image().dwId);
    EXPECT_NE(a.Image().adwKey[2], 0u);
    EXPECT_NE(a.Image().adwKey[2], b.Image().adwKey[2]);
    EXPECT_NE(a.Image().adwKey[2], c.Image().adwKey[2]);
    EXPECT_NE(b.Image().adwKey[2], c.Image().adwKey[2]);
    EXPECT_FALSE(std::ranges::equal(a.Code(), b.Code()));
}

}  // namespace
