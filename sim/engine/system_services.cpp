// The graphics engine's services for memory, synchronisation, time and the miniport.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gdi_services.h"
#include "sim/driver_stack.h"
#include "sim/engine/device.h"
#include "sim/engine/event.h"
#include "sim/engine/objects.h"
#include "sim/engine/user_memory.h"

using namespace sim;

namespace {

constexpr DWORD kErrorNotEnoughMemory = 8;
constexpr ULONG kFloatingPointBufferSize = 36;

// Time has to pass for a loop that does nothing but read the counter.
constexpr std::uint64_t kTicksPerCounterRead = 1;

// The kernel's pool is executable, and the driver runs code that it writes there. The heap's pages may be
// shared with other blocks, which only gain the right to run.
void MakeExecutable(void* address, ULONG size) {
    // mprotect wants an address at the start of a page, so the block's is rounded down; the mask
    // relies on a page size that is a power of two. The end may lie inside a page, which is then
    // covered whole. With pages of 4096 bytes, a block of 0x100 bytes at 0x1234 gives 0x1000 and a
    // length of 0x334.
    const auto first = reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t{kPageSize - 1};
    const auto end = reinterpret_cast<std::uintptr_t>(address) + size;
    if (mprotect(reinterpret_cast<void*>(first), end - first, PROT_READ | PROT_WRITE | PROT_EXEC) != 0)
        Fault("pool block %p cannot be made executable", address);
}

}  // namespace

CALLED_BY_DRIVER void* APIENTRY EngAllocMem(FLONG fl, ULONG cj, ULONG ulTag) {
    // A size of zero fails in the same way as one above the limit.
    if (Engine::Current().RefusesAllocation() || cj == 0 || cj > kLargestAllocation) return nullptr;
    auto bytes = std::make_unique_for_overwrite<BYTE[]>(cj);
    // Memory that was not asked to be zeroed is filled with a fixed pattern, so that a driver that
    // relies on zeros does not get them by chance.
    void* const address = std::memset(bytes.get(), fl & FL_ZERO_MEMORY ? 0 : Engine::kPoison, cj);
    MakeExecutable(address, cj);
    // The block is filed under its address, which is how EngFreeMem finds it. Moving the owning
    // pointer does not move the bytes, so the address taken above stays valid.
    CurrentObjects().pool.Add(std::make_unique<PoolBlock>(PoolBlock{std::move(bytes), cj, ulTag}), address);
    return address;
}

CALLED_BY_DRIVER void APIENTRY EngFreeMem(void* pv) {
    if (pv) CurrentObjects().pool.Remove(pv);
}

CALLED_BY_DRIVER HANDLE APIENTRY EngSecureMem(void* pv, ULONG cj) {
    // The range has to lie within a single piece of user memory; two neighbouring pieces that
    // cover it together do not count.
    const auto holdsRange = [&](const UserMemory* memory) { return memory->Contains(pv, cj); };
    if (Engine::Current().RefusesStep() || cj == 0) return nullptr;
    if (std::ranges::none_of(UserMemory::All(), holdsRange)) return nullptr;
    // Counts successes only, as refusals and unknown ranges have returned by now.
    Engine::Current().Surroundings().counters.securedRanges++;
    return &CurrentObjects().securedRanges.Make();
}

CALLED_BY_DRIVER void APIENTRY EngUnsecureMem(HANDLE hSecure) {
    CurrentObjects().securedRanges.Remove(hSecure);
}

// The driver gets a fresh floating-point unit, and its caller gets back what it had.
CALLED_BY_DRIVER ULONG APIENTRY EngSaveFloatingPointState(void* pvBuffer, ULONG cjBuffer) {
    // A call without a buffer asks for the size it needs. The next line's FALSE means that the
    // buffer is too small.
    if (!pvBuffer || cjBuffer == 0) return kFloatingPointBufferSize;
    if (cjBuffer < kFloatingPointBufferSize) return FALSE;
    const std::span bytes{static_cast<const BYTE*>(pvBuffer), kFloatingPointBufferSize};
    if (std::ranges::any_of(bytes, std::identity{})) Fault("the floating-point buffer is not zero-filled");

    // The state is kept in a record of the engine's own. The driver's buffer serves as the key to
    // it and is not written to.
    auto& state = CurrentObjects().floatingPointStates.Add(std::make_unique<FloatingPointState>(), pvBuffer);
    // fnsave stores the x87 state and then resets the unit, which gives the driver its fresh one.
    asm volatile("fnsave %0" : "=m"(state.image));
    return TRUE;
}

CALLED_BY_DRIVER BOOL APIENTRY EngRestoreFloatingPointState(void* buffer) {
    auto& states = CurrentObjects().floatingPointStates;
    // The image belongs to the record, so it must be loaded before the record is removed. A second
    // restore needs a new save.
    asm volatile("frstor %0" : : "m"(states.At(buffer).image));
    states.Remove(buffer);
    return TRUE;
}

CALLED_BY_DRIVER HSEMAPHORE APIENTRY EngCreateSemaphore() {
    if (Engine::Current().RefusesAllocation()) return nullptr;
    return reinterpret_cast<HSEMAPHORE>(&CurrentObjects().semaphores.Make());
}

