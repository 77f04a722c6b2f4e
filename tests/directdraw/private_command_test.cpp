// The private command surfaces: blocks in the client's memory that open an interface and then serve it, and
// the overlay tracking, colour tables and blit requests behind them.
#include "directdraw/private_command.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "directdraw/blt_request.h"
#include "directdraw/surface_record.h"
#include "sim/engine/event.h"
#include "sim/engine/user_memory.h"
#include "sim/runtime/config_tool.h"
#include "tests/directdraw/private_client.h"
#include "tests/support/random.h"

namespace {

using namespace sim;
using namespace private_client;

// Plays the driver's user-mode client: it puts a command block into its surface, lets Unlock or a
// blit make the driver act on it, and reads the answer from the same block. CommandSurface covers
// opening, queries, exchanges and the colour table. OverlayTracking adds an event that the
// configuration tool registers, and calls the tracker directly in the overlay's place;
// TrackedOverlay drives it through real overlay updates. The order matters for tracking: open the
// interface, register the event, then exchange with the handle that the tool returned.
class CommandSurface : public testing::Test {
protected:
    DirectDrawRig rig{{}, SmallMode(16)};
    PrivateClient client{rig};
};

TEST_F(CommandSurface, LivesInTheClientsMemoryAndOpensEachInterface) {
    const auto holdsBlock = [&](const UserMemory* memory) {
        return memory->Contains(client.Surface().Memory(), sizeof(CommandBlock));
    };
    EXPECT_TRUE(std::ranges::any_of(UserMemory::All(), holdsBlock)) << "the block is the client's own memory";
    EXPECT_EQ(client.Surface().Pitch(), 36);

    const struct {
        const GUID& guid;
        DWORD dwType;
        DWORD cbBuffer;
    } interfaces[] = {
        {kColorTableGuid, 2, 1024}, {kTrackingGuid, 3, 44}, {kBltGuid, 4, 68}, {kSharedInfoGuid, 5, 12}};
    for (const auto& [guid, dwType, cbBuffer] : interfaces) {
        // The fields start with wrong values, so that what the open leaves in them must come from
        // the driver.
        CommandBlock block{guid, kOpen, 7, client.Buffer(16), 9, 0};
        block = client.Run(block);
        EXPECT_EQ(block.dwType, dwType);
        // Without its option the tracking interface still opens as type 3, but with this status
        // and a buffer size of 0.
        EXPECT_EQ(block.dwStatus, dwType == 3 ? 0x80000001 : 0u) << "tracking is off without its option";
        EXPECT_EQ(block.cbBuffer, dwType == 3 ? 0u : cbBuffer);
        EXPECT_EQ(block.pBuffer, nullptr);
        EXPECT_EQ(block.dwCommand, 0u);
        EXPECT_EQ(client.InterfaceCell(), dwType);
    }
}

TEST_F(CommandSurface, AnswersQueriesAndStrangeCommandsWithoutTouchingTheInterface) {
    client.Run({kSharedInfoGuid, kOpen});
    // Differs from kColorTableGuid in the last byte only, so a match on part of the GUID would
    // show.
    const GUID unknown{0x74457E4B, 0x7AD0, 0x4F06, {0xBC, 0x45, 0x31, 0x4D, 0x96, 0x8B, 0x4C, 0x0D}};
    // The block goes in with status 9 and type 8, so those values in a row mean that the field was
    // left alone: kNothing changes neither, a strange command sets the status only, and an unknown
    // GUID clears the type.
    const struct {
        GUID guid;
        DWORD dwCommand;
        DWORD dwStatus;
        DWORD dwType;
    } cases[] = {
        {unknown, kOpen, 2, 0},     {unknown, kQuery, 2, 0}, {kBltGuid, kQuery, 0, 4},
        {kBltGuid, kNothing, 9, 8}, {kBltGuid, 4, 3, 8},     {kBltGuid, 0xFFFFFFFF, 3, 8},
    };
    for (const auto& [guid, dwCommand, dwStatus, dwType] : cases) {
        const CommandBlock block = client.Run({guid, dwCommand, 5, nullptr, 9, 8});
        EXPECT_EQ(block.dwStatus, dwStatus) << dwCommand;
        EXPECT_EQ(block.dwType, dwType) << dwCommand;
        EXPECT_EQ(block.dwCommand, 0u);
        EXPECT_EQ(client.InterfaceCell(), 5u) << "only a successful open changes the interface";
    }

    // The last command left a status of 3, so the 0 has to come from the lock.
    const SurfaceLock lock = client.Surface().Lock();
    EXPECT_EQ(reinterpret_cast<const CommandBlock*>(lock.Bits())->dwStatus, 0u) << "a lock clears the status";
}

TEST_F(CommandSurface, RepliesTheBoardsIdentityIntoABufferOfItsSize) {
    client.Run({kSharedInfoGuid, kOpen});
    // Memory outside the client's ranges, filled with a pattern so that a stray write shows.
    std::vector<BYTE> kernel(64, 0x5A);
    // One past the end: pEnd - 8 leaves 8 bytes for a reply of 12, and pEnd - 64 leaves 64 for a
    // buffer of 68.
    BYTE* const pEnd = client.BufferMemory().Bytes().data() + client.BufferMemory().Bytes().size();
    const struct {
        void* pBuffer;
        DWORD cbBuffer;
        DWORD dwStatus;
    } cases[] = {
        {client.Buffer(12), 12, 0},
        {client.Buffer(12), 11, 1},  // shorter than the reply
        {client.Buffer(12), 0, 1},
        {nullptr, 12, 1},
        {kernel.data(), 12, 1},  // not the client's
        {pEnd - 8, 12, 1},       // runs off the end of its memory
        {reinterpret_cast<void*>(0x80001000), 12, 1},
    };
    for (const auto& [pBuffer, cbBuffer, dwStatus] : cases) {
        const CommandBlock block = client.Run({kSharedInfoGuid, kExchange, cbBuffer, pBuffer, 9, 5});
        EXPECT_EQ(block.dwStatus, dwStatus) << cbBuffer;
        if (dwStatus == 0) {
            const ULONG* const reply = static_cast<const ULONG*>(pBuffer);
            EXPECT_EQ(reply[0], rig.Shared().info.ulDeviceId);
            EXPECT_EQ(reply[1], rig.Shared().info.ulSubsystemId);
            EXPECT_EQ(reply[2], 0u);
        }
    }
    EXPECT_EQ(kernel, std::vector<BYTE>(64, 0x5A));

    // An interface without an exchange still wants a buffer of its size.
    EXPECT_EQ(client.Run({kBltGuid, kExchange, 67, client.Buffer(68), 9, 4}).dwStatus, 1u);
    EXPECT_EQ(client.Run({kBltGuid, kExchange, 68, pEnd - 64, 9, 4}).dwStatus, 1u);
    EXPECT_EQ(client.Run({kBltGuid, kExchange, 68, client.Buffer(68), 9, 4}).dwStatus, 0u);
    // Ranges secured for a buffer must be released again, after refused exchanges as well.
    EXPECT_EQ(rig.engine.LiveSecuredRanges(), 0);
}

TEST_F(CommandSurface, GivesItsTableToTheSurfaceThatItIsBlittedTo) {
    client.Run({kColorTableGuid, kOpen});
    ULONG* const table = static_cast<ULONG*>(client.Buffer(1024));
    for (ULONG i = 0; i < 256; ++i) table[i] = i * 0x010203;
    const SurfaceChain texture = rig.Create({DDSCAPS_TEXTURE, {64, 16}, format::kPalette8});

    // Write and not Run: the blit must find the exchange still in the block, and an unlock would
    // have run it first. 1020 bytes are one entry short of 256.
    client.Write({kColorTableGuid, kExchange, 1020, table, 0, 2});
    EXPECT_EQ(texture->Blt(client.Surface()), kDone);
    EXPECT_EQ(RecordOf(&*texture)->pPrivateBlock, nullptr) << "a short buffer gives no table";

    client.Write({kColorTableGuid, kExchange, 1024, table, 0, 2});
    EXPECT_EQ(texture->Blt(client.Surface()), kDone);
    const ULONG* const copy = RecordOf(&*texture)->pPrivateBlock;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, table, 1024), 0);
}

