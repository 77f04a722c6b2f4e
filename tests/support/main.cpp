#include <gmock/gmock.h>

// The leak checker hangs under qemu-i386; the simulated pools count live blocks in its place.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

extern "C" const char* __ubsan_default_options() {
    return "print_stacktrace=1";
}

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
