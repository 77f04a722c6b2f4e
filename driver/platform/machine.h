// Everything that touches the machine itself, and the only code that differs between the two builds.
// In the DLL each routine is an instruction or two; on Linux it is a call into the simulated machine.
#pragma once

#include "platform/types.h"

struct CpuidResult {
    ULONG eax;
    ULONG ebx;
    ULONG ecx;
    ULONG edx;
};

enum class SystemArchitecture : ULONG { Standard = 0, Pc98 = 1 };

// The kernel's shared user data, as kernel mode sees it.
constexpr ULONG_PTR kSharedUserDataAddress = 0xFFDF0000;
constexpr ULONG_PTR kAlternativeArchitectureAddress = kSharedUserDataAddress + 0x2C0;

#ifdef _WIN32

// The memory clobbers keep the stores that build a command ahead of the register write that starts it.
inline ULONG ReadRegisterUlong(const void* pvRegister) {
    ULONG ul;
    asm volatile("movl (%1), %0" : "=r"(ul) : "r"(pvRegister) : "memory");
    return ul;
}

inline BYTE ReadRegisterByte(const void* pvRegister) {
    BYTE j;
    asm volatile("movb (%1), %0" : "=q"(j) : "r"(pvRegister) : "memory");
    return j;
}

inline void WriteRegisterUlong(void* pvRegister, ULONG ul) {
    asm volatile("movl %1, (%0)" : : "r"(pvRegister), "r"(ul) : "memory");
}

inline void WriteRegisterUshort(void* pvRegister, USHORT us) {
    asm volatile("movw %1, (%0)" : : "r"(pvRegister), "r"(us) : "memory");
}

inline void WriteRegisterByte(void* pvRegister, BYTE j) {
    asm volatile("movb %1, (%0)" : : "r"(pvRegister), "q"(j) : "memory");
}

inline ULONG ReadPortUlong(USHORT usPort) {
    ULONG ul;
    asm volatile("inl %1, %0" : "=a"(ul) : "d"(usPort) : "memory");
    return ul;
}

inline void WritePortUlong(USHORT usPort, ULONG ul) {
    asm volatile("outl %1, %0" : : "d"(usPort), "a"(ul) : "memory");
}

// A processor has CPUID when it lets the identification flag be flipped.
inline bool HasCpuid() {
    constexpr ULONG kIdentificationFlag = 1u << 21;
    const ULONG flBefore = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32(flBefore ^ kIdentificationFlag);
    const ULONG flAfter = __builtin_ia32_readeflags_u32();
    __builtin_ia32_writeeflags_u32(flBefore);
    return (flBefore ^ flAfter) & kIdentificationFlag;
}

inline CpuidResult Cpuid(ULONG ulFunction) {
    CpuidResult result;
    asm volatile("cpuid"
                 : "=a"(result.eax), "=b"(result.ebx), "=c"(result.ecx), "=d"(result.edx)
                 : "a"(ulFunction), "c"(0));
    return result;
}

inline SystemArchitecture ReadSystemArchitecture() {
    return SystemArchitecture{ReadRegisterUlong(reinterpret_cast<void*>(kAlternativeArchitectureAddress))};
}

// Every loop that waits for the chip or the miniport calls this once a round.
inline void SpinPause() {
    asm volatile("pause" : : : "memory");
}

#else

ULONG ReadRegisterUlong(const void* pvRegister);
BYTE ReadRegisterByte(const void* pvRegister);
void WriteRegisterUlong(void* pvRegister, ULONG ul);
void WriteRegisterUshort(void* pvRegister, USHORT us);
void WriteRegisterByte(void* pvRegister, BYTE j);
ULONG ReadPortUlong(USHORT usPort);
void WritePortUlong(USHORT usPort, ULONG ul);
bool HasCpuid();
CpuidResult Cpuid(ULONG ulFunction);
SystemArchitecture ReadSystemArchitecture();
void SpinPause();

#endif

template <typename Condition>
void SpinUntil(Condition done) {
    while (!done()) SpinPause();
}
