// What the runtime is told of Direct3D, read through DirectDraw as the runtime reads it.
#include <algorithm>
#include <bit>

#include "platform/d3d_caps.h"
#include "sim/runtime/direct3d.h"
#include "tests/support/directdraw_rig.h"

namespace {

// The cast to an array of words lets EXPECT_EQ compare a whole record at once and print every word
// on a mismatch. It compiles only for trivially copyable records whose size is a multiple of four,
// such as the 172 bytes of hwCaps, which give 43 words.
template <typename Record>
auto WordsOf(const Record& record) {
    return std::bit_cast<std::array<DWORD, sizeof record / sizeof(DWORD)>>(record);
}

// Reads the block that the HAL info points at, whereas Query asks for GUID_D3DCaps. The reference
// leads into the driver's own data, so it shows later changes.
const D3DHAL_GLOBALDRIVERDATA& GlobalData(const DirectDrawRig& rig) {
    return *static_cast<const D3DHAL_GLOBALDRIVERDATA*>(
        rig.directDraw.Tables().halInfo.lpD3DGlobalDriverData);
}

TEST(D3DCaps, DescribeTheDeviceWordForWord) {
    DirectDrawRig rig{{}, SmallMode(), 0, WithOption(u"Anisotropic", 0)};
    EXPECT_EQ(WordsOf(GlobalData(rig).hwCaps),
              (std::array<DWORD, 43>{172,     0x1FF, 2,          0x020ABEA1, 8,      0,     1,
                                     16,      0,     0,          0,  //
                                     56,      0x3,   0x87,       0xFF,       0x1FFF, 0x7FF, 0xFE,
                                     0x500A,  0,     0,          0,          0,      0,     0,  // lines
                                     56,      0x73,  0x100A7,    0xFF,       0x1FFF, 0x7FF, 0xFE,
                                     0xC528A, 0x14F, 0x0303033F, 0xCF,       0x15,   0,     0,  // triangles
                                     0x500,   0x400, 0,          0}));
    // The answer to the query differs from the shared block by 0xA2000 in dwDevCaps.
    EXPECT_EQ(rig.directDraw.Query<D3DHAL_GLOBALDRIVERDATA>(GUID_D3DCaps)->hwCaps.dwDevCaps, 0x02009EA1u);
    // Read again after the query, to show that the query left the shared block as it was.
    EXPECT_EQ(GlobalData(rig).hwCaps.dwDevCaps, 0x020ABEA1u);
    // The first word is the size of the record: 29 words of 4 bytes make 116.
    EXPECT_EQ(
        WordsOf(*rig.directDraw.Query<D3DHAL_D3DEXTENDEDCAPS>(GUID_D3DExtendedCaps)),
        (std::array<DWORD, 29>{116, 1, 2048, 1,    2048,    0,        0,       0, 0, 255,     2048, 4,   0, 0,
                               0,   0, 0,    0xFF, 0x80008, 0x7EFFFF, 0x30003, 8, 0, 0x40000, 0x3F, 0x1F}));
}

TEST(D3DCaps, FollowTheOptionsAndTheHead) {
    {
        // Unlike the test above, this rig does not set Anisotropic to 0, so the expected words
        // reflect both options. Lines gain 0x800 over 0x87, triangles gain 0x20800 over 0x100A7,
        // and the filter word gains 0x400.
        const DirectDrawRig rig{{}, SmallMode(), 0, WithOption(u"AntiAlias")};
        const D3DDEVICEDESC_V1& caps = GlobalData(rig).hwCaps;
        EXPECT_EQ(caps.dpcLineCaps.dwRasterCaps, 0x887u);
        EXPECT_EQ(caps.dpcTriCaps.dwRasterCaps, 0x308A7u);
        EXPECT_EQ(caps.dpcTriCaps.dwTextureFilterCaps, 0x0303073Fu);
    }
    {
        const DirectDrawRig rig{{.channel = ChannelMode::PciBusMaster}};
        EXPECT_FALSE(GlobalData(rig).hwCaps.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM);
    }
    // The channel is the default one here, so the missing bit comes from the head: this rig is on
    // head 1, with head 0 enabled as well.
    const DirectDrawRig rig{{}, SmallMode(), 1, [](Rig& machine) { machine.Enable(0); }};
    EXPECT_FALSE(GlobalData(rig).hwCaps.dwDevCaps & D3DDEVCAPS_TEXTURENONLOCALVIDMEM);
}

TEST(D3DCaps, ListPalettizedFormatsByTheOptionAndBumpFormatsUnlessATvIsFed) {
    // Each of the two groups accounts for two formats: 13 with both, 11 without either one, 9
    // without both. A second CRTC that feeds a TV but is off leaves the bump formats in the list,
    // and one that feeds a panel removes them.
    const struct {
        bool palettized;
        ULONG secondCrtc;
        DWORD count;
        bool bump;
    } cases[] = {
        {true, 0, 13, true},
        {false, crtc_state::kFeedsTv | crtc_state::kOff, 11, true},
        {true, crtc_state::kFeedsTv, 11, false},
        {false, crtc_state::kFeedsPanel, 9, false},
    };
    for (const auto& [palettized, secondCrtc, count, bump] : cases) {
        DirectDrawRig rig{{}, SmallMode(), 0, WithOption(u"PalettizedTextures", palettized)};
        // Set after the rig is up, so the list has to follow the state at the time of the query.
        rig.Shared().info.aCrtc[1].flState = secondCrtc;
        const auto data = *rig.directDraw.Query<D3DHAL_GLOBALDRIVERDATA>(GUID_D3DCaps);
        // True if an entry has at least one of the bits in `flag`, so a single palettized format
        // is enough for the check below.
        const auto lists = [&](DWORD flag) {
            return std::ranges::any_of(
                std::span{data.lpTextureFormats, data.dwNumTextureFormats},
                [&](const DDSURFACEDESC& entry) { return entry.ddpfPixelFormat.dwFlags & flag; });
        };
        EXPECT_EQ(data.dwNumTextureFormats, count);
        EXPECT_EQ(lists(DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8), palettized);
        EXPECT_EQ(lists(DDPF_BUMPDUDV), bump);
    }
}

// Only the address matters here: it fills the Clear2 slot that the runtime passes in.
DWORD APIENTRY RuntimesOwn(void*) {
    return DDHAL_DRIVER_HANDLED;
}

TEST(D3DCaps, SetTheirCallbacksAndKeepTheRuntimesOthers) {
    DirectDrawRig rig;
    // The fields that the runtime has filled must survive the query: flag 0x10 stays beside the
    // driver's 0x1, giving 0x11, and the obsolete pointers come back unchanged.
    D3DHAL_CALLBACKS2 given2{};
    given2.dwFlags = 0x10;
    std::ranges::fill(given2.apvObsolete, &rig);
    const D3DHAL_CALLBACKS2 callbacks2 = *rig.directDraw.Query(GUID_D3DCallbacks2, given2);
    EXPECT_EQ((std::array{callbacks2.dwSize, callbacks2.dwFlags}), (std::array<DWORD, 2>{28, 0x11}));
    EXPECT_EQ(std::to_array(callbacks2.apvObsolete), std::to_array(given2.apvObsolete));
    ASSERT_NE(callbacks2.SetRenderTarget, nullptr);
    // The callback has to decline without reading its argument, which is null.
    EXPECT_EQ(callbacks2.SetRenderTarget(nullptr), DDHAL_DRIVER_NOTHANDLED);

    // The driver adds 0xC to the flag 0x1 given here, making 0xD, and fills the last two slots.
    // Clear2 comes back null although its flag stays set, while the reserved pointer is kept.
    const D3DHAL_CALLBACKS3 given3{0, 0x1, RuntimesOwn, &rig, nullptr, nullptr};
    const D3DHAL_CALLBACKS3 callbacks3 = *rig.directDraw.Query(GUID_D3DCallbacks3, given3);
    EXPECT_EQ((std::array{callbacks3.dwSize, callbacks3.dwFlags}), (std::array<DWORD, 2>{24, 0xD}));
    EXPECT_EQ(callbacks3.Clear2, nullptr);
    EXPECT_EQ(callbacks3.lpvReserved, &rig);
    EXPECT_NE(callbacks3.ValidateTextureStageState, nullptr);
    EXPECT_NE(callbacks3.DrawPrimitives2, nullptr);
}

TEST(D3DCaps, OfferDrawingOnlyWithBusMastering) {
    for (ChannelMode channel : kAllChannelModes) {
        DirectDrawRig rig{{.channel = channel}};
        EXPECT_EQ(sim::Direct3D{rig.directDraw}.CanDraw(), channel != ChannelMode::RegisterFile);
        // Clearing the capability word must withdraw drawing in every channel mode. A new
        // sim::Direct3D is built for each check, so that it reads the driver's answers afresh.
        rig.Shared().info.fj3DCaps = 0;
        EXPECT_FALSE(sim::Direct3D{rig.directDraw}.CanDraw());
    }
}

TEST(D3DCaps, OfferSurfaceHandlesToOneGenerationOfChips) {
    DirectDrawRig rig;
    DD_GETDRIVERSTATEDATA state{};
    EXPECT_EQ(rig.directDraw.Call(rig.directDraw.Tables().miscellaneous2.GetDriverState, state),
              sim::Refused(E_NOTIMPL));
    // One generation lower, the query for the whole callback table has no answer, where the rig's
    // own generation has a table whose GetDriverState refuses.
    --rig.Shared().info.ulChipGeneration;
    EXPECT_FALSE(rig.directDraw.Query<DD_MISCELLANEOUS2CALLBACKS>(GUID_Miscellaneous2Callbacks));
}

}  // namespace