// The overlay's update hands its rectangles to the tracker; here the test does it in the overlay's place.
class OverlayTracking : public testing::Test {
protected:
    // The tool registers the client's event and returns a handle, which the client must quote in
    // its exchanges. A later request with zeros and that handle takes the event back.
    OverlayTracking() {
        client.Run({kTrackingGuid, kOpen});
        handle = tool.Request(0x90000001, {1, HandleOf(event), 0}, 8).words[1];
    }

    // Shows an overlay of a 100 x 50 surface, cropped to columns 10 to 60 and lines 0 to 50.
    void UpdateOverlay(const RECTL& rclClipped) {
        // Sets what a shown overlay leaves behind; the remembered rectangle is the one that an
        // exchange reports as rclOverlay.
        OverlayState& overlay = rig.Pdev().directDraw.overlay;
        overlay.bBesShown = true;
        overlay.remembered.rclDest = rclClipped;
        RECTL rclDest = rclClipped, rclSource{10, 0, 60, 50};
        AdjustTrackedRect(rig.Pdev(), rclDest, {0, 0, 100, 50}, rclClipped, rclSource);
    }

    // Runs one exchange and returns the reply by value, because the next call clears and reuses
    // the same buffer. The status must be 0 even for a handle that names nothing.
    TrackingReply Exchange(ULONG ulHandle, ULONG ulRequest = 0, RECTL rclTrack = {}) {
        auto* const buffer = static_cast<TrackingReply*>(client.Buffer(44));
        *buffer = {ulHandle, 0, {}, ulRequest, rclTrack};
        EXPECT_EQ(client.Run({kTrackingGuid, kExchange, 44, buffer, 9, 3}).dwStatus, 0u);
        return *buffer;
    }

