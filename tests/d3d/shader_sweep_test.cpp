// Hostile shader tokens through the driver's own command: declarations and functions that an application
// truncated or mutated, created, made current, drawn with and deleted, on the vertex engine and on the host.
// Each is refused at its command or taken whole; a shader that was taken runs no further than its stream and
// keeps the processor's control word, and deleting it leaves no block behind. Q770_SEED picks other tokens,
// Q770_ROUNDS runs longer.
#include <algorithm>
#include <vector>

#include "d3d/context.h"
#include "platform/d3d_shaders.h"
#include "platform/x87.h"
#include "sim/runtime/vs_assembler.h"
#include "tests/support/d3d_rig.h"
#include "tests/support/random.h"
#include "vertex_engine/shader_record.h"

namespace {

using sim::Commands;
using sim::DrawResult;

constexpr DWORD kHandle = 3;

struct SoundShader {
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;
};

SoundShader Assemble(const char* declaration, const char* function) {
    const sim::VsAssembly code = sim::AssembleVertexShader(function);
    const sim::VsAssembly elements = sim::AssembleVertexDeclaration(declaration, code.constants);
    EXPECT_TRUE(code && elements) << code.error << elements.error;
    return {elements.tokens, code.tokens};
}

// Shaders for the engine, for the host (a texture set beyond the engine's), with constants, relative
// addressing and macros, so that mutations reach every part of both compilers.
std::vector<SoundShader> SoundShaders() {
    return {
        Assemble("stream 0\n v0 float3\n v1 float2\n", "vs.1.1\n mov oPos, v0\n mov oT0, v1\n"),
        Assemble("stream 0\n v0 float3\n v1 float3\n", "vs.1.1\n add oPos, v0, v1\n mov oT2, v0\n"),
        Assemble("stream 0\n v0 float3\n v1 float4\n v2 d3dcolor\n skip 1\n",
                 "vs.1.1\n def c90, 1, 2, 3, 4\n m4x4 oPos, v0, c0\n mov a0.x, v1.x\n"
                 "mad r0, v2, c[a0.x + 4], -r1.yzxw\n expp r1, r0.w\n logp oT1.xy, r0\n lit oD0, r1\n"
                 "dst oD1, r0, r1\n frc r2.xy, v1\n m3x2 oT0.xy, v1, c8\n"),
        Assemble("stream 0\n v0 float3\n stream 1\n v3 short2\n v4 ubyte4\n",
                 "vs.1.1\n m4x3 r2, v0, c0\n mov r2.w, c4.x\n mov oPos, r2\n sge oT3.xy, v3, c[a0.x]\n"
                 "mov oFog, v4.w\n mov oPts, v4.x\n rcp r3, v4.y\n mul oT4, r3, v3\n"),
    };
}

// A flipped bit, a token that means something in another place, or anything at all.
DWORD MutatedToken(Random& random, DWORD dwToken) {
    constexpr DWORD kSpecial[] = {0,          0xFFFFFFFF, 0x0000FFFF, 0xFFFE0000, 0x7FFFFFFF,
                                  0x9E000000, 0xBF000000, 0x2000000F, 0x40000000, 0x10000000};
    switch (random.Between(0, 2)) {
        case 0: return dwToken ^ 1u << random.Between(0, 31);
        case 1: return random.Pick(kSpecial);
        default: return random.Next();
    }
}

void Mutate(Random& random, std::vector<DWORD>& tokens) {
    if (tokens.empty()) return;
    if (random.OneIn(5)) {
        tokens.resize(random.Between(0, static_cast<int>(tokens.size()) - 1));
        return;
    }
    for (int i = random.Between(1, 3); i > 0; --i) {
        DWORD& dwToken = random.Pick(tokens);
        dwToken = MutatedToken(random, dwToken);
    }
}

struct ShaderSweepRig : D3DRig {
    explicit ShaderSweepRig(Pipeline pipeline) : D3DRig{{.pipeline = pipeline, .level = kDirectX8Level}} {}

    // Two streams of vertices, more than any declared vertex needs for one triangle.
    std::vector<float> contents = std::vector<float>(3 * 64, 0.5f);
    sim::D3DBuffer first{Direct3D(), {}, contents};
    sim::D3DBuffer second{Direct3D(), {}, contents};
};

// The driver may refuse the shader, but only at its command, and it keeps nothing of a refused one.
void ExpectTakenOrRefusedWhole(ShaderSweepRig& rig, const DrawResult& created) {
    const Dx8ShaderState& shaders = rig.Context().shaders;
    if (created == sim::kDrawn) {
        ASSERT_NE(shaders.pShaderList, nullptr);
        EXPECT_EQ(shaders.pShaderList->dwHandle, kHandle);
        return;
    }
    EXPECT_EQ(created.errorOffset, 0u) << created;
    EXPECT_EQ(shaders.pShaderList, nullptr);
}

// A shader that was taken draws a triangle from the two streams at whatever stride; whether the driver draws
// it or refuses the range, the chip model stops the run on any read or write outside memory.
void DrawWith(ShaderSweepRig& rig, Random& random) {
    const DWORD stride = random.OneOf<DWORD>({4, 12, 16, 28, 64});
    const Commands commands = Commands{}
                                  .Shader(kHandle)
                                  .Stream(rig.first, stride, 0)
                                  .Stream(rig.second, stride, 1)
                                  .DrawStream(D3DPT_TRIANGLELIST, 1, random.Between(0, 2));
    const WORD controlWord = x87::ControlWord();
    rig.Device().Send(commands);
    EXPECT_EQ(x87::ControlWord(), controlWord);
}

TEST(HostileShaders, AreRefusedAtTheirCommandOrRunWithinTheirStreams) {
    Random random{4477};
    const std::vector<SoundShader> sound = SoundShaders();
    ASSERT_FALSE(testing::Test::HasFailure());
    const int rounds = RoundsOfRun(200);
    int inputs = 0;
    for (const Pipeline pipeline : {Pipeline::VertexEngine, Pipeline::Software}) {
        ShaderSweepRig rig{pipeline};
        const int blocks = rig.engine.LivePoolBlocks();
        int taken = 0;
        for (int round = 0; round < rounds && !testing::Test::HasFailure(); ++round) {
            SCOPED_TRACE(testing::Message{} << "round " << round);
            SoundShader shader = random.Pick(sound);
            if (random.OneIn(3)) Mutate(random, shader.declaration);
            if (!random.OneIn(3)) Mutate(random, shader.function);
            // Now and then a fixed-function declaration, which comes without code.
            if (random.OneIn(10)) shader.function.clear();

            const DrawResult created =
                rig.Device().Send(Commands{}.CreateShader(kHandle, shader.declaration, shader.function));
            ++inputs;
            ExpectTakenOrRefusedWhole(rig, created);
            if (created == sim::kDrawn) {
                ++taken;
                DrawWith(rig, random);
                rig.Send(Commands{}.DeleteShader(kHandle));
            }
            ASSERT_EQ(rig.Context().shaders.pShaderList, nullptr);
            ASSERT_EQ(rig.engine.LivePoolBlocks(), blocks);
        }
        rig.chip.RunUntilIdle();
        // Mutations leave many shaders whole, so that both compilers and the draw are reached.
        EXPECT_GT(taken, rounds / 10);
    }
    testing::Test::RecordProperty("inputs", inputs);
}

}  // namespace
