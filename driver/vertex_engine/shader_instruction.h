// One instruction of a parsed vertex shader, as both compilers read it. Its operands are the application's
// tokens, which nobody has checked.
#pragma once

#include "platform/d3d_shaders.h"

// Direct3D's numbers up to M3x2; the rest are the compilers' own.
enum class ShaderOpcode : DWORD {
    Nop,
    Mov,
    Add,
    Sub,
    Mad,
    Mul,
    Rcp,
    Rsq,
    Dp3,
    Dp4,
    Min,
    Max,
    Slt,
    Sge,
    Exp,
    Log,
    Lit,
    Dst,
    Lrp,
    Frc,
    M4x4,
    M4x3,
    M3x4,
    M3x3,
    M3x2,
    Sqrt,  // never parsed
    Expp,
    Logp,
    End = D3DSIO_END,
};

constexpr ULONG kShaderTemporaries = 12;
constexpr ULONG kShaderInputs = 16;
constexpr ULONG kMaxShaderSources = 3;

// The token of a source that the opcode does not have.
constexpr DWORD kNoOperand = 0xFFFFFFFF;

struct ShaderOperand {
    DWORD dwToken;

    constexpr DWORD Type() const { return dwToken & D3DSP_REGTYPE_MASK; }  // a D3DSPR_ value
    constexpr DWORD Number() const { return dwToken & D3DSP_REGNUM_MASK; }
    constexpr bool Is(DWORD dwType, DWORD dwNumber) const { return Type() == dwType && Number() == dwNumber; }

    // Of a destination: x is bit 0.
    constexpr DWORD WriteMask() const { return (dwToken & D3DSP_WRITEMASK_ALL) >> D3DSP_WRITEMASK_SHIFT; }

    // Of a source.
    constexpr DWORD Swizzle() const { return (dwToken & D3DVS_SWIZZLE_MASK) >> D3DVS_SWIZZLE_SHIFT; }
    constexpr DWORD Selector(ULONG iComponent) const { return Swizzle() >> 2 * iComponent & 3; }
    constexpr bool IsNegated() const { return dwToken & D3DSPSM_NEG; }
    constexpr bool IsRelative() const { return dwToken & D3DVS_ADDRMODE_RELATIVE; }
};

struct CompileInstRecord {
    ShaderOpcode opcode;
    ShaderOperand aSource[kMaxShaderSources];
    ShaderOperand dest;
};

constexpr ULONG SourceCount(ShaderOpcode opcode) {
    using enum ShaderOpcode;
    switch (opcode) {
        case Nop:
        case End: return 0;
        case Mov:
        case Rcp:
        case Rsq:
        case Exp:
        case Log:
        case Lit:
        case Frc:
        case Sqrt:
        case Expp:
        case Logp: return 1;
        case Mad:
        case Lrp: return 3;
        default: return 2;
    }
}