    DirectDrawRig rig{{}, SmallMode(16), 0, WithOption(u"OverlayTrack")};
    PrivateClient client{rig};
    ConfigTool tool{rig.Head(0)};
    Event event;
    ULONG handle;
};

TEST_F(OverlayTracking, WakesTheEventThatTheToolRegisteredAndNoOther) {
    rig.Pdev().directDraw.overlay.bTrackerNotificationPending = true;
    UpdateOverlay({200, 100, 300, 200});

    Exchange(handle ^ 0x1000);
    // The event's own handle is as foreign to the driver as a made-up one: both exchanges succeed,
    // signal nothing and leave the notification pending.
    Exchange(reinterpret_cast<ULONG_PTR>(event.UserHandle()));
    EXPECT_EQ(event.TimesSignalled(), 0) << "only a record of the PDEV's list names an event";

    const TrackingReply reply = Exchange(handle);
    EXPECT_EQ(event.TimesSignalled(), 1) << "a pending notification goes out when the client arrives";
    EXPECT_NE(reply.ulTimeStamp, 0u);
    EXPECT_EQ(reply.rclOverlay, (RECTL{200, 100, 300, 200}));
    EXPECT_FALSE(rig.Pdev().directDraw.overlay.bTrackerNotificationPending);

    // With the client known, a notification is signalled at once and no longer waits for an
    // exchange.
    NotifyOverlayTracker(rig.Pdev());
    EXPECT_EQ(event.TimesSignalled(), 2);
    EXPECT_EQ(tool.Request(0x90000001, {0, 0, handle}, 8).words[0], 1u);
    NotifyOverlayTracker(rig.Pdev());
    EXPECT_EQ(event.TimesSignalled(), 2) << "the tracker forgets an event that the tool took back";
}

