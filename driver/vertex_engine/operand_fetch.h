// What the code generators need to bridge the engine's whole-register words and a shader's operands: any
// swizzle built out of the four lane words, a source brought into a register with its negation, missing
// components and packed colour applied, and a value merged into a register under a write mask.
#pragma once

#include "vertex_engine/compiler_zlmr.h"

// Byte i is the component that lane i receives.
constexpr DWORD SwizzleSelector(DWORD dwSwizzle) {
    DWORD dwSelector = 0;
    for (ULONG i = 0; i < 4; ++i) dwSelector |= (dwSwizzle >> 2 * i & 3) << 8 * i;
    return dwSelector;
}

namespace selector {
constexpr DWORD kIdentity = 0x03020100;
constexpr DWORD kXxxx = 0;
constexpr DWORD kYyyy = 0x01010101;
constexpr DWORD kZzzz = 0x02020202;
constexpr DWORD kWwww = 0x03030303;
constexpr DWORD kPackedColour = 0x03000102;  // x and z exchanged
}  // namespace selector

// Makes 128-bit register dst hold src under the selector. dst and src may be one register only for .xxxx.
void FetchSwizzled(CompilerZLMR& compiler, DWORD dst, DWORD src, DWORD dwSelector);

// A source with every modifier applied. A register, not a slot, belongs to the caller, which gives it back.
struct PreparedSource {
    DWORD dwReg;  // a register, or a slot
    DWORD isSlot;
};

PreparedSource PrepareSrc(CompilerZLMR& compiler, const IntermediateInst& inst, ULONG iSource);
DWORD PrepareSrc0(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot);
DWORD PrepareSrc1(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot);
DWORD PrepareSrc2(CompilerZLMR& compiler, const IntermediateInst& inst, DWORD& isSlot);

// Gives the lanes that the mask names (8, 12 or 14) their defaults: 0 in y and z, 1 in w.
void FillMissingComps(CompilerZLMR& compiler, DWORD reg, DWORD dwMask);

// Writes the lanes of dst that the mask names (x is bit 0) from the same lanes of src.
void zlmr_writeMaskDest(CompilerZLMR& compiler, DWORD dst, DWORD src, DWORD dwMask);
