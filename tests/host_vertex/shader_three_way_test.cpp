// Seeded random shaders that the vertex engine can take run three ways, by the reference interpreter, as
// the engine's words on its model and as x87 code, and must agree. The three vertices of a triangle carry
// different data, every register that a program does not own starts poisoned, and the test counts the
// shaders that the engine's compiler gives to the host, each for a reason that the compiler knows.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "sim/machine.h"
#include "sim/runtime/vs_assembler.h"
#include "sim/scenes/skinning.h"
#include "tests/host_vertex/engine_shader.h"
#include "tests/host_vertex/random_shader.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/shader_parser.h"

namespace {

using namespace host_shader;

// The types that the engine's input slots take.
DWORD RandomInputType(Random& random, bool bFirst) {
    if (bFirst) return random.OneOf<DWORD>({D3DVSDT_FLOAT3, D3DVSDT_FLOAT4});
    return random.OneOf<DWORD>(
        {D3DVSDT_FLOAT1, D3DVSDT_FLOAT2, D3DVSDT_FLOAT3, D3DVSDT_FLOAT4, D3DVSDT_D3DCOLOR, D3DVSDT_UBYTE4});
}

// Rounded to a float, whatever precision the expression was computed in.
float Rounded(float f) {
    return std::bit_cast<float>(std::bit_cast<DWORD>(f));
}

// The engine reads a UBYTE4, which only its colour slots take, as the colour's bytes / 255 in floats, and
// scales it by 255.5: each byte comes out about 255.5 / 255 times as large.
void ScalePackedColours(const std::vector<DWORD>& types, VsMachine& machine) {
    for (size_t i = 0; i < types.size(); ++i) {
        if (types[i] != D3DVSDT_UBYTE4) continue;
        for (float& f : machine.v[i]) f = Rounded(Rounded(f / 255.0f) * 255.5f);
    }
}

bool IsMatrixProduct(DWORD dwOpcode) {
    return dwOpcode >= D3DSIO_M4x4 && dwOpcode <= D3DSIO_M3x2;
}

struct RandomCase {
    Tokens declaration;
    std::vector<DWORD> types;
    Tokens function;
    Outputs outputs;
    DWORD dwTemporariesRead = 0;
    bool bRowsNegated = false;  // a matrix's rows are negated, which the host leaves out
};

// Every temporary is written whole before anything reads it, so that no vertex sees what the one before it
// left, and so that the poison stays unread. A first instruction that writes the whole position is done for
// all three vertices before the rest, when enough follows it.
RandomCase MakeCase(Random& random) {
    RandomCase shader;
    const int cInputs = random.Between(1, 4);
    const auto record = std::make_unique<VertexShaderRecord>();
    do {
        shader.types.clear();
        shader.declaration = {D3DVSD_STREAM(0)};
        for (int i = 0; i < cInputs; ++i) {
            shader.types.push_back(RandomInputType(random, i == 0));
            shader.declaration.push_back(D3DVSD_REG(i, shader.types.back()));
        }
        shader.declaration.push_back(D3DVSD_END());
    } while (!ZLMVS_ParseDeclaration(*record, shader.declaration) ||
             !(record->dwFlags & shader_flag::kOnEngine));

    // Now and then every temporary, which leaves the engine's compiler the fewest scratch registers.
    Generator generator{random, cInputs, random.OneIn(2), true,
                        random.OneIn(4) ? int(kShaderTemporaries) : kTemporariesUsed};
    std::vector<Tokens> program;
    if (random.OneIn(3)) {
        program.push_back(
            Op(D3DSIO_M4x4, oPos, {v(random.Between(0, cInputs - 1)), c(random.Between(0, 8))}));
        shader.outputs.adwWritten[output_slot::kPosition] = 0xF;
    }
    if (generator.bRelative) program.push_back(Op(D3DSIO_MOV, a0.Mask("x"), {c(kAddressSource)("x")}));
    for (int i = 0; i < generator.cTemporaries; ++i)
        program.push_back(Op(D3DSIO_MOV, r(i), {generator.Exact()}));
    for (int i = random.Between(1, 8); i > 0; --i) {
        if (random.OneIn(8))
            AppendReciprocalPair(generator, shader.outputs, program);
        else
            program.push_back(RandomInstruction(generator, shader.outputs));
    }
    for (int i = 0; i < generator.cTemporaries; ++i) {
        if (std::ranges::any_of(program, [&](const Tokens& t) { return ReadsTemporary(t, i); }))
            shader.dwTemporariesRead |= 1 << i;
    }
    shader.bRowsNegated = std::ranges::any_of(program, [](const Tokens& t) {
        const ShaderOperand rows{t.size() > 3 ? t[3] : 0};
        return IsMatrixProduct(t[0]) && rows.IsNegated();
    });
    shader.function = Function(program);
    return shader;
}

// The value that a component of an output slot must have, or nothing when fog or the point size share it
// with an output that the program writes too, in an order that is not tracked.
std::optional<float> Expected(const RandomCase& shader, const VsMachine& reference, ULONG s, ULONG k) {
    const bool bWritten = shader.outputs.adwWritten[s] >> k & 1;
    const bool bFog = s == output_slot::kSpecular && k == 3 && shader.outputs.bFog;
    const bool bPointSize = s == output_slot::kTexture0 && k == 2 && shader.outputs.bPointSize;
    if (bWritten && (bFog || bPointSize)) return std::nullopt;
    if (bFog) return reference.oFog;
    if (bPointSize) return reference.oPts;
    if (!bWritten) return DefaultOutput(s, k);
    const VsVector& written = s == 0 ? reference.oPos : s < 3 ? reference.oD[s - 1] : reference.oT[s - 3];
    return written[k];
}

TEST(ShaderThreeWay, RandomShadersAgreeOnTheEngineTheHostAndTheReference) {
    constexpr int kShaders = 1000;
    constexpr ULONG kHostSlots = 5;
    sim::Machine machine;
    Random random{7104};
    std::map<Fallback, int> fallbacks;
    for (int round = 0; round < kShaders && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        const RandomCase shader = MakeCase(random);
        testing::Message tokens;
        for (const DWORD dw : shader.declaration) tokens << std::hex << dw << " ";
        tokens << "/ ";
        for (const DWORD dw : shader.function) tokens << std::hex << dw << " ";
        SCOPED_TRACE(tokens);

        std::vector<DWORD> vertices[kTriangleVertices];
        std::vector<BYTE> bytes[kTriangleVertices], stream;
        for (int i = 0; i < kTriangleVertices; ++i) {
            for (DWORD dwType : shader.types) AppendElement(random, dwType, bytes[i]);
            stream.insert(stream.end(), bytes[i].begin(), bytes[i].end());
            vertices[i].resize(bytes[i].size() / sizeof(DWORD));
            std::memcpy(vertices[i].data(), bytes[i].data(), bytes[i].size());
        }
        VsMachine forHost;
        for (int i = 0; i < kConstantsUsed; ++i)
            std::ranges::generate(forHost.c[i], [&] { return GridValue(random); });
        // The engine's move into a0 truncates where the language floors: both agree from 0 on.
        forHost.c[kAddressSource][0] = random.Between(0, 6 * 64) / 64.0f;
        VsMachine forEngine = forHost;
        const std::array<Vector4, 96> constants = std::bit_cast<std::array<Vector4, 96>>(forHost.c);

        EngineShader engine{shader.declaration, shader.function};
        ASSERT_TRUE(engine.Eligible());
        HostShader host{shader.declaration, shader.function};
        ASSERT_TRUE(host.Compiled());
        std::ranges::copy(forHost.c, host.Area().aConstant);
        const ULONG cDwords = host.Record().dwVertexDwords;
        ASSERT_EQ(cDwords, kHostSlots * 4);
        std::vector<DWORD> hostOutput(kTriangleVertices * cDwords);
        host.Run(stream.data(), hostOutput.data(), kTriangleVertices);

        // A chain of products leaves the grid on which sums are exact, and so do scaled packed colours; the
        // engine then rounds each step of a dot product to a float, where the reference rounds once, and a
        // sum that cancels keeps the error of its largest terms.
        const bool bPacked = std::ranges::count(shader.types, DWORD{D3DVSDT_UBYTE4});
        const double engineTolerance = bPacked ? 1e-3 : 2e-4;
        const bool bOnEngine = engine.Outcome() == Fallback::None;
        ++fallbacks[engine.Outcome()];
        EXPECT_NE(engine.Outcome(), Fallback::Unexplained) << "the engine's compiler refused the shader";
        std::array<EngineOutputs, kTriangleVertices> engineOutput{};
        if (bOnEngine) engineOutput = engine.Run(constants, vertices);

        for (int iVertex = 0; iVertex < kTriangleVertices; ++iVertex) {
            SCOPED_TRACE(testing::Message{} << "vertex " << iVertex);
            const std::span<const BYTE> streams[] = {bytes[iVertex]};
            LoadDeclaredInputs(shader.declaration, streams, forHost);
            ASSERT_EQ(RunVertexShader(shader.function, forHost), "");
            LoadDeclaredInputs(shader.declaration, streams, forEngine);
            ScalePackedColours(shader.types, forEngine);
            ASSERT_EQ(RunVertexShader(shader.function, forEngine), "");
            for (ULONG s = 0; s < kHostSlots; ++s) {
                for (ULONG k = 0; k < 4; ++k) {
                    const std::optional<float> value = Expected(shader, forHost, s, k);
                    const float onHost = std::bit_cast<float>(hostOutput[iVertex * cDwords + 4 * s + k]);
                    EXPECT_TRUE(!value || shader.bRowsNegated || Agree(onHost, *value))
                        << "host output " << s << "."
                        << "xyzw"[k] << ": " << onHost << " against " << *value;
                    const std::optional<float> onEngineValue = Expected(shader, forEngine, s, k);
                    if (!bOnEngine || !onEngineValue) continue;
                    const float onEngine = engineOutput[iVertex][s][k];
                    const bool bPartial = shader.outputs.adwPartial[s] >> k & 1;
                    EXPECT_TRUE(Agree(onEngine, *onEngineValue,
                                      std::max(bPartial ? kPartialPrecision : 0, engineTolerance)))
                        << "engine output " << s << "."
                        << "xyzw"[k] << ": " << onEngine << " against " << *onEngineValue;
                }
            }
        }
        // Of the temporaries, only those that the shader reads are its own on the engine; the compiler may
        // take the others for scratch.
        for (int i = 0; i < int(kShaderTemporaries) && bOnEngine; ++i) {
            if (!(shader.dwTemporariesRead >> i & 1)) continue;
            const Vector4 onEngine = engine.Temporary(i);
            for (ULONG k = 0; k < 4; ++k) {
                EXPECT_TRUE(Agree(onEngine[k], forEngine.r[i][k], engineTolerance))
                    << "r" << i << "."
                    << "xyzw"[k] << ": " << onEngine[k] << " against " << forEngine.r[i][k];
            }
        }
    }
    testing::Message counts;
    for (const auto& [fallback, count] : fallbacks) counts << FallbackName(fallback) << ": " << count << "  ";
    SCOPED_TRACE(counts);
    // A compiler that refuses everything must not pass for one that agrees.
    EXPECT_GE(fallbacks[Fallback::None], kShaders * 85 / 100);
}

// The compiler's own constants as the harness computes them, against those that exp and lit are written for.
TEST(ShaderThreeWay, GivesTheEngineTheCompilersOwnConstants) {
    constexpr DWORD kExpTerms[16] = {0x3F317218, 0x3E75FDF0, 0x3D63584C, 0x3C1D955B, 0x3AAEC3FF, 0x39218489,
                                     0x377FE5FE, 0x35B16011, 0x33DA929F, 0x31F267A9, 0x2FF46564, 0x2DE1DEB3,
                                     0x2BC0B0CA, 0x2998A4B2, 0x2761B742, 0x251C744D};
    const std::array<Vector4, 32> rows = EngineInternalConstants();
    const auto bits = [&](int row, int lane) { return std::bit_cast<DWORD>(rows[row][lane]); };
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bits(6 + i / 4, i % 4), kExpTerms[i]) << "term " << i + 1;
    EXPECT_EQ(bits(10, 0), 0x3FB8AA3Bu);
    EXPECT_EQ(bits(13, 3), 0xBDB8AA3Bu);
    EXPECT_EQ(bits(14, 1), 0x42FFFE00u);
    EXPECT_EQ(bits(15, 2), 0xC2FFFDFFu);
    EXPECT_EQ(bits(16, 3), 0x43000000u);
}

