/*
 * Maps memory at the first free step from 0x0C000000 upwards that keeps the block within the user
 * range. Anonymous memory gets a poisoned tail, a view of a file none. The destructor undoes both.
 */
#include "sim/engine/user_memory.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <cstdint>

namespace sim {
namespace {

constexpr std::uintptr_t kSearchStart = 0x0C000000;
constexpr std::uintptr_t kSearchStep = 0x10000;
constexpr std::uintptr_t kUserRangeEnd = 0x7FFF0000;

BYTE* MapInUserRange(std::size_t size, int file = -1) {
    const int flags = file < 0 ? MAP_PRIVATE | MAP_ANONYMOUS : MAP_SHARED;
    for (std::uintptr_t address = kSearchStart; address + size <= kUserRangeEnd; address += kSearchStep) {
        void* const wanted = reinterpret_cast<void*>(address);
        // Without MAP_FIXED the address is only a hint: if it is taken, the kernel maps elsewhere
        // and nothing is overwritten.
        void* const mapped = mmap(wanted, size, PROT_READ | PROT_WRITE, flags, file, 0);
        if (mapped == wanted) return static_cast<BYTE*>(mapped);
        if (mapped != MAP_FAILED) munmap(mapped, size);
    }
    Fault("no room for %zu bytes of user memory", size);
}

}  // namespace

// More than a page always follows the size: with 4096-byte pages, 100 bytes map two and 4096 map
// three.
UserMemory::UserMemory(std::size_t size) : mappedSize_{(size / kPageSize + 2) * kPageSize} {
    bytes_ = {MapInUserRange(mappedSize_), size};
    ASAN_POISON_MEMORY_REGION(bytes_.data() + size, mappedSize_ - size);
}

UserMemory::UserMemory(int file, std::size_t size)
    : mappedSize_{(size + kPageSize - 1) / kPageSize * kPageSize} {
    bytes_ = {MapInUserRange(mappedSize_, file), size};
}

UserMemory::~UserMemory() {
    // Poison belongs to the addresses and would outlast the mapping.
    ASAN_UNPOISON_MEMORY_REGION(bytes_.data(), mappedSize_);
    munmap(bytes_.data(), mappedSize_);
}

bool UserMemory::Contains(const void* start, std::size_t size) const {
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(start) - reinterpret_cast<std::uintptr_t>(bytes_.data());
    // A start below the block wraps to a huge offset and fails the first test.
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
}

}  // namespace sim
