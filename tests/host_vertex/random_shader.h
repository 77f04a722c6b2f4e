// Seeded random vs.1.1 shaders for the comparisons with the reference interpreter: every opcode, write mask,
// swizzle, negation, destinations that are also sources, relative addressing and every input type, with
// operands chosen so that the compiled code and the reference may differ only in their last bits.
#pragma once

#include <array>
#include <vector>

#include "tests/host_vertex/host_shader.h"
#include "tests/support/random.h"
#include "vertex_engine/shader_record.h"

namespace host_shader {

constexpr int kTemporariesUsed = 4;  // few, so that destinations are often sources too
constexpr int kConstantsUsed = 16;   // c16 holds what the address register is loaded from
constexpr DWORD kAddressSource = 16;

// Nonzero multiples of 1/64, so that sums and products of them are exact.
float GridValue(Random& random);

struct Generator {
    Random& random;
    int cInputs;
    bool bRelative;  // whether a0 holds something
    // Only what the vertex engine takes: no texture output above the second, and scalar instructions read
    // a replicated component, since the engine's reciprocals read x where the language reads w.
    bool bEngine = false;
    int cTemporaries = kTemporariesUsed;  // r0 and those after it

    // What the shader reads as it came in. Instructions whose result jumps (floors, comparisons, branches)
    // read only these, since a computed value may differ in its last bits from the reference's.
    Operand Exact();
    // The reciprocal of zero keeps the zero's sign here, and the reference's is always positive. Powers of
    // small values stay small: the code rounds down, so what overflows gives the largest float, not infinity.
    Operand NonZero();
    Operand Any();
    // Each row is read with the operand's swizzle; the host leaves out its negation, so only the engine's
    // shaders negate rows.
    Operand MatrixRows();
    // For an instruction that reads one component.
    Operand Scalar(Operand source);
};

struct Outputs {
    std::array<DWORD, output_slot::kCount> adwWritten{};  // by slot, x the lowest bit
    // Written by expp or logp, whose powers and logarithms the reference cuts to their partial precision
    // and the engine does not.
    std::array<DWORD, output_slot::kCount> adwPartial{};
    bool bFog = false, bPointSize = false;
    DWORD dwRootTemporaries = 0;  // bit n: a reciprocal follows a root into rn, which the host may leave
    // An instruction before such a pair reads its rn: from the second vertex on, what it finds there is the
    // host's own.
    bool bRootReadEarlier = false;
};

bool ReadsTemporary(const Tokens& instruction, DWORD dwNumber);

// `dwRows`: the components that the instruction can write.
Operand RandomDest(Generator& generator, Outputs& outputs, DWORD dwRows);
Tokens RandomInstruction(Generator& generator, Outputs& outputs);

// A root and a reciprocal of it, or the other way round, that read each other as a program might: through
// any component, negated or not, with the first's result read later or not.
void AppendReciprocalPair(Generator& generator, Outputs& outputs, std::vector<Tokens>& program);

// Notes the temporaries that such pairs write.
void NoteReciprocalPairs(std::span<const Tokens> program, Outputs& outputs);

// The bytes of one element of each type, small enough that products of a few of them stay finite.
void AppendElement(Random& random, DWORD dwType, std::vector<BYTE>& vertex);

bool Agree(float actual, float expected, double relative = 2e-5);

// What the language asks of a partial-precision result: fifteen bits of its mantissa.
constexpr double kPartialPrecision = 0x1p-14;

// What the code gives an output component that the program leaves: opaque white for the diffuse colour,
// (0, 0, 0, 1) elsewhere.
float DefaultOutput(ULONG iSlot, ULONG iComponent);

}  // namespace host_shader
