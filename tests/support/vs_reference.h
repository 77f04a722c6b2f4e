// A plain interpreter of vs.1.1 function tokens, written from the shader language's own definition of each
// instruction, that runs one vertex at a time. Compiled shaders are judged against it.
//
// Registers hold floats. Each instruction reads all its sources, computes in double precision and rounds each
// written component to float once, so that a compiled shader that keeps more precision differs only in the
// last bits. Defined results at the edges:
// - a0.x = floor of the value moved into it; a value that no 32-bit integer holds (or NaN) gives INT_MIN.
// - c[a0.x + n] with an index outside c0..c95 reads (0, 0, 0, 0).
// - rcp and rsq of 0 (either sign) are +infinity; log and logp of 0 are -infinity.
// - Scalar instructions read the source's w, which is the component that a replicate swizzle names.
// - The matrix macros are their dot products with consecutive registers from the second source's, each row
//   read with that source's swizzle, negation and relative addressing.
// - The fraction of an infinite value (expp's y, frc) is NaN; logp of an infinity is (+inf, 1, +inf, 1).
#pragma once

#include <array>
#include <span>
#include <string>

#include "platform/d3d_shaders.h"

using VsVector = std::array<float, 4>;

// Everything that a vertex shader reads and writes. Outputs and temporaries that it leaves keep what they
// held.
struct VsMachine {
    std::array<VsVector, 96> c{};
    std::array<VsVector, 16> v{};
    std::array<VsVector, 12> r{};
    int a0 = 0;

    VsVector oPos{};
    std::array<VsVector, 2> oD{};
    std::array<VsVector, 8> oT{};
    float oFog = 0;  // the x of what is written to oFog
    float oPts = 0;
};

// Runs the tokens to their end token. Empty when the shader ran; otherwise why the tokens are no vs.1.1
// shader, with the machine as far as it got.
std::string RunVertexShader(std::span<const DWORD> function, VsMachine& machine);

// Loads the constants that CONSTMEM tokens give, as a declaration or the assembler's `constants` hold them.
void LoadDeclaredConstants(std::span<const DWORD> declaration, VsMachine& machine);

// Fills the input registers that a declaration's elements name from one vertex of each of its streams, in the
// order of its STREAM tokens, as the language defines each type: floats with the missing y and z 0 and w 1,
// D3DCOLOR as (red, green, blue, alpha) / 255, UBYTE4 as its four bytes, SHORT2 as (s0, s1, 0, 1) and SHORT4
// as its four values. Other registers, and elements that lie past the bytes given, are left as they are.
void LoadDeclaredInputs(std::span<const DWORD> declaration, std::span<const std::span<const BYTE>> vertices,
                        VsMachine& machine);
