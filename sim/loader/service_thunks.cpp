/*
 * Writes a small piece of machine code for each imported service, which reports the DLL's stack
 * pointer and then jumps to the service. The constructor maps writable pages for a given number of
 * thunks, Add fills them one after another, and Seal makes them executable. Seal must come after
 * the last Add and before the first call.
 */
#include "sim/loader/service_thunks.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/types.h"
#include "sim/driver_stack.h"
#include "sim/fault.h"
#include "sim/loader/pe_file.h"

namespace sim {
namespace {

// The stack pointer at the thunk is that of the DLL's call: its arguments and return address lie above.
CALLED_BY_DRIVER void NoteServiceCall(std::uintptr_t stackPointer) {
    NoteDriverStack(stackPointer);
}

// The services take their arguments on the stack and return in eax, so eax is free on the way in.
constexpr std::uint8_t kPushEsp = 0x54;  // pushes the value from before the push
constexpr std::uint8_t kPopEax = 0x58;
constexpr std::uint8_t kMoveToEax = 0xB8;  // then the 32-bit value
constexpr std::array<std::uint8_t, 2> kCallEax = {0xFF, 0xD0};
constexpr std::array<std::uint8_t, 2> kJumpToEax = {0xFF, 0xE0};

constexpr std::size_t kAddressBytes = 4;
constexpr std::size_t kMoveBytes = sizeof kMoveToEax + kAddressBytes;
// 1 + 5 + 2 + 1 + 5 + 2 = 16 bytes.
constexpr std::size_t kThunkBytes =
    sizeof kPushEsp + kMoveBytes + kCallEax.size() + sizeof kPopEax + kMoveBytes + kJumpToEax.size();

class ThunkWriter {
public:
    explicit ThunkWriter(std::uint8_t* at) : at_{at} {}

    void Byte(std::uint8_t byte) { *at_++ = byte; }
    void Bytes(std::span<const std::uint8_t> bytes) { at_ = std::ranges::copy(bytes, at_).out; }
    void MoveToEax(const void* address) {
        Byte(kMoveToEax);
        const auto value = reinterpret_cast<std::uintptr_t>(address);
        static_assert(sizeof value == kAddressBytes);
        std::memcpy(at_, &value, sizeof value);
        at_ += sizeof value;
    }

private:
    std::uint8_t* at_;
};

std::size_t MappedBytes(std::size_t count) {
    // At least one page, as mmap refuses a length of 0. With 4096-byte pages, 256 thunks fill one
    // and 257 take two.
    return std::max<std::size_t>((count * kThunkBytes + kPageSize - 1) / kPageSize, 1) * kPageSize;
}

}  // namespace

// The deleter gets its size while the pointer is still null, so a failed mmap leaves nothing to
// unmap.
ServiceThunks::ServiceThunks(std::size_t count) : code_{nullptr, Unmap{MappedBytes(count)}} {
    void* start =
        mmap(nullptr, code_.get_deleter().size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) throw BadImage{"there is no room for the calls to the graphics engine"};
    code_.reset(static_cast<std::uint8_t*>(start));
}

void ServiceThunks::Unmap::operator()(std::uint8_t* start) const {
    munmap(start, size);
}

void* ServiceThunks::Add(void* service) {
    if (used_ + kThunkBytes > code_.get_deleter().size) Fault("more services than thunks were asked for");
    std::uint8_t* const thunk = code_.get() + used_;
    ThunkWriter out{thunk};
    out.Byte(kPushEsp);
    out.MoveToEax(reinterpret_cast<const void*>(&NoteServiceCall));
    out.Bytes(kCallEax);
    // Takes the argument off again, so that the stack is just as the DLL left it.
    out.Byte(kPopEax);
    out.MoveToEax(service);
    // A jump, not a call: the service finds its arguments where it expects them and returns
    // straight to the DLL.
    out.Bytes(kJumpToEax);
    used_ += kThunkBytes;
    return thunk;
}

void ServiceThunks::Seal() {
    // Write access goes as execute access comes, so an Add after this would crash.
    if (mprotect(code_.get(), code_.get_deleter().size, PROT_READ | PROT_EXEC) != 0) {
        throw BadImage{"the calls to the graphics engine cannot be made executable"};
    }
}

}  // namespace sim
