// The vertex engine's scratch registers while a shader is compiled: for each of the two files, the registers
// that are free, in the order in which they are handed out, and those that are busy. A temporary that the
// shader reads is never free.
#pragma once

#include "chip/vertex_isa.h"
#include "platform/types.h"

// Registers in the order in which they were put in.
struct RegisterRing {
    BYTE abRegister[ve::kRegisters];
    DWORD dwHead;
    DWORD dwCount;
};

struct RegisterPools {
    RegisterRing Free128;
    RegisterRing Busy128;
    RegisterRing Free32;
    RegisterRing Busy32;
    DWORD dwFree128Mask;  // by register number, until the rings are built
    DWORD dwFree32Mask;
};

// f7 to f29: the compiler's own f7 to f17, and the shader's temporaries.
constexpr DWORD kInitialFree128Mask = 0x3FFFFF80;
// f1 to f6.
constexpr DWORD kInitialFree32Mask = 0x7E;

// False when the ring is full.
bool RegListAppend(RegisterRing& ring, DWORD dwRegister);
// The register, or 0 when the ring does not hold it. Only the first entry of that number goes.
DWORD RegListRemove(RegisterRing& ring, DWORD dwRegister);
// The oldest register, or 0 when the ring is empty.
DWORD RegListPop(RegisterRing& ring);
void RegListFree(RegisterRing& ring);

struct CompilerZLMR;

// Fills the free rings from the masks, lowest register first.
void BuildRegisterLists(CompilerZLMR& compiler);
void ReleaseRegisterLists(CompilerZLMR& compiler);

// The register, or 0 when none is free, which also fails the compile.
DWORD APIENTRY GetNext128BitRegAvail(CompilerZLMR& compiler);
DWORD APIENTRY GetNext32BitRegAvail(CompilerZLMR& compiler);

// The register, back at the end of the free ring; 0 when it was not busy, and then nothing changes.
DWORD APIENTRY FreeUsed128BitReg(CompilerZLMR& compiler, DWORD dwRegister);
DWORD APIENTRY FreeUsed32BitReg(CompilerZLMR& compiler, DWORD dwRegister);
