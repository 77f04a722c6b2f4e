// The answers to the runtime's queries by GUID.
#include <array>
#include <cstring>

#include "d3d/caps.h"
#include "tests/support/directdraw_rig.h"

namespace {

constexpr DWORD kUntouched = 0xCDCDCDCD;

constexpr DD_GETDRIVERINFO2DATA Header(DWORD type, DWORD size = 0) {
    return {0, D3DGDI2_MAGIC, type, size};
}

D3DCAPS8 Caps8(sim::DirectDraw& directDraw) {
    D3DCAPS8 caps{};
    const DD_GETDRIVERINFO2DATA header = Header(D3DGDI2_TYPE_GETD3DCAPS8, 300);
    std::memcpy(&caps, &header, sizeof header);
    EXPECT_EQ(directDraw.GetDriverInfo(GUID_GetDriverInfo2, &caps, 0).actualSize, 212u);
    return caps;
}

TEST(DriverInfo, AShortBufferGetsOnlyWhatFits) {
    const struct {
        GUID guid;
        DWORD actualSize;
        DWORD firstWord;
    } kCases[] = {
        {GUID_D3DCallbacks, 140, 4},      {GUID_D3DCallbacks2, 28, 4},
        {GUID_D3DCallbacks3, 24, 4},      {GUID_D3DCaps, 192, 4},
        {GUID_D3DExtendedCaps, 116, 4},   {GUID_ZPixelFormats, 132, 4},
        {GUID_NTCallbacks, 20, 20},       {GUID_MiscellaneousCallbacks, 0, 4},
        {GUID_NTPrivateDriverCaps, 8, 8}, {GUID_ColorControlCallbacks, 12, 12},
    };
    DirectDrawRig rig;
    for (const auto& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        std::array words{kUntouched, kUntouched};
        const sim::InfoAnswer answer = rig.directDraw.GetDriverInfo(c.guid, words.data(), 4);
        EXPECT_EQ(answer.code, DD_OK);
        EXPECT_EQ(answer.actualSize, c.actualSize);
        EXPECT_EQ(words, (std::array{c.firstWord, kUntouched}));
    }
    EXPECT_EQ(rig.directDraw.GetDriverInfo(GUID{}, nullptr, 4).code, DDERR_CURRENTLYNOTAVAIL);
}

TEST(DriverInfo, ListsTheDepthFormatsAndThePrivateCaps) {
    DirectDrawRig rig;
    using Words = std::array<DWORD, 33>;
    EXPECT_EQ(*rig.directDraw.Query<Words>(GUID_ZPixelFormats),
              (Words{4,      32, 0x400, 0,          16,     0, 0xFFFF, 0,      0,          32,   0x400,
                     0,      32, 0,     0xFFFFFFFF, 0,      0, 32,     0x4400, 0,          16,   1,
                     0xFFFE, 1,  0,     32,         0x4400, 0, 32,     8,      0xFFFFFF00, 0xFF, 0}));
    EXPECT_EQ(rig.directDraw.Query<DD_NTPRIVATEDRIVERCAPS>(GUID_NTPrivateDriverCaps)->dwPrivateCaps, 3u);
}

TEST(DriverInfo, OnlyTheAgpHeapHasAddressesAndAnAlignment) {
    DirectDrawRig rig;
    DD_GETHEAPALIGNMENTDATA request{};
    const HEAPALIGNMENT ours = rig.directDraw.Query(GUID_GetHeapAlignment, request)->Alignment;
    EXPECT_EQ(ours.ddsCaps.dwCaps, 0x10C2u);
    EXPECT_EQ(ours.Texture.Linear.dwStartAlignment, 1024u);
    EXPECT_EQ(ours.ZBuffer.Linear.dwStartAlignment, 0u);

    request.dwHeap = 1;
    EXPECT_EQ(rig.directDraw.Query(GUID_GetHeapAlignment, request)->Alignment.ddsCaps.dwCaps, 0u);
    EXPECT_TRUE(rig.directDraw.Query(GUID_UpdateNonLocalHeap,
                                     DD_UPDATENONLOCALHEAPDATA{nullptr, 1, 4, 4, 0, 0, nullptr}));
    EXPECT_EQ(rig.Pdev().directDraw.agp.fpGARTDev, rig.directDraw.Agp()->BusStart());
}

TEST(DriverInfo, AvailableMemoryFallsWithEachSurface) {
    DirectDrawRig rig;
    const auto surface = rig.Create({.size = {64, 64}});
    const sim::AvailableMemory memory = *rig.directDraw.Available(DDSCAPS_TEXTURE);
    EXPECT_EQ(memory.total, rig.directDraw.Caps().dwVidMemTotal);
    EXPECT_EQ(memory.total - memory.free, 64u * 64 * 4 + 1023);
    EXPECT_FALSE(rig.directDraw.Available(DDSCAPS_SYSTEMMEMORY));
}

TEST(DriverInfo, TheDirectX8CapsArePatchedForTheHeadThatAsks) {
    DirectDrawRig rig;
    rig.Option(u"Anisotropic") = 0;
    rig.Enable(1, SmallMode(24));
    sim::DirectDraw second{rig.Head(1)};

    rig.Pdev(0).d3d.bTnLCapsDefault = false;
    const D3DCAPS8 ofFirst = Caps8(rig.directDraw);
    EXPECT_EQ(ofFirst.DevCaps & 0x11000, 0x11000u);
    EXPECT_EQ(ofFirst.MaxVertexBlendMatrixIndex, 31u);
    EXPECT_TRUE(ofFirst.Caps2 & DDCAPS2_NONLOCALVIDMEM);
    EXPECT_TRUE(ofFirst.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);

    rig.Pdev(1).d3d.bTnLCapsDefault = rig.Pdev(1).d3d.bTnLCapsHidden = true;
    const D3DCAPS8 ofSecond = Caps8(second);
    EXPECT_EQ(ofSecond.DevCaps & 0x11000, 0u);
    EXPECT_EQ(ofSecond.MaxVertexBlendMatrices, 0u);
    EXPECT_FALSE(ofSecond.Caps2 & DDCAPS2_NONLOCALVIDMEM);
    EXPECT_FALSE(ofSecond.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);
    EXPECT_TRUE(ofSecond.Caps & DDCAPS_BLTSTRETCH) << "what the first head added stays";
}

TEST(DriverInfo, DirectX8RequestsAreChecked) {
    DirectDrawRig rig;
    const auto ask = [&](auto request) { return rig.directDraw.Query(GUID_GetDriverInfo2, request); };
    const DWORD count = ask(DD_GETFORMATCOUNTDATA{Header(D3DGDI2_TYPE_GETFORMATCOUNT), 0, 0})->dwFormatCount;
    const auto formats = GetD3DFormats8(rig.Shared().info);
    EXPECT_EQ(count, formats.size());
    for (DWORD i = 0; i < count; ++i) {
        const auto answer = ask(DD_GETFORMATDATA{Header(D3DGDI2_TYPE_GETFORMAT), i, {}});
        EXPECT_EQ(answer->format.dwFourCC, formats[i].dwFourCC);
    }
    EXPECT_FALSE(ask(DD_GETFORMATDATA{Header(D3DGDI2_TYPE_GETFORMAT), count, {}}));
    EXPECT_TRUE(ask(DD_DXVERSION{Header(D3DGDI2_TYPE_DXVERSION), 0, 0}));
    EXPECT_TRUE(ask(Header(D3DGDI2_TYPE_GETD3DCAPS8, 16)));
    EXPECT_FALSE(ask(Header(5)));
    EXPECT_FALSE(ask(DD_GETDRIVERINFO2DATA{0, 0, D3DGDI2_TYPE_DXVERSION, 0}));
}

}  // namespace
