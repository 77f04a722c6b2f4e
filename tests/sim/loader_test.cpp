/*
 * Runs small assembly routines in place of the driver's code and checks that their accesses to
 * registers, ports and shared data reach the simulated machine. Traps is given the address range
 * of the routines it may serve, and CallDriver marks where a call into the driver begins, from
 * which stack use is measured. Further tests cover service thunks, the fresh state of a newly
 * loaded driver image, the instruction decoder and the timer signal. Accesses that are not allowed
 * end the process and are checked as deaths.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "core/driver.h"
#include "sim/driver_stack.h"
#include "sim/fault.h"
#include "sim/loader/instruction.h"
#include "sim/loader/linked_image.h"
#include "sim/loader/service_thunks.h"
#include "sim/loader/traps.h"
#include "sim/machine.h"

// Routines in the DLL's manner, with each form of operand that the compiler may choose.
asm(R"(
    .pushsection .text
trappedCodeBegin:
WriteDwordThroughEbp:           # (register address, value)
    push %ebp
    mov 8(%esp), %ebp
    mov 12(%esp), %ecx
    movl %ecx, (%ebp)
    pop %ebp
    ret
WriteEachSmallSize:             # (register address)
    mov 4(%esp), %edx
    mov $0x11220D0C, %ecx
    movw %cx, (%edx)
    movb %cl, (%edx)
    movb %ch, (%edx)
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
ReadBelowAKilobyte:             # (register address), with 1 KB of the stack in use
    mov 4(%esp), %ecx
    sub $1024, %esp
    movl (%ecx), %eax
    add $1024, %esp
    ret
trappedCodeEnd:
CallBelowAKilobyte:             # (service taking one argument, the argument), with 1 KB of the stack in use
    mov 4(%esp), %eax
    mov 8(%esp), %ecx
    sub $1024, %esp
    push %ecx
    call *%eax
    add $1024, %esp
    ret
    .popsection
)");

extern "C" {
// These labels enclose the routines whose faults are served. CallBelowAKilobyte lies after the end
// label, as it only calls a service and touches no register.
extern const std::uint8_t trappedCodeBegin[], trappedCodeEnd[];
// The processor has no encoding for (%ebp) without a displacement, so this store carries a
// displacement byte of zero, which the decoder has to accept.
void WriteDwordThroughEbp(void* address, std::uint32_t value);
// Stores 0x0D0C as a word, then 0x0C from CL and 0x0D from CH. The upper half of ECX must not show
// up in any of the writes.
void WriteEachSmallSize(void* address);
// The result replaces the address in the same register, so the address has to be used before EAX
// is set.
std::uint32_t ReadDwordOverItsAddress(const void* address);
// Only bits 8 to 15 of EAX may change; the bytes AA, BB and DD have to survive.
std::uint32_t ReadByteIntoAh(const void* address);
// The value waits in an MMX register during the trapped read, so it comes back intact only if
// serving the fault preserves that register. The emms makes the floating-point registers usable
// again.
std::uint32_t ReadKeepingMmx(const void* address, std::uint32_t value);
// EAX is cleared between the two accesses, so the result can only come from the port.
std::uint32_t WriteAndReadPort(std::uint32_t port, std::uint32_t value);
void WaitForChange(const void* address, std::uint32_t value);
void IncrementInPlace(void* address);
std::uint32_t ReadBelowAKilobyte(const void* address);
// After the call only the kilobyte is released, so the service has to remove its own argument from
// the stack.
std::uint32_t CallBelowAKilobyte(void* service, std::uint32_t argument);
}

namespace {

// Gives each test a machine and the traps for the routines above. The traps are declared last and
// so are removed before the machine goes away.
class TrappedCode : public testing::Test {
protected:
    template <typename Register>
    void* Address(Register reg) {
        return RegisterAddress(machine.chip.Registers(), reg);
    }

    sim::Machine machine;
    sim::Traps traps{{trappedCodeBegin, trappedCodeEnd}};
};

TEST_F(TrappedCode, ReachesRegistersInEverySize) {
    const sim::ChipTrace& trace = machine.chip.StartTrace();
    sim::CallDriver(WriteDwordThroughEbp, Address(Reg::SecondStart), 0x11223340);
    sim::CallDriver(WriteEachSmallSize, Address(ByteReg::CrtcIndex));
    const auto crtcIndex = static_cast<Reg>(ByteReg::CrtcIndex);
    const std::vector<sim::RegisterWrite> expected{
        {Reg::SecondStart, 0x11223340}, {crtcIndex, 0x0D0C}, {crtcIndex, 0x0C}, {crtcIndex, 0x0D}};
    EXPECT_TRUE(trace.direct == expected);

    // The last byte written to this register was 0x0D, and it now replaces CC in 0xAABBCCDD.
    EXPECT_EQ(sim::CallDriver(ReadByteIntoAh, Address(ByteReg::CrtcIndex)), 0xAABB0DDD);
    EXPECT_EQ(sim::CallDriver(ReadDwordOverItsAddress, Address(Reg::FifoStatus)),
              machine.chip.Peek(Reg::FifoStatus));
    EXPECT_EQ(sim::CallDriver(ReadKeepingMmx, Address(Reg::FifoStatus), 0x12345678), 0x12345678u);
}

TEST_F(TrappedCode, ReachesPortsAndTheSharedUserData) {
    EXPECT_EQ(sim::CallDriver(WriteAndReadPort, sim::ConfigurationPorts::kAddressPort, 0x80001234),
              0x80001234);
    // One entry for the output and one for the input.
    EXPECT_EQ(machine.ports.Log().size(), 2u);

    // In a 32-bit process the stack may reach the fixed address of the shared data. The port
    // checks come first, so they run even when the rest is skipped.
    if (reinterpret_cast<ULONG_PTR>(__builtin_frame_address(0)) > kSharedUserDataAddress - (1 << 20)) {
        GTEST_SKIP() << "the stack lies where the shared user data would";
    }
    machine.processor.architecture = SystemArchitecture::Pc98;
    EXPECT_EQ(
        sim::CallDriver(ReadDwordOverItsAddress, reinterpret_cast<void*>(kAlternativeArchitectureAddress)),
        1u);
}

TEST_F(TrappedCode, LetsTheChipRunWhileItPauses) {
    // A copy, whose time stands still while the machine's clock moves on.
    const sim::Clock before = machine.clock;
    // The routine spins on the first four bytes of the clock and calls nothing, so it returns only
    // if the time advances while it loops.
    sim::CallDriver(WaitForChange, &machine.clock, static_cast<std::uint32_t>(before.Now()));
    EXPECT_GT(machine.clock.Now(), before.Now());
}

TEST_F(TrappedCode, IsStoppedAtAnyOtherFault) {
    // An increment reads and writes memory in one instruction, a form that the traps refuse even
    // at a valid register address.
    EXPECT_DEATH(sim::CallDriver(IncrementInPlace, Address(Reg::Status)),
                 "instruction at offset .* may not touch");
    EXPECT_DEATH(sim::CallDriver(ReadDwordOverItsAddress, nullptr), "outside the window");
    // This access comes from the test itself, outside the labelled range, so the fault is left to
    // AddressSanitizer.
    EXPECT_DEATH(*static_cast<volatile int*>(Address(Reg::Status)) = 0, "AddressSanitizer");
}

// At the access the routine holds 1 KB and, above it, its return address and argument. The frame that
// marks the call adds a few saved registers and the padding that keeps the call aligned.
constexpr int kMarkingFrameBytes = 48;

TEST_F(TrappedCode, MeasuresTheStackAtEachAccessFromTheCallIntoTheDriver) {
    constexpr int kHeld = 1024 + 4 + 4;
    sim::CallDriver(ReadBelowAKilobyte, Address(Reg::FifoStatus));
    EXPECT_GE(machine.counters.stackBytes, kHeld);
    EXPECT_LT(machine.counters.stackBytes, kHeld + kMarkingFrameBytes);

    // Called directly instead of through CallDriver, the routine has no marked start to measure
    // from.
    EXPECT_DEATH(ReadBelowAKilobyte(Address(Reg::FifoStatus)), "whose start was not marked");
}

// Uses the calling convention in which the callee removes its arguments, as CallBelowAKilobyte
// needs.
CALLED_BY_DRIVER ULONG APIENTRY Doubled(ULONG ulValue) {
    return 2 * ulValue;
}

// At the service the routine holds 1 KB, the service's argument and return address, and its own.
TEST(ServiceThunks, PassTheCallOnAndMeasureTheStackThere) {
    sim::Machine machine;
    sim::ServiceThunks thunks{1};
    // The routine calls the returned address, not Doubled itself, so the thunk gets to measure the
    // stack on the way.
    void* const service = thunks.Add(reinterpret_cast<void*>(&Doubled));
    thunks.Seal();

    constexpr int kHeld = 1024 + 4 + 4 + 4 + 2 * 4;
    EXPECT_EQ(sim::CallDriver(CallBelowAKilobyte, service, 21), 42u);
    EXPECT_GE(machine.counters.stackBytes, kHeld);
    EXPECT_LT(machine.counters.stackBytes, kHeld + kMarkingFrameBytes);
}

TEST(LinkedImage, StartsAfreshAfterADriverThatWasNeverDisabled) {
    for (int load = 0; load < 2; ++load) {
        sim::Machine machine;
        const sim::LinkedImage image;
        // The first pass leaves its semaphore behind, as nothing disables the driver. The second
        // pass finds null only if the new image resets the driver's static data.
        EXPECT_EQ(DriverSemaphore(), nullptr);

        DRVENABLEDATA data{};
        ASSERT_TRUE(image.EntryPoint()(DDI_DRIVER_VERSION_NT5, sizeof data, &data));
        EXPECT_NE(DriverSemaphore(), nullptr);
    }
}

TEST(DecodeInstruction, RefusesOtherAddressingAndCutInstructions) {
    // 0x8B is a 32-bit load. Of the memory operands only a plain register address is accepted, so
    // a displacement of zero is refused with ECX although EBP needs one.
    const std::vector<std::uint8_t> cases[] = {
        {},
        {0x8B},                                // cut off
        {0x8B, 0x45},                          // cut off before the displacement
        {0x8B, 0x45, 0x04},                    // 4(%ebp)
        {0x8B, 0x41, 0x00},                    // 0(%ecx), with a displacement
        {0x8B, 0x04, 0x08},                    // (%eax,%ecx)
        {0x8B, 0x05, 0x00, 0x00, 0x00, 0x00},  // an absolute address
        {0x8B, 0xC1},                          // between registers
        {0x66, 0x8B, 0x01},                    // a 16-bit read
    };
    for (const auto& code : cases) EXPECT_FALSE(sim::DecodeInstruction(code)) << &code - cases;
}

TEST(Traps, TheTimerLeavesTheFloatingPointUnitAsItWas) {
    const sim::Traps traps{{}};
    constexpr std::uint16_t kTruncatingSingles = 0x0C7F;
    std::uint16_t control = kTruncatingSingles;
    float value = 1.5f;
    // Leaves a value on the floating-point stack and an unusual control word in place while the
    // signal is handled.
    asm volatile("fldcw %0; flds %1" : : "m"(control), "m"(value));
    // The handler has run by the time raise returns, so both must have been restored by then.
    std::raise(SIGALRM);
    // The fninit at the end gives the code that follows the default floating-point state again.
    asm volatile("fnstcw %0; fstps %1; fninit" : "=m"(control), "=m"(value));

    EXPECT_EQ(control, kTruncatingSingles);
    EXPECT_EQ(value, 1.5f);
}

}  // namespace
