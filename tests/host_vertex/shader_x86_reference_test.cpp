// Seeded random shaders run as x87 code and by the reference interpreter must agree: every opcode, write
// mask, swizzle, negation, destinations that are also sources, relative addressing and every input type.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "sim/machine.h"
#include "tests/host_vertex/host_shader.h"
#include "tests/support/random.h"
#include "tests/support/vs_reference.h"
#include "vertex_engine/shader_parser.h"

namespace {

using namespace host_shader;

constexpr int kTemporariesUsed = 4;  // few, so that destinations are often sources too
constexpr int kConstantsUsed = 16;   // c16 holds what the address register is loaded from
constexpr DWORD kAddressSource = 16;

// Nonzero multiples of 1/64, so that sums and products of them are exact.
float GridValue(Random& random) {
    const int k = random.Between(1, 512);
    return (random.OneIn(2) ? -k : k) / 64.0f;
}

Operand Swizzled(Random& random, Operand reg) {
    if (random.OneIn(2)) {
        std::string swizzle;
        for (int i = 0; i < 4; ++i) swizzle += "xyzw"[random.Between(0, 3)];
        reg = reg(swizzle);
    }
    return random.OneIn(3) ? -reg : reg;
}

struct Generator {
    Random& random;
    int cInputs;
    bool bRelative;  // whether a0 holds something

