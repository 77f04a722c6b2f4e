// Turns the text of a vs.1.1 vertex shader and of its declaration into the tokens that an application hands
// the runtime, so that tests and scenes can be written as shaders are written.
//
//     sim::VsAssembly shader = sim::AssembleVertexShader("vs.1.1\n m4x4 oPos, v0, c0\n mov oD0, c4\n");
//     sim::VsAssembly declaration = sim::AssembleVertexDeclaration("stream 0\n v0 float3\n",
//     shader.constants);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/d3d_shaders.h"

namespace sim {

struct VsAssembly {
    std::vector<DWORD> tokens;     // as many as the text makes, the end token last; empty on an error
    std::vector<DWORD> constants;  // a shader's def lines, as the declaration tokens that load them
    std::string error;             // "line 3: ...", empty when the text assembled

    explicit operator bool() const { return error.empty(); }
};

// The version line "vs.1.1" (or "vs.1.0"), then one def line or instruction a line. Registers are r0-r11,
// v0-v15, c0-c95, c[a0.x], c[a0.x + n], a0.x, oPos, oD0, oD1, oT0-oT7, oFog and oPts; a source may be negated
// and swizzled (.x, .xy, .xyz, .xyzw, the last selector repeated), a destination masked (.xz). A def line
// "def cN, x, y, z, w" may give further groups of four for the registers after cN. ';' and "//" start a
// comment. Numbers are decimal or, written 0x..., a float's bit pattern.
VsAssembly AssembleVertexShader(std::string_view text);

// One item a line: "stream N"; "vN TYPE" with TYPE float1 to float4, d3dcolor, ubyte4, short2 or short4;
// "skip N" dwords; "def cN, ..." as above; "nop". `constants` (such as a shader's) go just before the end.
VsAssembly AssembleVertexDeclaration(std::string_view text, std::span<const DWORD> constants = {});

}  // namespace sim
