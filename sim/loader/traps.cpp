#include "sim/loader/traps.h"

#include <sys/time.h>
#include <ucontext.h>

#include <algorithm>
#include <utility>

#include "platform/machine.h"
#include "sim/driver_stack.h"
#include "sim/fault.h"
#include "sim/loader/instruction.h"

namespace sim {
namespace {

constexpr int kTimerMicroseconds = 250;
constexpr int kPauseLength = 2;

const Traps* active = nullptr;

// The registers of the interrupted code, numbered as instructions encode them.
class Registers {
public:
    static constexpr int kEax = 0;
    static constexpr int kEdx = 2;
    static constexpr int kEsp = 4;

    explicit Registers(void* context) : saved_{static_cast<ucontext_t*>(context)->uc_mcontext.gregs} {}

    std::uint32_t& Eip() { return Slot(REG_EIP); }

    std::uint32_t& Dword(int number) {
        constexpr int kSlots[] = {REG_EAX, REG_ECX, REG_EDX, REG_EBX, REG_ESP, REG_EBP, REG_ESI, REG_EDI};
        return Slot(kSlots[number]);
    }

    // AL, CL, DL, BL, then AH, CH, DH, BH.
    std::uint8_t& Byte(int number) { return reinterpret_cast<std::uint8_t*>(&Dword(number % 4))[number / 4]; }

private:
    std::uint32_t& Slot(int slot) { return reinterpret_cast<std::uint32_t&>(saved_[slot]); }

    greg_t* saved_;
};

// A 64-bit kernel may put this process's stack where Windows has its shared user data. The read then does
// not fault, and finds what is nearly always 0: a standard PC.
ULONG ReadDword(const void* address) {
    if (reinterpret_cast<ULONG_PTR>(address) == kAlternativeArchitectureAddress) {
        return static_cast<ULONG>(ReadSystemArchitecture());
    }
    return ReadRegisterUlong(address);
}

void CarryOut(const Instruction& instruction, Registers registers) {
    void* const address = reinterpret_cast<void*>(registers.Dword(instruction.addressRegister));
    const auto port = static_cast<USHORT>(registers.Dword(Registers::kEdx));
    std::uint32_t& dword = registers.Dword(instruction.dataRegister);
    std::uint8_t& byte = registers.Byte(instruction.dataRegister);
    std::uint32_t& eax = registers.Dword(Registers::kEax);

    switch (instruction.operation) {
        case Operation::ReadDword: dword = ReadDword(address); break;
        case Operation::ReadByte: byte = ReadRegisterByte(address); break;
        case Operation::WriteDword: WriteRegisterUlong(address, dword); break;
        case Operation::WriteWord: WriteRegisterUshort(address, static_cast<USHORT>(dword)); break;
        case Operation::WriteByte: WriteRegisterByte(address, byte); break;
        case Operation::ReadPort: eax = ReadPortUlong(port); break;
        case Operation::WritePort: WritePortUlong(port, eax); break;
        case Operation::Pause: SpinPause(); break;
    }
    registers.Eip() += instruction.length;
}

// A signal frame holds the x87 state twice: as `fsave` stores it and, behind that, as `fxsave` does.
// qemu-i386 takes the second image after `fsave` has reset the unit, and yet restores from that one, so
// that any signal would wipe the interrupted code's registers and control word. This makes the two agree.
void PreserveFloatingPoint(void* context) {
    struct alignas(16) ExtendedImage {
        std::uint8_t environment[24];
        std::uint8_t sseControl[8];
        std::uint8_t registers[128];
        std::uint8_t sseRegisters[352];
    };
    const auto frame = static_cast<ucontext_t*>(context)->uc_mcontext.fpregs;
    const bool hasExtendedImage = frame && frame->status >> 16 == 0;
    if (!hasExtendedImage) return;

    ExtendedImage image;
    asm volatile("frstor %1; fxsave %0; fninit" : "=m"(image) : "m"(*frame));
    auto& saved = *reinterpret_cast<ExtendedImage*>(frame + 1);
    std::ranges::copy(image.environment, saved.environment);
    std::ranges::copy(image.registers, saved.registers);
}

// The machine is not reentrant, so the timer waits while a handler runs.
struct sigaction Install(int signal, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGALRM);

    struct sigaction former {};
    sigaction(signal, &action, &former);
    return former;
}

void SetTimer(int microseconds) {
    const itimerval timer{.it_interval{0, microseconds}, .it_value{0, microseconds}};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

}  // namespace

Traps::Traps(std::span<const std::uint8_t> code) : code_{code} {
    if (std::exchange(active, this)) Fault("two DLLs are loaded at once");
    formerFaultAction_ = Install(SIGSEGV, OnFault);
    formerTimerAction_ = Install(SIGALRM, OnTimer);
    SetTimer(kTimerMicroseconds);
}

Traps::~Traps() {
    SetTimer(0);
    signal(SIGALRM, SIG_IGN);  // drops a tick that is still pending
    sigaction(SIGALRM, &formerTimerAction_, nullptr);
    sigaction(SIGSEGV, &formerFaultAction_, nullptr);
    active = nullptr;
}

CALLED_BY_DRIVER void Traps::OnFault(int signal, siginfo_t* info, void* context) {
    Registers registers{context};
    const std::span code = active->CodeFrom(registers.Eip());
    if (code.empty()) {
        // The instruction faults again, this time into the sanitizer's report or the default action.
        sigaction(signal, &active->formerFaultAction_, nullptr);
        return;
    }

    PreserveFloatingPoint(context);
    const std::optional instruction = DecodeInstruction(code);
    if (!instruction) {
        Fault("the DLL's instruction at offset 0x%zX may not touch address %p",
              active->code_.size() - code.size(), info->si_addr);
    }
    NoteDriverStack(registers.Dword(Registers::kEsp));
    const OutsideDriver handler;
    CarryOut(*instruction, registers);
}

// `pause` does not fault, so a waiting loop is found by sampling.
CALLED_BY_DRIVER void Traps::OnTimer(int, siginfo_t*, void* context) {
    PreserveFloatingPoint(context);
    const std::uintptr_t eip = Registers{context}.Eip();
    if (active->IsPauseAt(eip) || active->IsPauseAt(eip - kPauseLength)) SpinPause();
}

std::span<const std::uint8_t> Traps::CodeFrom(std::uintptr_t address) const {
    const std::size_t offset = address - reinterpret_cast<std::uintptr_t>(code_.data());
    return code_.subspan(std::min(offset, code_.size()));
}

bool Traps::IsPauseAt(std::uintptr_t address) const {
    const std::optional instruction = DecodeInstruction(CodeFrom(address));
    return instruction && instruction->operation == Operation::Pause;
}

}  // namespace sim
