#include "vertex_engine/register_allocator.h"

#include "core/debug_trace.h"
#include "vertex_engine/compiler_zlmr.h"

namespace {

constexpr DWORD kRingRoom = ve::kRegisters;

BYTE& EntryAt(RegisterRing& ring, DWORD dwPosition) {
    return ring.abRegister[(ring.dwHead + dwPosition) % kRingRoom];
}

// One register file: where its registers wait, and what its complaints say.
struct RegisterFile {
    RegisterRing& free;
    RegisterRing& busy;
    const char* pszEmptyFree;
    const char* pszNotBusy;
};

RegisterFile File128(CompilerZLMR& compiler) {
    return {compiler.Registers.Free128, compiler.Registers.Busy128,
            "GetNext128BitRegAvail - tried to delete an empty free list entry!\n",
            "FreeUsed128BitReg - tried to delete an empty busy list entry!\n"};
}

RegisterFile File32(CompilerZLMR& compiler) {
    return {compiler.Registers.Free32, compiler.Registers.Busy32,
            "GetNext32BitRegAvail - tried to delete an empty free list entry!\n",
            "FreeUsed32BitReg - tried to delete an empty busy list entry!\n"};
}

// A code generator would use the 0 as a register, so an empty pool ends the compile.
DWORD TakeRegister(CompilerZLMR& compiler, RegisterFile file) {
    const DWORD dwRegister = RegListPop(file.free);
    if (!dwRegister) {
        DebugTrace("%s", file.pszEmptyFree);
        compiler.bFailed = true;
        return 0;
    }
    RegListAppend(file.busy, dwRegister);
    return dwRegister;
}

DWORD GiveBackRegister(RegisterFile file, DWORD dwRegister) {
    if (!RegListRemove(file.busy, dwRegister)) {
        DebugTrace("%s", file.pszNotBusy);
        return 0;
    }
    RegListAppend(file.free, dwRegister);
    return dwRegister;
}

void FillRing(RegisterRing& ring, DWORD dwMask) {
    for (DWORD i = 0; i < kRingRoom; ++i)
        if (dwMask & 1u << i) RegListAppend(ring, i);
}

void ReleaseBusy(RegisterRing& ring, const char* pszMessage) {
    if (ring.dwCount) DebugTrace("%s", pszMessage);
    RegListFree(ring);
}

}  // namespace

bool RegListAppend(RegisterRing& ring, DWORD dwRegister) {
    if (ring.dwCount == kRingRoom) return false;
    EntryAt(ring, ring.dwCount) = static_cast<BYTE>(dwRegister);
    ++ring.dwCount;
    return true;
}

DWORD RegListRemove(RegisterRing& ring, DWORD dwRegister) {
    for (DWORD k = 0; k < ring.dwCount; ++k) {
        if (EntryAt(ring, k) != dwRegister) continue;
        // Those behind it close up, so the order of the rest is kept.
        for (; k + 1 < ring.dwCount; ++k) EntryAt(ring, k) = EntryAt(ring, k + 1);
        --ring.dwCount;
        return dwRegister;
    }
    return 0;
}

DWORD RegListPop(RegisterRing& ring) {
    if (!ring.dwCount) return 0;
    const DWORD dwRegister = EntryAt(ring, 0);
    ring.dwHead = (ring.dwHead + 1) % kRingRoom;
    --ring.dwCount;
    return dwRegister;
}

void RegListFree(RegisterRing& ring) {
    ring.dwHead = 0;
    ring.dwCount = 0;
}

void BuildRegisterLists(CompilerZLMR& compiler) {
    RegisterPools& pools = compiler.Registers;
    FillRing(pools.Free128, pools.dwFree128Mask);
    FillRing(pools.Free32, pools.dwFree32Mask);
}

void ReleaseRegisterLists(CompilerZLMR& compiler) {
    RegisterPools& pools = compiler.Registers;
    RegListFree(pools.Free128);
    ReleaseBusy(pools.Busy128, "DeleteCompilerZLMR - busy 128 list not empty!\n");
    RegListFree(pools.Free32);
    ReleaseBusy(pools.Busy32, "DeleteCompilerZLMR - busy 32 list not empty!\n");
}

DWORD APIENTRY GetNext128BitRegAvail(CompilerZLMR& compiler) {
    return TakeRegister(compiler, File128(compiler));
}

DWORD APIENTRY GetNext32BitRegAvail(CompilerZLMR& compiler) {
    return TakeRegister(compiler, File32(compiler));
}

DWORD APIENTRY FreeUsed128BitReg(CompilerZLMR& compiler, DWORD dwRegister) {
    return GiveBackRegister(File128(compiler), dwRegister);
}

DWORD APIENTRY FreeUsed32BitReg(CompilerZLMR& compiler, DWORD dwRegister) {
    return GiveBackRegister(File32(compiler), dwRegister);
}