// The scene's skinning shader, on random bones, weights and lights: two bones picked through a0 from the
// bytes of a colour, blended, and lit by dp3 and lit.
TEST(ShaderThreeWay, TheScenesSkinningShaderAgrees) {
    constexpr int kRounds = 40;
    sim::Machine machine;
    const sim::VsAssembly function = sim::AssembleVertexShader(sim::skinning::kShader);
    ASSERT_TRUE(function) << function.error;
    const sim::VsAssembly declaration =
        sim::AssembleVertexDeclaration(sim::skinning::kDeclaration, function.constants);
    ASSERT_TRUE(declaration) << declaration.error;
    EngineShader engine{declaration.tokens, function.tokens};
    ASSERT_EQ(engine.Outcome(), Fallback::None) << FallbackName(engine.Outcome());
    HostShader host{declaration.tokens, function.tokens};
    ASSERT_TRUE(host.Compiled());

    // Products of products, rounded at each step on the engine and downwards on the host.
    constexpr double kTolerance = 1e-4;
    Random random{5122};
    const DWORD adwWritten[] = {0xF, 0xF, 0xF, 0x3, 0};
    for (int round = 0; round < kRounds && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        VsMachine reference;
        const DWORD dwLastBone = sim::skinning::kFirstBoneConstant + 3 * sim::skinning::kBones;
        for (DWORD i = 0; i < dwLastBone; ++i)
            std::ranges::generate(reference.c[i], [&] { return GridValue(random); });
        reference.c[9][3] = random.Between(0, 8 * 64) / 64.0f;  // the highlight's power
        LoadDeclaredConstants(declaration.tokens, reference);
        std::ranges::copy(reference.c, host.Area().aConstant);
        const std::array<Vector4, 96> constants = std::bit_cast<std::array<Vector4, 96>>(reference.c);

        std::vector<DWORD> vertices[kTriangleVertices], stream;
        for (std::vector<DWORD>& vertex : vertices) {
            const auto grid = [&] { return std::bit_cast<DWORD>(GridValue(random)); };
            const DWORD bones = DWORD(random.Between(0, sim::skinning::kBones - 1)) << 16 |
                                DWORD(random.Between(0, sim::skinning::kBones - 1)) << 8;
            vertex = {grid(), grid(), grid(), std::bit_cast<DWORD>(random.Between(0, 64) / 64.0f),
                      grid(), grid(), grid(), 0xFF000000 | bones,
                      grid(), grid()};
            stream.insert(stream.end(), vertex.begin(), vertex.end());
        }
        std::vector<DWORD> hostOutput(kTriangleVertices * host.Record().dwVertexDwords);
        host.Run(stream.data(), hostOutput.data(), kTriangleVertices);
        const std::array<EngineOutputs, kTriangleVertices> engineOutput = engine.Run(constants, vertices);
        for (int iVertex = 0; iVertex < kTriangleVertices; ++iVertex) {
            SCOPED_TRACE(testing::Message{} << "vertex " << iVertex);
            const std::span<const BYTE> streams[] = {
                {reinterpret_cast<const BYTE*>(vertices[iVertex].data()), vertices[iVertex].size() * 4}};
            LoadDeclaredInputs(declaration.tokens, streams, reference);
            ASSERT_EQ(RunVertexShader(function.tokens, reference), "");
            const VsVector* written[] = {&reference.oPos, &reference.oD[0], &reference.oD[1],
                                         &reference.oT[0]};
            for (ULONG s = 0; s < std::size(adwWritten); ++s) {
                for (ULONG k = 0; k < 4; ++k) {
                    const float value = adwWritten[s] >> k & 1 ? (*written[s])[k] : DefaultOutput(s, k);
                    const float onHost = std::bit_cast<float>(hostOutput[iVertex * 20 + 4 * s + k]);
                    const float onEngine = engineOutput[iVertex][s][k];
                    EXPECT_TRUE(Agree(onHost, value, kTolerance))
                        << "host " << s << "."
                        << "xyzw"[k] << ": " << onHost << " against " << value;
                    EXPECT_TRUE(Agree(onEngine, value, kTolerance))
                        << "engine " << s << "."
                        << "xyzw"[k] << ": " << onEngine << " against " << value;
                }
            }
        }
    }
}

}  // namespace
