// The routines that the compiler expects of a C library. The DLL has none; the Linux build leaves
// this file out.
#include <cstddef>

extern "C" {

void* memcpy(void* pvTo, const void* pvFrom, std::size_t cj) {
    void* pv = pvTo;
    std::size_t cDwords = cj / 4;
    std::size_t cjTail = cj % 4;
    asm volatile("rep movsl" : "+D"(pv), "+S"(pvFrom), "+c"(cDwords) : : "memory");
    asm volatile("rep movsb" : "+D"(pv), "+S"(pvFrom), "+c"(cjTail) : : "memory");
    return pvTo;
}

void* memmove(void* pvTo, const void* pvFrom, std::size_t cj) {
    if (reinterpret_cast<std::size_t>(pvTo) - reinterpret_cast<std::size_t>(pvFrom) >= cj) {
        return memcpy(pvTo, pvFrom, cj);
    }
    // Volatile, or the compiler turns the loop into a call of this very routine.
    auto* pjTo = static_cast<volatile unsigned char*>(pvTo);
    const auto* pjFrom = static_cast<const unsigned char*>(pvFrom);
    while (cj-- > 0) pjTo[cj] = pjFrom[cj];
    return pvTo;
}

void* memset(void* pvTo, int iValue, std::size_t cj) {
    void* pv = pvTo;
    const unsigned uFourBytes = static_cast<unsigned char>(iValue) * 0x01010101u;
    std::size_t cDwords = cj / 4;
    std::size_t cjTail = cj % 4;
    asm volatile("rep stosl" : "+D"(pv), "+c"(cDwords) : "a"(uFourBytes) : "memory");
    asm volatile("rep stosb" : "+D"(pv), "+c"(cjTail) : "a"(uFourBytes) : "memory");
    return pvTo;
}

int memcmp(const void* pvA, const void* pvB, std::size_t cj) {
    const auto* pjA = static_cast<const unsigned char*>(pvA);
    const auto* pjB = static_cast<const unsigned char*>(pvB);
    for (std::size_t i = 0; i < cj; ++i) {
        if (pjA[i] != pjB[i]) return pjA[i] - pjB[i];
    }
    return 0;
}
}
