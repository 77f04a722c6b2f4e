/*
 * Calls the engine's services the way a driver does and checks what the simulator records about
 * the calls: live objects, I/O controls and drawing handed back. The fixture gives each test a
 * fresh Engine on an Environment, which holds the counters and the planned failures. Misuse ends
 * the process, so it is checked with EXPECT_DEATH, whose statement runs in a child process and
 * leaves the test's own objects unchanged.
 */
#include <gtest/gtest.h>

#include "platform/gdi_services.h"
#include "sim/engine/drawing.h"
#include "sim/engine/engine.h"
#include "sim/engine/user_memory.h"

namespace sim {
namespace {

constexpr ULONG kTag = 0x74736554;  // "Test"

class EngineServices : public testing::Test {
protected:
    Environment environment;
    // Built from the environment, which therefore has to be declared first.
    Engine engine{environment};
};

TEST_F(EngineServices, ReportWhatIsStillAlive) {
    auto* const poisoned = static_cast<BYTE*>(EngAllocMem(0, 12, kTag));
    const HBITMAP bitmap = EngCreateBitmap({3, 2}, 0, BMF_24BPP, 0, nullptr);
    SURFOBJ* const surface = EngLockSurface(bitmap);
    // Without a flag asking for zeros the block is filled with the poison value, up to its last
    // byte.
    EXPECT_EQ(poisoned[11], Engine::kPoison);
    // Three pixels take 9 bytes, padded to 12; the sign is negative because the rows run from the
    // bottom up.
    EXPECT_EQ(surface->lDelta, -12);
    EXPECT_EQ(engine.LiveObjects(), "pool block 'Test' of 12 bytes\nsurface of 3 x 2, locked\n");

    EXPECT_DEATH(EngDeleteSurface(bitmap), "a locked surface was deleted");
    // The lock is still held here, since the deletion above happened only in the child process.
    EngUnlockSurface(surface);
    EngDeleteSurface(bitmap);
    EngFreeMem(poisoned);
    EXPECT_EQ(engine.LiveObjects(), "");
    EXPECT_DEATH(EngFreeMem(poisoned), "no pool block");
}

TEST_F(EngineServices, ARefusedIoControlNeverReachesTheMiniport) {
    int arrivals = 0;
    engine.ConnectMiniport(
        [&](HANDLE, DWORD, std::span<const BYTE> in, std::span<BYTE> out, DWORD& returned) {
            ++arrivals;
            // The caller passes the same word as input and output. The handler must see a separate
            // copy of the input, or the second assignment would read the byte just written and
            // give 0x1212.
            out[0] = in[1];
            out[1] = in[0];
            returned = 2;
            return NO_ERROR;
        });
    USHORT word = 0x1234;
    DWORD returned = 0;
    const auto send = [&] { return EngDeviceIoControl(nullptr, 1, &word, 2, &word, 2, &returned); };

    environment.failures.FailStep(2);
    // The first call succeeds and swaps the bytes, the second is refused before the handler. The
    // refused call still counts as an I/O control but leaves the word alone.
    EXPECT_EQ(send(), NO_ERROR);
    EXPECT_NE(send(), NO_ERROR);
    EXPECT_EQ(word, 0x3412);
    EXPECT_EQ(arrivals, 1);
    EXPECT_EQ(environment.counters.ioControls, 2);
}

TEST_F(EngineServices, OnlyTheDriversCallsCountAsHandBacks) {
    Bitmap bitmap{{2, 2}, BMF_8BPP};
    // This is the simulator's own drawing function, so it must not be counted, unlike the driver's
    // entry point below.
    FillRect(bitmap, bitmap.Bounds(), 1);
    EXPECT_EQ(environment.counters.handBacks, 0);

    const RECTL corner{0, 0, 1, 1};
    EngBitBlt(&bitmap, nullptr, nullptr, nullptr, nullptr, &corner, nullptr, nullptr, nullptr, nullptr,
              Rop4(0x55));
    // The operation inverts the target, so 0x01 becomes 0xFE.
    EXPECT_EQ(bitmap.Get(0, 0), 0xFEu);
    EXPECT_EQ(environment.counters.handBacks, 1);
}

TEST_F(EngineServices, OnlyUserMemoryCanBeSecured) {
    const UserMemory memory{100};
    BYTE* const start = memory.Bytes().data();
    int kernelWord = 0;
    EXPECT_LT(reinterpret_cast<ULONG_PTR>(start), 0x7FFF0000u);
    // One byte too many: starting at offset 1, only 99 of the 100 bytes remain.
    EXPECT_EQ(EngSecureMem(start + 1, 100), nullptr);
    EXPECT_EQ(EngSecureMem(&kernelWord, sizeof kernelWord), nullptr);
    EXPECT_NE(EngSecureMem(start + 1, 99), nullptr);
}

}  // namespace
}  // namespace sim