    // What the shader reads as it came in. Instructions whose result jumps (floors, comparisons, branches)
    // read only these, since a computed value may differ in its last bits from the reference's.
    Operand Exact() {
        if (bRelative && random.OneIn(4)) return Swizzled(random, c(random.Between(0, 6)).Relative());
        if (random.OneIn(2)) return Swizzled(random, v(random.Between(0, cInputs - 1)));
        return Swizzled(random, c(random.Between(0, kConstantsUsed - 1)));
    }
    // The reciprocal of zero keeps the zero's sign here, and the reference's is always positive. Powers of
    // small values stay small: the code rounds down, so what overflows gives the largest float, not infinity.
    Operand NonZero() { return Swizzled(random, c(random.Between(0, kConstantsUsed - 1))); }
    Operand Any() {
        return random.OneIn(2) ? Swizzled(random, r(random.Between(0, kTemporariesUsed - 1))) : Exact();
    }
    Operand MatrixRows() {
        if (bRelative && random.OneIn(3)) return c(random.Between(0, 6)).Relative();
        return c(random.Between(0, 8));
    }
};

struct Outputs {
    std::array<DWORD, output_slot::kCount> adwWritten{};  // by slot, x the lowest bit
    bool bFog = false, bPointSize = false;
    DWORD dwRootTemporaries = 0;  // bit n: a reciprocal follows a root into rn, which the host may leave
    // An instruction before such a pair reads its rn: from the second vertex on, what it finds there is the
    // host's own.
    bool bRootReadEarlier = false;
};

bool ReadsTemporary(const Tokens& instruction, DWORD dwNumber) {
    return std::ranges::any_of(instruction.begin() + 2, instruction.end(),
                               [&](DWORD dw) { return ShaderOperand{dw}.Is(D3DSPR_TEMP, dwNumber); });
}

// `dwRows`: the components that the instruction can write.
Operand RandomDest(Random& random, Outputs& outputs, DWORD dwRows) {
    std::string mask;
    for (char letter : std::string_view{"xyzw"}) {
        if (random.OneIn(2)) mask += letter;
    }
    if (mask.empty()) mask = "xyzw";
    if (random.OneIn(3)) return r(random.Between(0, kTemporariesUsed - 1)).Mask(mask);
    const int iSlot = random.Between(0, 7);
    // A scalar output is written when its mask has x, whatever else the mask names.
    if (iSlot == 3) {
        outputs.bFog = true;
        return oFog.Mask("x" + mask);
    }
    if (iSlot == 4) {
        outputs.bPointSize = true;
        return oPts.Mask("x" + mask);
    }
    const Operand dest = (iSlot == 0  ? oPos
                          : iSlot < 3 ? oD(iSlot - 1)
                                      : oT(iSlot == 5 ? 0 : random.Between(1, 3)))
                             .Mask(mask);
    outputs.adwWritten[*OutputSlotOfDest({dest.Dest()})] |= dest.dwMask & dwRows;
    return dest;
}

Tokens RandomInstruction(Generator& generator, Outputs& outputs) {
    Random& random = generator.random;
    const DWORD dwOpcode = random.OneOf<DWORD>(
        {D3DSIO_MOV,  D3DSIO_ADD,  D3DSIO_SUB,  D3DSIO_MAD,  D3DSIO_MUL, D3DSIO_RCP,  D3DSIO_RSQ,
         D3DSIO_DP3,  D3DSIO_DP4,  D3DSIO_MIN,  D3DSIO_MAX,  D3DSIO_SLT, D3DSIO_SGE,  D3DSIO_EXP,
         D3DSIO_LOG,  D3DSIO_LIT,  D3DSIO_DST,  D3DSIO_LRP,  D3DSIO_FRC, D3DSIO_M4x4, D3DSIO_M4x3,
         D3DSIO_M3x4, D3DSIO_M3x3, D3DSIO_M3x2, D3DSIO_EXPP, D3DSIO_LOGP});
    const DWORD dwRows = dwOpcode == D3DSIO_M3x2                              ? 0x3
                         : dwOpcode == D3DSIO_M4x3 || dwOpcode == D3DSIO_M3x3 ? 0x7
                                                                              : 0xF;
    const Operand dest = RandomDest(random, outputs, dwRows);
    switch (dwOpcode) {
        case D3DSIO_RCP:
        case D3DSIO_LIT: return Op(dwOpcode, dest, {generator.NonZero()});
        case D3DSIO_EXP:
        case D3DSIO_FRC:
        case D3DSIO_EXPP:
        case D3DSIO_LOGP: return Op(dwOpcode, dest, {generator.Exact()});
        case D3DSIO_SLT:
        case D3DSIO_SGE: return Op(dwOpcode, dest, {generator.Exact(), generator.Exact()});
        case D3DSIO_M4x4:
        case D3DSIO_M4x3:
        case D3DSIO_M3x4:
        case D3DSIO_M3x3:
        case D3DSIO_M3x2: return Op(dwOpcode, dest, {generator.Any(), generator.MatrixRows()});
        case D3DSIO_MOV:
        case D3DSIO_RSQ:
        case D3DSIO_LOG: return Op(dwOpcode, dest, {generator.Any()});
        case D3DSIO_MAD:
        case D3DSIO_LRP: return Op(dwOpcode, dest, {generator.Any(), generator.Any(), generator.Any()});
        default: return Op(dwOpcode, dest, {generator.Any(), generator.Any()});
    }
}

// A root and a reciprocal of it, or the other way round, that read each other as a program might: through
// any component, negated or not, with the first's result read later or not.
void AppendReciprocalPair(Generator& generator, Outputs& outputs, std::vector<Tokens>& program) {
    Random& random = generator.random;
    const DWORD dwTemporary = random.Between(0, kTemporariesUsed - 1);
    const Operand dest = RandomDest(random, outputs, 0xF);
    const Operand root =
        r(dwTemporary).Mask(random.OneIn(2) ? "xyzw" : std::string(1, "xyzw"[random.Between(0, 3)]));
    const DWORD dwSelector = random.Between(0, 3);
    Operand read = r(dwTemporary)(std::string(1, "xyzw"[dwSelector]));
    if (random.OneIn(3)) read = -read;
    // A reciprocal of a component that the first leaves could be of a zero whose sign the reference ignores.
    const bool bRootFirst = random.OneIn(2) && root.dwMask >> dwSelector & 1;
    program.push_back(Op(bRootFirst ? D3DSIO_RSQ : D3DSIO_RCP, root, {generator.NonZero()}));
    program.push_back(Op(bRootFirst ? D3DSIO_RCP : D3DSIO_RSQ, dest, {read}));
}

// The bytes of one element of each type, small enough that products of a few of them stay finite.
void AppendElement(Random& random, DWORD dwType, std::vector<BYTE>& vertex) {
    const auto append = [&](auto value) {
        const auto bytes = std::bit_cast<std::array<BYTE, sizeof(value)>>(value);
        vertex.insert(vertex.end(), bytes.begin(), bytes.end());
    };
    if (dwType <= D3DVSDT_FLOAT4) {
        for (DWORD i = 0; i <= dwType; ++i) append(GridValue(random));
    } else if (dwType == D3DVSDT_D3DCOLOR) {
        append(random.Next());
    } else if (dwType == D3DVSDT_UBYTE4) {
        append(random.Next() & 0x3F3F3F3F);
    } else {
        for (int i = 0; i < (dwType == D3DVSDT_SHORT2 ? 2 : 4); ++i) append(SHORT(random.Between(-64, 64)));
    }
}

bool Agree(float actual, float expected) {
    if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
    // The code rounds down, so what overflows upwards stops at the largest float, or expp's cut of it.
    if (expected == std::numeric_limits<float>::infinity() && actual >= 3.4e38f) return true;
    if (std::isinf(expected) || std::isinf(actual)) return actual == expected;
    return std::abs(double(actual) - expected) <= 2e-5 * std::max(1.0, std::abs(double(expected)));
}

// What the code gives an output component that the program leaves: opaque white for the diffuse colour,
// (0, 0, 0, 1) elsewhere.
float DefaultOutput(ULONG iSlot, ULONG iComponent) {
    return iSlot == output_slot::kDiffuse || iComponent == 3 ? 1.0f : 0.0f;
}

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
        if (generator.bRelative) program.push_back(Op(D3DSIO_MOV, a0.Mask("x"), {c(kAddressSource)("x")}));
        for (int i = random.Between(1, 8); i > 0; --i) {
            if (random.OneIn(8))
                AppendReciprocalPair(generator, outputs, program);
            else
                program.push_back(RandomInstruction(generator, outputs));
        }
        for (size_t i = 1; i < program.size(); ++i) {
            const DWORD dwFirst = program[i - 1][0], dwSecond = program[i][0];
            const ShaderOperand root{program[i - 1][1]};
            if (((dwFirst == D3DSIO_RCP && dwSecond == D3DSIO_RSQ) ||
                 (dwFirst == D3DSIO_RSQ && dwSecond == D3DSIO_RCP)) &&
                root.Type() == D3DSPR_TEMP) {
                outputs.dwRootTemporaries |= 1 << root.Number();
                outputs.bRootReadEarlier |=
                    std::any_of(program.begin(), program.begin() + (i - 1),
                                [&](const Tokens& t) { return ReadsTemporary(t, root.Number()); });
            }
        }
        const Tokens function = Function(program);
        testing::Message tokens;
        for (const DWORD dw : declaration) tokens << std::hex << dw << " ";
        tokens << "/ ";
        for (const DWORD dw : function) tokens << std::hex << dw << " ";
        SCOPED_TRACE(tokens);

