#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <string_view>

#include "sim/loader/instruction.h"
#include "sim/loader/traps.h"
#include "sim/machine.h"

// Routines in the DLL's manner, with each form of operand that the compiler may choose.
asm(R"(
    .pushsection .text
trappedCodeBegin:
WriteEachSize:                  # (register address)
    push %ebp
    mov 8(%esp), %ebp
    mov $0x11223344, %ecx
    movl %ecx, (%ebp)
    mov %ebp, %edx
    movw %cx, (%edx)
    movb %cl, (%edx)
    movb %ch, (%edx)
    pop %ebp
    ret
ReadDwordOverItsAddress:        # (register address)
    mov 4(%esp), %eax
    movl (%eax), %eax
    ret
ReadByteIntoAh:                 # (register address)
    mov 4(%esp), %ecx
    mov $0xAABBCCDD, %eax
    movb (%ecx), %ah
    ret
ReadKeepingMmx:                 # (register address, value)
    movd 8(%esp), %mm0
    mov 4(%esp), %ecx
    movl (%ecx), %ecx
    movd %mm0, %eax
    emms
    ret
WriteAndReadPort:               # (port, value)
    mov 4(%esp), %edx
    mov 8(%esp), %eax
    outl %eax, %dx
    xor %eax, %eax
    inl %dx, %eax
    ret
WaitForChange:                  # (address of a dword, its value)
    mov 4(%esp), %ecx
    mov 8(%esp), %eax
1:  pause
    cmp (%ecx), %eax
    je 1b
    ret
IncrementInPlace:               # (address)
    mov 4(%esp), %ecx
    incl (%ecx)
    ret
trappedCodeEnd:
    .popsection
)");

extern "C" {
extern const std::uint8_t trappedCodeBegin[], trappedCodeEnd[];
void WriteEachSize(void* address);
std::uint32_t ReadDwordOverItsAddress(const void* address);
std::uint32_t ReadByteIntoAh(const void* address);
std::uint32_t ReadKeepingMmx(const void* address, std::uint32_t value);
std::uint32_t WriteAndReadPort(std::uint32_t port, std::uint32_t value);
void WaitForChange(const void* address, std::uint32_t value);
void IncrementInPlace(void* address);
}