TEST_F(OverlayTracking, AcceptsAWindowOnlyWhenTheCropMatchesIt) {
    // The source crop of columns 10 to 60 of 100 is what a window of 200 pixels implies for a visible
    // part 100 pixels wide that starts 20 pixels into it.
    UpdateOverlay({220, 100, 320, 200});
    // An answer of 2 accepts the window and 3 refuses it. At 199 the visible part starts 21 pixels
    // into 200, which is column 10.5 of 100, less than one from the crop's 10.
    const struct {
        RECTL rclTrack;
        ULONG ulAnswer;
    } cases[] = {
        {{200, 100, 400, 200}, 2}, {{199, 100, 399, 200}, 2},  // within a pixel
        {{194, 100, 394, 200}, 3},                             // two pixels off
        {{230, 100, 430, 200}, 3},                             // does not hold the visible part
        {{200, 100, 200, 200}, 3},                             // empty
    };
    for (const auto& [rclTrack, ulAnswer] : cases) {
        EXPECT_EQ(Exchange(handle, 1, rclTrack).ulRectRequest, ulAnswer) << rclTrack.left;
    }

    // The last case was refused, so an accepted window has to be set again.
    Exchange(handle, 1, {200, 100, 400, 200});
    RECTL rclDest{220, 100, 320, 200}, rclSource{10, 0, 60, 50};
    // Both rectangles are changed in place: the target widens to the accepted window and the crop
    // to the whole surface.
    EXPECT_TRUE(AdjustTrackedRect(rig.Pdev(), rclDest, {0, 0, 100, 50}, {220, 100, 320, 200}, rclSource));
    EXPECT_EQ(rclDest, (RECTL{200, 100, 400, 200}));
    EXPECT_EQ(rclSource, (RECTL{0, 0, 100, 50}));
    // Two columns off the crop that the window implies, so the request no longer applies.
    rclSource = {12, 0, 60, 50};
    EXPECT_FALSE(AdjustTrackedRect(rig.Pdev(), rclDest, {0, 0, 100, 50}, {220, 100, 320, 200}, rclSource));
}

// The destroyed surface takes its claim on the tracker with it: a later notification signals
// nothing and stays pending.
TEST_F(OverlayTracking, LetsGoOfTheClientWhenItsSurfaceGoes) {
    Exchange(handle);
    client.Destroy();
    rig.Pdev().directDraw.overlay.bTrackerNotificationPending = true;
    NotifyOverlayTracker(rig.Pdev());
    EXPECT_EQ(event.TimesSignalled(), 0);
    EXPECT_TRUE(rig.Pdev().directDraw.overlay.bTrackerNotificationPending);
}

// A real overlay this time: its updates wake the client and let it widen the overlay to its window.
class TrackedOverlay : public OverlayTracking {
protected:
    // The base has opened the interface and registered the event; this exchange makes the client
    // known to the tracker, so that overlay updates have an event to signal.
    TrackedOverlay() { Exchange(handle); }

    // One at a time: the adapter has one overlay.
    const SurfaceRequest kOverlay{DDSCAPS_OVERLAY, {100, 50}, format::FourCC(four_cc::kYuy2)};
    Answer Show(SurfaceChain& overlay, const RECTL& rclDest, const RECTL& rclSource = {10, 0, 60, 50}) {
        return overlay->UpdateOverlay(*primary, rclSource, rclDest, DDOVER_SHOW);
    }
    ULONG Word(Reg reg) { return rig.chip.Peek(reg); }

    SurfaceChain primary = rig.directDraw.CreatePrimary();
};

TEST_F(TrackedOverlay, IsWokenByTheFirstUpdateAfterEachCreation) {
    // emplace destroys the old overlay before it creates the next, as an adapter with a single
    // overlay requires.
    std::optional<SurfaceChain> overlay;
    overlay.emplace(rig.directDraw, kOverlay);
    ASSERT_TRUE(*overlay) << overlay->Result();
    // Creation alone signals nothing; the first update afterwards does.
    EXPECT_EQ(event.TimesSignalled(), 0);
    ASSERT_EQ(Show(*overlay, {20, 30, 120, 130}), kDone);
    EXPECT_EQ(event.TimesSignalled(), 1);
    ASSERT_EQ(Show(*overlay, {40, 30, 140, 130}), kDone);
    EXPECT_EQ(event.TimesSignalled(), 1) << "nothing was created since";

    overlay.emplace(rig.directDraw, kOverlay);
    ASSERT_TRUE(*overlay) << overlay->Result();
    ASSERT_EQ(Show(*overlay, {20, 30, 120, 130}), kDone);
    EXPECT_EQ(event.TimesSignalled(), 2);
    const TrackingReply reply = Exchange(handle);
    EXPECT_EQ(reply.rclOverlay, (RECTL{20, 30, 120, 130}));
    ASSERT_EQ((*overlay)->SetOverlayPosition(*primary, 60, 70), kDone);
    EXPECT_EQ(Exchange(handle).rclOverlay, reply.rclOverlay) << "a move leaves what the update gave";

    // Once the tool has taken its event back, a new overlay wakes nobody.
    EXPECT_EQ(tool.Request(0x90000001, {0, 0, handle}, 8).words[0], 1u);
    overlay.emplace(rig.directDraw, kOverlay);
    ASSERT_TRUE(*overlay) << overlay->Result();
    ASSERT_EQ(Show(*overlay, {20, 40, 120, 140}), kDone);
    EXPECT_EQ(event.TimesSignalled(), 2);
}

