/*
 * Checks what a change of engine owner costs and leaves behind on a simulated chip. The cases
 * capture the dwords that reach the channel, then look at the shared record, the PDEV's flag word
 * and whether the chip has gone idle. The owner is shared by both heads, while the flag that asks
 * for a 2D reload sits in each PDEV, so the two have to be followed apart. A lazy schedule leaves
 * kicked work undone until somebody waits for it, which is how a wait becomes visible.
 */
#include "core/engine_owner.h"

#include "core/fence.h"
#include "tests/core/channel_rig.h"

namespace {

using sim::Schedule;

// Builds the expected stream from six packets of five dwords. The first header and the whole third
// packet depend on the chip type, and Type13 appears twice because its caps value of 0 or 4 picks
// a different third packet.
TEST(EngineOwner, TheReloadIsThirtyDwordsThatSuitTheChip) {
    constexpr ULONG kAll = 0xFFFFFFFF;
    const struct {
        ChipType type;
        ULONG caps;
        ULONG firstHeader;
        Dwords third;
    } cases[] = {
        {ChipType::Type15, 0, 0xAEAD2325, {0x1507169F, 1, 0, kAll, 0}},
        {ChipType::Type17, 0, 0xAEAD2315, {0x1507169F, 1, 0, kAll, 0}},
        {ChipType::Type10, 0, 0xAEAD2315, {0x15151516, 0, 0, 0, 0}},
        {ChipType::Type13, 0, 0xAEAD2315, {0x15169F07, kAll, 1, 0, 0}},
        {ChipType::Type13, 4, 0xAEAD2315, {0x1515169F, 1, 0, 0, 0}},
        {ChipType::Type12, 0, 0xAEAD2315, {0x1515169F, 1, 0, 0, 0}},
    };
    for (const auto& [type, caps, firstHeader, third] : cases) {
        ChannelRig rig{{.buffers = 1, .type = type}};
        rig.pdev.ulInfoCaps = caps;
        rig.shared.ulDestinationId = 5;
        const DisplayMode& mode = rig.pdev.mode;
        const ULONG pitch = mode.lStride / 4;

        // Must be put together before the reload runs: the last packet expects the fence counter
        // as it stands now plus 4, and the reload itself moves that counter on.
        Dwords expected{firstHeader, 0, pitch, 0, mode.cjPrimaryOffset};
        const auto add = [&](const Dwords& packet) {
            expected.insert(expected.end(), packet.begin(), packet.end());
        };
        add({0x27262001, 2, mode.ulClipRightLimit << 16, 0, mode.ulClipBottomLimit});
        add(third);
        add({0x8F8B8A8F, 0, 0, 0, 0x80});
        add({0x15968903, 0, 0, 0, 0});
        add({0x15159315, 0, rig.shared.ulFenceCounter + 4, 0, 0});

        rig.chip.SetSchedule(Schedule::Lazy);
        EXPECT_EQ(WithoutPadding(rig.WordsOf([&] { ReloadEngineState(rig.pdev); })), expected);
        // Under the lazy schedule the fence word only catches up with the counter if the reload
        // waited for its own fence.
        EXPECT_EQ(rig.shared.ulFenceWord, rig.shared.ulFenceCounter);
        EXPECT_EQ(rig.shared.ulTextureStage, 0x80u);
        EXPECT_EQ(rig.shared.ulDestinationId, kNoDestination);
    }
}

TEST(EngineOwner, ASwitchWaitsAndReloadsAsTheTwoOwnersNeed) {
    using enum EngineOwner;
    // Same owner on both sides sends nothing, yet DirectDrawRegisters still waits. Coming from
    // OpenGL costs one packet of five dwords on top of the 30 of the reload.
    const struct {
        EngineOwner from, to;
        int dwords;
        bool waits;
    } cases[] = {
        {Gdi, Gdi, 0, false},
        {None, Gdi, 30, true},
        {OpenGL, Gdi, 35, true},
        {Direct3D, Gdi, 30, true},
        {Gdi, OpenGL, 0, false},
        {Gdi, DirectDrawRegisters, 30, true},
        {DirectDrawRegisters, DirectDrawRegisters, 0, true},
    };
    ChannelRig rig;
    rig.chip.SetSchedule(Schedule::Lazy);
    for (const auto& [from, to, dwords, waits] : cases) {
        SCOPED_TRACE(testing::Message{} << static_cast<ULONG>(from) << " to " << static_cast<ULONG>(to));
        // Sets the starting owner without a switch, then kicks one packet that the lazy chip
        // leaves pending. Without that pending work the chip would be idle anyway and the check of
        // the wait would prove nothing.
        SetEngineOwner(rig.pdev, from);
        rig.out.Packet<Reg::Foreground>(0);
        rig.out.Kick();

        const Dwords words = rig.WordsOf(
            [&, from = from, to = to] { EXPECT_EQ(SwitchEngineOwner(rig.pdev, to), from != to); });
        EXPECT_EQ(std::ssize(words), dwords);
        EXPECT_EQ(rig.chip.IsIdle(), waits);
        EXPECT_EQ(rig.shared.engineOwner, to);
        EXPECT_EQ(!(rig.pdev.flState & state::kEngineNot2D), to == Gdi);
    }
}

// The register file has written every packet by the time its kick returns, so there is nothing to wait for.
TEST(EngineOwner, ThroughTheRegisterFileAnUnchangedOwnerCostsNoAccess) {
    ChannelRig rig{{.mode = ChannelMode::RegisterFile, .buffers = 1}};
    SetEngineOwner(rig.pdev, EngineOwner::DirectDrawRegisters);
    rig.out.Packet<Reg::Foreground>(0);
    // Cleared while the packet is still unkicked, so that the counts cover the switch alone; the
    // kick follows after they have been read.
    rig.counters = {};
    EXPECT_FALSE(SwitchEngineOwner(rig.pdev, EngineOwner::DirectDrawRegisters));
    EXPECT_EQ(rig.counters.registerReads + rig.counters.registerWrites, 0);
    rig.out.Kick();
}

TEST(EngineOwner, BothHeadsLearnThatThe2DStateIsGone) {
    Rig rig;
    PDEV& first = rig.Enable(0);
    PDEV& second = rig.Enable(1);
    SwitchEngineOwner(first, EngineOwner::Gdi);
    SetEngineOwner(second, EngineOwner::Direct3D);
    EXPECT_TRUE(first.flState & state::kEngineNot2D);

    // The first head's reload serves the second too, which then stops asking for one.
    EXPECT_TRUE(SwitchEngineOwner(first, EngineOwner::Gdi));
    EXPECT_TRUE(second.flState & state::kEngineNot2D);
    rig.counters = {};
    // The shared owner is Gdi already, so this returns false and sends no dwords, but it still has
    // to clear the second head's own flag.
    EXPECT_FALSE(SwitchEngineOwner(second, EngineOwner::Gdi));
    EXPECT_FALSE(second.flState & state::kEngineNot2D);
    EXPECT_EQ(rig.counters.dwords, 0);
}

}  // namespace