CALLED_BY_DRIVER void APIENTRY EngAcquireSemaphore(HSEMAPHORE hsem) {
    // Just counts, without waiting, so acquiring a held semaphore again succeeds and needs one
    // more release.
    ++CurrentObjects().semaphores.At(hsem).depth;
}

CALLED_BY_DRIVER void APIENTRY EngReleaseSemaphore(HSEMAPHORE hsem) {
    if (--CurrentObjects().semaphores.At(hsem).depth < 0) Fault("a free semaphore was released");
}

CALLED_BY_DRIVER void APIENTRY EngDeleteSemaphore(HSEMAPHORE hsem) {
    auto& semaphores = CurrentObjects().semaphores;
    // The depth must be back at zero, with a release for each acquire.
    if (semaphores.At(hsem).depth > 0) Fault("a held semaphore was deleted");
    semaphores.Remove(hsem);
}

// The mapping is both the driver object and the kernel event, so that neither outlasts the other.
CALLED_BY_DRIVER HDRVOBJ APIENTRY EngMapEvent(HDEV hdev, HANDLE hUserEvent, PEVENT* ppEvent,
                                              FREEOBJPROC pfnFree, void*) {
    Device::Of(hdev);
    Event* const event = Event::Find(hUserEvent);
    if (Engine::Current().RefusesAllocation() || !event) return nullptr;
    // The mapping points at the event's own signal count, so setting it through the mapping is
    // seen by whoever holds the event.
    EventMapping& mapping = CurrentObjects().eventMappings.Make(event->Signals(), pfnFree);
    *ppEvent = reinterpret_cast<PEVENT>(&mapping);
    return reinterpret_cast<HDRVOBJ>(&mapping);
}

// Takes either a mapping from EngMapEvent or an event itself, and looks for the mapping first. The
// result is the state before the call: 0 for the first signal, 1 for a second one that follows
// without a reset.
CALLED_BY_DRIVER LONG APIENTRY EngSetEvent(PEVENT event) {
    const EventMapping* mapping = CurrentObjects().eventMappings.Find(event);
    int& signals = mapping ? *mapping->signals : *Event::Of(event).Signals();
    return signals++ > 0;
}

CALLED_BY_DRIVER BOOL APIENTRY EngDeleteDriverObj(HDRVOBJ hdo, BOOL bCallBack, BOOL) {
    auto& mappings = CurrentObjects().eventMappings;
    const FREEOBJPROC onDelete = mappings.At(hdo).onDelete;
    // The driver's callback runs while the mapping still exists and can refuse by returning FALSE,
    // in which case the mapping stays. Without bCallBack it is not asked.
    if (bCallBack && onDelete && !CallDriver(onDelete, reinterpret_cast<DRIVEROBJ*>(hdo))) return FALSE;
    mappings.Remove(hdo);
    return TRUE;
}

CALLED_BY_DRIVER void APIENTRY EngQueryPerformanceCounter(LONGLONG* count) {
    Clock& clock = Engine::Current().Surroundings().clock;
    // Advances before reading, so two reads in a row never return the same count.
    clock.Advance(kTicksPerCounterRead);
    *count = clock.Now();
}

CALLED_BY_DRIVER void APIENTRY EngQueryPerformanceFrequency(LONGLONG* frequency) {
    *frequency = Clock::kTicksPerSecond;
}

CALLED_BY_DRIVER BOOL APIENTRY EngQuerySystemAttribute(ENG_SYSTEM_ATTRIBUTE attribute, DWORD* value) {
    if (attribute != EngNumberOfProcessors) Fault("unknown system attribute %u", attribute);
    *value = Engine::Current().ProcessorCount();
    return TRUE;
}

CALLED_BY_DRIVER DWORD APIENTRY EngDeviceIoControl(HANDLE hDevice, DWORD dwCode, const void* pvIn, DWORD cjIn,
                                                   void* pvOut, DWORD cjOut, DWORD* pcjReturned) {
    Engine& engine = Engine::Current();
    if (!engine.Miniport()) Fault("I/O control %#x without a miniport", dwCode);
    // A null buffer is allowed if its length is zero, but the place for the returned size is
    // required.
    if ((cjIn && !pvIn) || (cjOut && !pvOut) || !pcjReturned)
        Fault("I/O control %#x with a null buffer", dwCode);

    // Counted before the refusal below, so refused controls are included.
    ++engine.Surroundings().counters.ioControls;
    *pcjReturned = 0;
    // A copy of the input, so that the record of a refused control does not depend on the driver's
    // buffer.
    const std::vector<BYTE> input(static_cast<const BYTE*>(pvIn), static_cast<const BYTE*>(pvIn) + cjIn);
    if (engine.RefusesStep()) {
        // Keeps the code and the input of a refused control for later inspection. The miniport
        // does not see it, and the returned size stays zero.
        engine.FailedControls().push_back({dwCode, input});
        return kErrorNotEnoughMemory;
    }
    return engine.Miniport()(hDevice, dwCode, input, {static_cast<BYTE*>(pvOut), cjOut}, *pcjReturned);
}
