/*
 * Routes the driver's plain hardware calls to the one simulated machine. The functions find it
 * through Current() and then use its chip, its ports or its processor description. Register and
 * port accesses report the stack pointer first, so that the measurement sees the depth at the
 * access. A Machine must therefore be constructed before the first of these calls and outlive the
 * last.
 */
#include "sim/machine.h"

#include <functional>

#include "platform/machine.h"
#include "sim/driver_stack.h"
#include "sim/fault.h"

namespace sim {
namespace {

// Set once all members are built and cleared before they are destroyed, so Current() faults during
// both.
Machine* currentMachine = nullptr;

// The subtraction is unsigned: an address below the window wraps to a huge offset, so one
// comparison catches both sides.
std::uint32_t RegisterOffset(const Chip& chip, const void* address) {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(chip.Registers());
    if (offset >= Chip::kRegisterWindowBytes) Fault("register access at %p, outside the window", address);
    return offset;
}

// Forced inline so that the stack pointer is taken without a further frame for this helper.
template <typename Value>
[[gnu::always_inline]] inline Value ReadRegister(const void* address) {
    NoteLinkedDriverStack(StackPointer());
    Chip& chip = Machine::Current().chip;
    return static_cast<Value>(chip.Read(RegisterOffset(chip, address), sizeof(Value)));
}

template <typename Value>
[[gnu::always_inline]] inline void WriteRegister(void* address, Value value) {
    NoteLinkedDriverStack(StackPointer());
    Chip& chip = Machine::Current().chip;
    chip.Write(RegisterOffset(chip, address), sizeof(Value), value);
}

}  // namespace

// Members are built in the header's order: the miniport needs the chip, and the engine reads
// `processor.count`.
Machine::Machine(const MachineConfig& config)
    : processor{config.processor},
      chip{*this, config.chip},
      miniport{*this, chip, config.miniport},
      engine{*this, processor.count} {
    if (currentMachine) Fault("a second machine was started");
    currentMachine = this;
    // The bound call keeps a pointer to `miniport`, which is one reason why a Machine must stay
    // where it was built.
    engine.ConnectMiniport(std::bind_front(&Miniport::IoControl, &miniport));
}

Machine::~Machine() {
    currentMachine = nullptr;
}

Machine& Machine::Current() {
    if (!currentMachine) Fault("the driver runs without a machine");
    return *currentMachine;
}

}  // namespace sim

// The Linux side of platform/machine.h.

ULONG ReadRegisterUlong(const void* pvRegister) {
    return sim::ReadRegister<ULONG>(pvRegister);
}

BYTE ReadRegisterByte(const void* pvRegister) {
    return sim::ReadRegister<BYTE>(pvRegister);
}

void WriteRegisterUlong(void* pvRegister, ULONG ul) {
    sim::WriteRegister(pvRegister, ul);
}

void WriteRegisterUshort(void* pvRegister, USHORT us) {
    sim::WriteRegister(pvRegister, us);
}

void WriteRegisterByte(void* pvRegister, BYTE j) {
    sim::WriteRegister(pvRegister, j);
}

ULONG ReadPortUlong(USHORT usPort) {
    sim::NoteLinkedDriverStack(sim::StackPointer());
    return sim::Machine::Current().ports.Read(usPort);
}

void WritePortUlong(USHORT usPort, ULONG ul) {
    sim::NoteLinkedDriverStack(sim::StackPointer());
    sim::Machine::Current().ports.Write(usPort, ul);
}

bool HasCpuid() {
    return sim::Machine::Current().processor.hasCpuid;
}

CpuidResult Cpuid(ULONG ulFunction) {
    return sim::AnswerCpuid(sim::Machine::Current().processor, ulFunction);
}

SystemArchitecture ReadSystemArchitecture() {
    return sim::Machine::Current().processor.architecture;
}

void SpinPause() {
    sim::Machine::Current().chip.Pause();
}