TEST_F(TrackedOverlay, StopsWakingTheClientWhenItsSurfaceGoes) {
    // The client leaves before the overlay is created, so the first update finds nobody to wake.
    client.Destroy();
    SurfaceChain overlay = rig.Create(kOverlay);
    ASSERT_TRUE(overlay) << overlay.Result();
    ASSERT_EQ(Show(overlay, {20, 30, 120, 130}), kDone);
    EXPECT_EQ(event.TimesSignalled(), 0);
}

// The visible part 220 to 320 of a window 200 to 400 wide shows columns 10 to 60 of 100: the scaler is set
// as if the whole surface filled the window, and shows only the part that the update asked for.
TEST_F(TrackedOverlay, ScalesTheOverlayToFillTheWindowThatTheCropImplies) {
    SurfaceChain overlay = rig.Create(kOverlay);
    ASSERT_TRUE(overlay) << overlay.Result();
    constexpr RECTL kVisible{220, 100, 320, 200};
    ASSERT_EQ(Show(overlay, kVisible), kDone);
    // The step is the distance between the first and last column over that between the first and
    // last pixel, with 14 bits of fraction, times 4: 49 columns over 99 pixels give 8109, and so
    // 32436.
    const ULONG ulUntrackedStep = Word(Reg::OverlayStepX);
    EXPECT_EQ(ulUntrackedStep, 4u * ((49 << 14) / 99));
    EXPECT_EQ(Word(Reg::OverlayStartX), 4u * (10 << 14));

    ASSERT_EQ(Exchange(handle, 1, {200, 100, 400, 200}).ulRectRequest, 2u);
    // This small overlay changes the registers in between, so the values read below must come from
    // the last Show.
    ASSERT_EQ(Show(overlay, {0, 0, 10, 10}), kDone);
    ASSERT_EQ(Show(overlay, kVisible), kDone);
    // The left edge is in the upper half and the last pixel shown in the lower, hence 319 for a
    // right edge of 320.
    EXPECT_EQ(Word(Reg::OverlayWindowX), 220u << 16 | 319) << "the window stays the visible part";
    EXPECT_EQ(Word(Reg::OverlayWindowY), 100u << 16 | 199);
    // All 100 columns over the window's 200 pixels: 99 << 14 over 199 is 8150, and times 4 it is
    // 32600. Twenty such steps, 652000, are about 9.95 columns, close to the crop's 10.
    const ULONG ulStep = 4 * ((99 << 14) / 199);
    EXPECT_EQ(Word(Reg::OverlayStepX), ulStep);
    EXPECT_EQ(Word(Reg::OverlayStepY), 4u * ((49 << 14) / 99));
    EXPECT_EQ(Word(Reg::OverlayStartX), ulStep * 20) << "20 pixels into the window";

    // A crop two texels off is shown as given, and so is a window that does not hold the visible part.
    ASSERT_EQ(Show(overlay, kVisible, {12, 0, 60, 50}), kDone);
    EXPECT_EQ(Word(Reg::OverlayStepX), 4u * ((47 << 14) / 99));
    EXPECT_EQ(Word(Reg::OverlayStartX), 4u * (12 << 14));
    // The left edge of 180 lies outside the window, which starts at 200, so the crop of 50 columns
    // over 100 pixels gives the untracked step again.
    ASSERT_EQ(Show(overlay, {180, 100, 280, 200}), kDone);
    EXPECT_EQ(Word(Reg::OverlayWindowX), 180u << 16 | 279);
    EXPECT_EQ(Word(Reg::OverlayStepX), ulUntrackedStep);
}

}  // namespace
