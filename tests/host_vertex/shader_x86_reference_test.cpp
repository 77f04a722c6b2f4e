// Seeded random shaders run as x87 code and by the reference interpreter must agree: every opcode, write
// mask, swizzle, negation, destinations that are also sources, relative addressing and every input type.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "sim/machine.h"
#include "tests/host_vertex/random_shader.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/shader_parser.h"

namespace {

using namespace host_shader;

// Builds a random declaration and a program of one to eight random steps, then runs both through
// the compiled x87 code and the reference interpreter on the same stream bytes and constants. The
// host runs both vertices in one call, while the interpreter takes them one at a time on a single
// machine whose registers carry over. Output slots are compared after each interpreted vertex,
// temporaries once at the end. A failing round stops the loop, and its trace holds the declaration
// and function tokens to replay it.
TEST(HostShaderReference, RandomShadersAgreeWithTheReference) {
    constexpr ULONG kVertices = 2;  // the second sees the temporaries and a0 that the first left
    constexpr ULONG kGuard = 4;     // dwords after the last output vertex
    sim::Machine machine;
    Random random{8107};
    for (int round = 0; round < 600 && !testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        const int cInputs = random.Between(1, 4);
        Tokens declaration{D3DVSD_STREAM(0)};
        std::vector<DWORD> types;
        for (int i = 0; i < cInputs; ++i) {
            // The type constants run without a gap from FLOAT1 to SHORT4, so a number between them
            // is a valid type.
            types.push_back(random.Between(D3DVSDT_FLOAT1, D3DVSDT_SHORT4));
            declaration.push_back(D3DVSD_REG(i, types.back()));
        }
        declaration.push_back(D3DVSD_END());
        std::vector<BYTE> vertices[kVertices], stream;
        for (std::vector<BYTE>& vertex : vertices) {
            for (DWORD dwType : types) AppendElement(random, dwType, vertex);
            stream.insert(stream.end(), vertex.begin(), vertex.end());
        }

        Generator generator{random, cInputs, random.OneIn(2)};
        Outputs outputs;
        std::vector<Tokens> program;
        // Goes in before the random instructions, because their relative operands read a0.
        if (generator.bRelative) program.push_back(Op(D3DSIO_MOV, a0.Mask("x"), {c(kAddressSource)("x")}));
        for (int i = random.Between(1, 8); i > 0; --i) {
            if (random.OneIn(8))
                AppendReciprocalPair(generator, outputs, program);
            else
                program.push_back(RandomInstruction(generator, outputs));
        }
        // Needs the finished program: whether a root is read again depends on instructions that
        // come after its pair.
        NoteReciprocalPairs(program, outputs);
        const Tokens function = Function(program);
        testing::Message tokens;
        for (const DWORD dw : declaration) tokens << std::hex << dw << " ";
        tokens << "/ ";
        for (const DWORD dw : function) tokens << std::hex << dw << " ";
        SCOPED_TRACE(tokens);

        VsMachine reference;
        for (int i = 0; i < kConstantsUsed; ++i)
            std::ranges::generate(reference.c[i], [&] { return GridValue(random); });
        // From -3 to 6 in steps of 1/64, all exact in a float. Negative fractions tell a floor
        // from a truncation: -0.5 must address one register down, not zero.
        reference.c[kAddressSource][0] = random.Between(-3 * 64, 6 * 64) / 64.0f;

        HostShader shader{declaration, function};
        ASSERT_TRUE(shader.Compiled());
        std::ranges::copy(reference.c, shader.Area().aConstant);
        const ULONG cDwords = shader.Record().dwVertexDwords;
        // The poison fills the vertices as well as the guard, so an output dword that the code
        // forgets to write fails the comparison instead of passing as a zero.
        std::vector<DWORD> output(kVertices * cDwords + kGuard, 0xDEADBEEF);
        shader.Run(stream.data(), output.data(), kVertices);
        for (ULONG i = kVertices * cDwords; i < output.size(); ++i)
            EXPECT_EQ(output[i], 0xDEADBEEF) << "dword " << i << " after the vertices";

        // The host answers a comparison with no number as its instructions define it, and the reference
        // differently: the vertices after the first are compared only when the first left numbers.
        bool bAllCompared = true;
        for (ULONG iVertex = 0; iVertex < kVertices; ++iVertex) {
            SCOPED_TRACE(testing::Message{} << "vertex " << iVertex);
            // Looks at the registers that the previous vertex left, so it has to come before the
            // interpreter runs this one.
            const bool bFinite = std::ranges::all_of(reference.r, [](const VsVector& r) {
                return std::ranges::all_of(r, [](float f) { return std::isfinite(f); });
            });
            // Stopping here also rules out the temporaries below: the host's are those after the
            // second vertex, while the reference would still hold those of the first.
            if (iVertex > 0 && (outputs.bRootReadEarlier || !bFinite)) {
                bAllCompared = false;
                break;
            }
            const std::span<const BYTE> streams[] = {vertices[iVertex]};
            LoadDeclaredInputs(declaration, streams, reference);
            ASSERT_EQ(RunVertexShader(function, reference), "");
            for (ULONG s = 0; s < cDwords / 4; ++s) {
                // Slot 0 is the position, 1 and 2 the colours, and the texture sets follow: slot 4
                // is oT[1].
                const VsVector& expected = s == 0  ? reference.oPos
                                           : s < 3 ? reference.oD[s - 1]
                                                   : reference.oT[s - 3];
                for (ULONG k = 0; k < 4; ++k) {
                    // Fog and point size share a dword with another output; which came later is not tracked.
                    const bool bWritten = outputs.adwWritten[s] >> k & 1;
                    const bool bFog = s == output_slot::kSpecular && k == 3 && outputs.bFog;
                    const bool bPointSize = s == output_slot::kTexture0 && k == 2 && outputs.bPointSize;
                    if (bWritten && (bFog || bPointSize)) continue;
                    const float value = bFog         ? reference.oFog
                                        : bPointSize ? reference.oPts
                                        : bWritten   ? expected[k]
                                                     : DefaultOutput(s, k);
                    const float actual = std::bit_cast<float>(output[iVertex * cDwords + 4 * s + k]);
                    EXPECT_TRUE(Agree(actual, value)) << "output slot " << s << "."
                                                      << "xyzw"[k] << ": " << actual << " against " << value;
                }
            }
        }
        for (int i = 0; i < kTemporariesUsed && bAllCompared; ++i) {
            // A root fused with its reciprocal is not stored on the host, while the interpreter
            // writes it, so registers marked in this mask are left out.
            for (ULONG k = 0; k < 4 && !(outputs.dwRootTemporaries >> i & 1); ++k) {
                const float actual = shader.Area().aTemporary[i][k], value = reference.r[i][k];
                EXPECT_TRUE(Agree(actual, value)) << "r" << i << "."
                                                  << "xyzw"[k] << ": " << actual << " against " << value;
            }
        }
    }
}

}  // namespace