        VsMachine reference;
        for (int i = 0; i < kConstantsUsed; ++i)
            std::ranges::generate(reference.c[i], [&] { return GridValue(random); });
        reference.c[kAddressSource][0] = random.Between(-3 * 64, 6 * 64) / 64.0f;

        HostShader shader{declaration, function};
        ASSERT_TRUE(shader.Compiled());
        std::ranges::copy(reference.c, shader.Area().aConstant);
        const ULONG cDwords = shader.Record().dwVertexDwords;
        std::vector<DWORD> output(kVertices * cDwords + kGuard, 0xDEADBEEF);
        shader.Run(stream.data(), output.data(), kVertices);
        for (ULONG i = kVertices * cDwords; i < output.size(); ++i)
            EXPECT_EQ(output[i], 0xDEADBEEF) << "dword " << i << " after the vertices";

        // The host answers a comparison with no number as its instructions define it, and the reference
        // differently: the vertices after the first are compared only when the first left numbers.
        bool bAllCompared = true;
        for (ULONG iVertex = 0; iVertex < kVertices; ++iVertex) {
            SCOPED_TRACE(testing::Message{} << "vertex " << iVertex);
            const bool bFinite = std::ranges::all_of(reference.r, [](const VsVector& r) {
                return std::ranges::all_of(r, [](float f) { return std::isfinite(f); });
            });
            if (iVertex > 0 && (outputs.bRootReadEarlier || !bFinite)) {
                bAllCompared = false;
                break;
            }
            const std::span<const BYTE> streams[] = {vertices[iVertex]};
            LoadDeclaredInputs(declaration, streams, reference);
            ASSERT_EQ(RunVertexShader(function, reference), "");
            for (ULONG s = 0; s < cDwords / 4; ++s) {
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
            for (ULONG k = 0; k < 4 && !(outputs.dwRootTemporaries >> i & 1); ++k) {
                const float actual = shader.Area().aTemporary[i][k], value = reference.r[i][k];
                EXPECT_TRUE(Agree(actual, value)) << "r" << i << "."
                                                  << "xyzw"[k] << ": " << actual << " against " << value;
            }
        }
    }
}

}  // namespace
