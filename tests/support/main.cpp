#include <gmock/gmock.h>
#include <sys/mman.h>

// The leak checker hangs under qemu-i386; the simulated pools count live blocks in its place. The sanitizers
// look for these two by their reserved names.
extern "C" const char* __asan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "detect_leaks=0";
}

extern "C" const char* __ubsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "print_stacktrace=1";
}

// qemu-i386 hands out addresses downwards and starts again at the very top when it gets to the bottom, which
// a test that makes many machines does. AddressSanitizer has no shadow for the top gigabyte, so take that
// away. Where programs run natively it is in use and shadowed, and the request fails.
static void FenceOffUnshadowedMemory() {
    constexpr std::uintptr_t kStart = 0xBFFFF000;  // even the end of a block must have a shadow
    constexpr std::uintptr_t kEnd = 0xFFFFF000;
    (void)mmap(reinterpret_cast<void*>(kStart), kEnd - kStart, PROT_NONE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
}

int main(int argc, char** argv) {
    FenceOffUnshadowedMemory();
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
