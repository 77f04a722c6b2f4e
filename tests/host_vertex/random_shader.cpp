/*
 * Draws random instructions and vertex data from one shared Random, so the order of the draws
 * decides what a seed gives. RandomInstruction picks an opcode, gets a destination from
 * RandomDest, and fills the sources with the Generator's pickers according to what the opcode
 * tolerates. Outputs gathers along the way what the program writes, for a later comparison with
 * the reference. NoteReciprocalPairs adds to it by scanning a program once it is complete, and
 * Agree and DefaultOutput serve the comparison itself.
 */
#include "tests/host_vertex/random_shader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "vertex_engine/shader_parser.h"

namespace host_shader {

namespace {

// `bDirect`: half the swizzles are of those that the engine's slots deliver as they stand, which its
// compiler's short forms look for.
Operand Swizzled(Random& random, Operand reg, bool bDirect = false) {
    if (random.OneIn(2)) {
        std::string swizzle;
        if (bDirect && random.OneIn(2)) {
            swizzle = random.OneOf<const char*>({"x", "y", "z", "w", "xyzw", "yxwz", "zwxy", "wzyx"});
        } else {
            for (int i = 0; i < 4; ++i) swizzle += "xyzw"[random.Between(0, 3)];
        }
        reg = reg(swizzle);
    }
    return random.OneIn(3) ? -reg : reg;
}

}  // namespace

float GridValue(Random& random) {
    // From 1/64 to 8 in size: k = 96 gives 1.5. Starting at 1 keeps zero out.
    const int k = random.Between(1, 512);
    return (random.OneIn(2) ? -k : k) / 64.0f;
}

// Never picks a temporary, so no computed value gets in. cInputs must be at least 1.
Operand Generator::Exact() {
    if (bRelative && random.OneIn(4)) return Swizzled(random, c(random.Between(0, 6)).Relative(), bEngine);
    if (random.OneIn(2)) return Swizzled(random, v(random.Between(0, cInputs - 1)), bEngine);
    return Swizzled(random, c(random.Between(0, kConstantsUsed - 1)), bEngine);
}

// Holds only if the caller loads c0 to c15 with nonzero values. Inputs are left out because
// AppendElement can give a zero short.
Operand Generator::NonZero() {
    return Swizzled(random, c(random.Between(0, kConstantsUsed - 1)), bEngine);
}

Operand Generator::Any() {
    return random.OneIn(2) ? Swizzled(random, r(random.Between(0, cTemporaries - 1)), bEngine) : Exact();
}

Operand Generator::MatrixRows() {
    // c8 as the last direct base keeps the four rows of an m4x4 within the constants used, at c8
    // to c11.
    const Operand rows =
        bRelative && random.OneIn(3) ? c(random.Between(0, 6)).Relative() : c(random.Between(0, 8));
    const Operand swizzled = Swizzled(random, rows, bEngine);
    // Negating a negated operand flips the same bit back, so -c3 becomes c3 for the host.
    return bEngine || !(swizzled.dwBase & D3DSPSM_NEG) ? swizzled : -swizzled;
}

Operand Generator::Scalar(Operand source) {
    if (!bEngine) return source;
    // Bits 6 and 7 hold the fourth component: the plain swizzle 0xE4 gives 3, so the source
    // becomes .w replicated. Its negation and relative addressing stay.
    const DWORD dwRead = source.dwSwizzle >> 6 & 3;  // the component that the language reads
    return source(std::string(1, "xyzw"[dwRead]));
}

bool ReadsTemporary(const Tokens& instruction, DWORD dwNumber) {
    // Skips the opcode and the destination, so a write to the register does not count as a read.
    return std::ranges::any_of(instruction.begin() + 2, instruction.end(),
                               [&](DWORD dw) { return ShaderOperand{dw}.Is(D3DSPR_TEMP, dwNumber); });
}

Operand RandomDest(Generator& generator, Outputs& outputs, DWORD dwRows) {
    Random& random = generator.random;
    std::string mask;
    for (char letter : std::string_view{"xyzw"}) {
        if (random.OneIn(2)) mask += letter;
    }
    if (mask.empty()) mask = "xyzw";
    if (random.OneIn(3)) return r(random.Between(0, generator.cTemporaries - 1)).Mask(mask);
    // 0 is oPos, 1 and 2 are oD0 and oD1, 3 is fog, 4 point size, 5 oT0, and 6 and 7 a later
    // texture set, which for the engine is oT1.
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
    const int iLastTexture = generator.bEngine ? 1 : 3;
    const Operand dest = (iSlot == 0  ? oPos
                          : iSlot < 3 ? oD(iSlot - 1)
                                      : oT(iSlot == 5 ? 0 : random.Between(1, iLastTexture)))
                             .Mask(mask);
    // An m3x2 with mask xzw records 0xD & 0x3 = 0x1, only x, though the token keeps the full mask.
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
    Operand dest = RandomDest(generator, outputs, dwRows);
    if (generator.bEngine && (dwOpcode == D3DSIO_EXPP || dwOpcode == D3DSIO_LOGP)) {
        // Only to an output, so that no later result inherits the difference.
        if (ShaderOperand{dest.Dest()}.Type() == D3DSPR_TEMP) {
            dest = {oT(1).dwBase, dest.dwSwizzle, dest.dwMask};
            // RandomDest recorded nothing for the temporary, so the output that replaces it is
            // entered here.
            outputs.adwWritten[output_slot::kTexture0 + 1] |= dest.dwMask;
        }
        if (const auto slot = OutputSlotOfDest({dest.Dest()})) outputs.adwPartial[*slot] |= dest.dwMask;
    }
    switch (dwOpcode) {
        case D3DSIO_RCP: return Op(dwOpcode, dest, {generator.Scalar(generator.NonZero())});
        case D3DSIO_LIT: return Op(dwOpcode, dest, {generator.NonZero()});
        case D3DSIO_EXP:
        case D3DSIO_EXPP:
        case D3DSIO_LOGP: return Op(dwOpcode, dest, {generator.Scalar(generator.Exact())});
        // A floor jumps: 2.0 gives 0, but a computed 1.9999999 would give nearly 1.
        case D3DSIO_FRC: return Op(dwOpcode, dest, {generator.Exact()});
        case D3DSIO_SLT:
        // One differing last bit could turn 1 into 0. The braced list is evaluated from left to
        // right, so the order of the draws does not depend on the compiler.
        case D3DSIO_SGE: return Op(dwOpcode, dest, {generator.Exact(), generator.Exact()});
        case D3DSIO_M4x4:
        case D3DSIO_M4x3:
        case D3DSIO_M3x4:
        case D3DSIO_M3x3:
        case D3DSIO_M3x2: return Op(dwOpcode, dest, {generator.Any(), generator.MatrixRows()});
        case D3DSIO_MOV: return Op(dwOpcode, dest, {generator.Any()});
        case D3DSIO_RSQ:
        case D3DSIO_LOG: return Op(dwOpcode, dest, {generator.Scalar(generator.Any())});
        case D3DSIO_MAD:
        case D3DSIO_LRP: return Op(dwOpcode, dest, {generator.Any(), generator.Any(), generator.Any()});
        default: return Op(dwOpcode, dest, {generator.Any(), generator.Any()});
    }
}

void AppendReciprocalPair(Generator& generator, Outputs& outputs, std::vector<Tokens>& program) {
    Random& random = generator.random;
    const DWORD dwTemporary = random.Between(0, generator.cTemporaries - 1);
    const Operand dest = RandomDest(generator, outputs, 0xF);
    const Operand root =
        r(dwTemporary).Mask(random.OneIn(2) ? "xyzw" : std::string(1, "xyzw"[random.Between(0, 3)]));
    const DWORD dwSelector = random.Between(0, 3);
    // A replicated component reads the same for the engine and the language, so this needs no
    // Scalar.
    Operand read = r(dwTemporary)(std::string(1, "xyzw"[dwSelector]));
    if (random.OneIn(3)) read = -read;
    // A reciprocal of a component that the first leaves could be of a zero whose sign the reference ignores.
    const bool bRootFirst = random.OneIn(2) && root.dwMask >> dwSelector & 1;
    // The root comes first only if its mask holds the component read: mask .y is 0x2, so selector
    // 1 allows it and selector 2 does not. Otherwise the root comes second and may read what rn
    // held before.
    program.push_back(
        Op(bRootFirst ? D3DSIO_RSQ : D3DSIO_RCP, root, {generator.Scalar(generator.NonZero())}));
    program.push_back(Op(bRootFirst ? D3DSIO_RCP : D3DSIO_RSQ, dest, {read}));
}

// Also finds pairs that RandomInstruction made by chance. Each element must hold at least an
// opcode and a destination, so the version and end tokens do not belong here.
void NoteReciprocalPairs(std::span<const Tokens> program, Outputs& outputs) {
    for (size_t i = 1; i < program.size(); ++i) {
        const DWORD dwFirst = program[i - 1][0], dwSecond = program[i][0];
        const ShaderOperand root{program[i - 1][1]};
        // Whether the second instruction reads the first's result is not checked. An rcp into r2
        // followed by an rsq sets bit 2, 0x4.
        if (((dwFirst == D3DSIO_RCP && dwSecond == D3DSIO_RSQ) ||
             (dwFirst == D3DSIO_RSQ && dwSecond == D3DSIO_RCP)) &&
            root.Type() == D3DSPR_TEMP) {
            outputs.dwRootTemporaries |= 1 << root.Number();
            // Stops before the pair's first instruction: at i = 3 it searches 0 and 1.
            outputs.bRootReadEarlier |=
                std::any_of(program.begin(), program.begin() + (i - 1),
                            [&](const Tokens& t) { return ReadsTemporary(t, root.Number()); });
        }
    }
}

void AppendElement(Random& random, DWORD dwType, std::vector<BYTE>& vertex) {
    const auto append = [&](auto value) {
        const auto bytes = std::bit_cast<std::array<BYTE, sizeof(value)>>(value);
        vertex.insert(vertex.end(), bytes.begin(), bytes.end());
    };
    // The float types are numbered from 0, so D3DVSDT_FLOAT3, which is 2, appends three floats.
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

bool Agree(float actual, float expected, double relative) {
    if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
    // The code rounds down, so what overflows upwards stops at the largest float, or expp's cut of it.
    if (expected == std::numeric_limits<float>::infinity() && actual >= 3.4e38f) return true;
    // Infinities must match in sign, and are settled here since their difference would be NaN.
    if (std::isinf(expected) || std::isinf(actual)) return actual == expected;
    // The tolerance is relative above 1 and absolute below it: with 2e-5, it is 0.02 at 1000 and
    // still 2e-5 at 0.001.
    return std::abs(double(actual) - expected) <= relative * std::max(1.0, std::abs(double(expected)));
}

float DefaultOutput(ULONG iSlot, ULONG iComponent) {
    return iSlot == output_slot::kDiffuse || iComponent == 3 ? 1.0f : 0.0f;
}

}  // namespace host_shader
