// The answers to the runtime's queries by GUID.
#include <array>
#include <cstring>

#include "d3d/caps.h"
#include "tests/support/directdraw_rig.h"

namespace {

// A filler that shows which words the driver wrote; zero would not do, since many answers contain
// zeros.
constexpr DWORD kUntouched = 0xCDCDCDCD;

// The magic value marks a request as one of the DirectX 8 kind, and without it the driver refuses.
// The size is what the caller expects back.
constexpr DD_GETDRIVERINFO2DATA Header(DWORD type, DWORD size = 0) {
    return {0, D3DGDI2_MAGIC, type, size};
}

// Request and answer share one buffer: the header is copied over the start of the caps, and the
// driver then overwrites it with the answer. The header allows 300 bytes, but the driver reports
// the 212 it has.
D3DCAPS8 Caps8(sim::DirectDraw& directDraw) {
    D3DCAPS8 caps{};
    const DD_GETDRIVERINFO2DATA header = Header(D3DGDI2_TYPE_GETD3DCAPS8, 300);
    std::memcpy(&caps, &header, sizeof header);
    // The size argument is 0 and the caps still come back, so for this query the size in the
    // header is the one that counts.
    EXPECT_EQ(directDraw.GetDriverInfo(GUID_GetDriverInfo2, &caps, 0).actualSize, 212u);
    return caps;
}

// A record that says how much of it is there holds what was written of it, even of its own first word.
TEST(DriverInfo, AShortBufferGetsOnlyWhatFits) {
    // Marks rows whose first word is expected to equal the number of bytes copied, not the full
    // size of the record.
    constexpr DWORD kSizedByTheCopy = 0;
    const struct {
        GUID guid;
        DWORD actualSize;
        DWORD firstWord;
    } kCases[] = {
        {GUID_D3DCallbacks, 140, kSizedByTheCopy},
        {GUID_D3DCallbacks2, 28, kSizedByTheCopy},
        {GUID_D3DCallbacks3, 24, kSizedByTheCopy},
        {GUID_D3DCaps, 192, kSizedByTheCopy},
        {GUID_D3DExtendedCaps, 116, kSizedByTheCopy},
        {GUID_ZPixelFormats, 132, 4},
        {GUID_Miscellaneous2Callbacks, 24, kSizedByTheCopy},
        {GUID_NTCallbacks, 20, 20},
        {GUID_MiscellaneousCallbacks, 0, kSizedByTheCopy},
        {GUID_NTPrivateDriverCaps, 8, 8},
        {GUID_ColorControlCallbacks, 12, 12},
        {GUID_VideoPortCallbacks, 72, kSizedByTheCopy},
        {GUID_VideoPortCaps, 72, kSizedByTheCopy},
        {GUID_KernelCallbacks, 16, kSizedByTheCopy},
        {GUID_KernelCaps, 12, kSizedByTheCopy},
    };
    DirectDrawRig rig;
    for (const auto& c : kCases) {
        // Four bytes cover the first word and two bytes cut it in half, which shows that the limit
        // is kept to the byte.
        for (const DWORD size : {4u, 2u}) {
            SCOPED_TRACE(testing::Message{} << "case " << &c - kCases << ", " << size << " bytes");
            // The second word lies beyond both sizes and must never change.
            std::array words{kUntouched, kUntouched};
            const sim::InfoAnswer answer = rig.directDraw.GetDriverInfo(c.guid, words.data(), size);
            EXPECT_EQ(answer.code, DD_OK);
            // The full size is reported even when less was copied, so a caller can learn how much
            // room it needs.
            EXPECT_EQ(answer.actualSize, c.actualSize);
            const DWORD written = size == 4 ? ~0u : 0xFFFF;
            const DWORD firstWord = c.firstWord == kSizedByTheCopy ? size : c.firstWord;
            // With 2 bytes, the low half of the first word is new and the high half is still
            // filler: GUID_NTCallbacks gives 0xCDCD0014, since 20 is 0x14, and GUID_D3DCallbacks
            // gives 0xCDCD0002.
            EXPECT_EQ(words, (std::array{(firstWord & written) | (kUntouched & ~written), kUntouched}));
        }
    }
}

// With Direct3D withheld, so that its queries are refused too.
TEST(DriverInfo, ARefusedQueryChangesNothing) {
    DirectDrawRig rig{{}, SmallMode(), 0, WithOption(u"EnableD3DOnQX", 0)};
    // Takes the request by value, so each call works on its own copy and the filler in words stays
    // intact for the next GUID.
    const auto refuse = [&](const GUID& guid, auto request) {
        const auto before = request;
        const sim::InfoAnswer answer = rig.directDraw.GetDriverInfo(guid, &request, sizeof request);
        EXPECT_EQ(answer.code, DDERR_CURRENTLYNOTAVAIL);
        EXPECT_EQ(answer.actualSize, 0u);
        EXPECT_EQ(std::memcmp(&request, &before, sizeof request), 0);
    };
    // At 256 bytes this has room for the largest record listed in the test above, so a refusal
    // cannot come from a short buffer.
    std::array<DWORD, 64> words;
    words.fill(kUntouched);
    for (const GUID& guid :
         {GUID_D3DCallbacks2, GUID_D3DParseUnknownCommandCallback, GUID_D3DCallbacks3, GUID_D3DExtendedCaps,
          GUID_D3DCaps, GUID_D3DCallbacks, GUID_ZPixelFormats, GUID_Miscellaneous2Callbacks, GUID{}}) {
        SCOPED_TRACE(guid.Data1);
        refuse(guid, words);
    }
    // An accepted query would have stored a pointer taken from the caller's buffer, which holds
    // nothing but filler here.
    EXPECT_EQ(rig.Pdev().d3d.pfnParseUnknownCommand, nullptr);
    EXPECT_FALSE(rig.Pdev().d3d.bExtendedCapsQueried);

    const DWORD count = GetD3DFormats8(rig.Shared().info).size();
    // The magic value is left out of this header; the 77s stand where the answer would go.
    refuse(GUID_GetDriverInfo2, DD_GETFORMATCOUNTDATA{{0, 0, D3DGDI2_TYPE_GETFORMATCOUNT, 0}, 77, 77});
    // One above the type for the DirectX version, so the type is unknown even though the magic
    // value is right.
    refuse(GUID_GetDriverInfo2, DD_GETFORMATCOUNTDATA{Header(D3DGDI2_TYPE_DXVERSION + 1), 77, 77});
    // Valid indexes run from 0 to count - 1, so count itself is the first one past the end.
    DD_GETFORMATDATA pastTheEnd{Header(D3DGDI2_TYPE_GETFORMAT), count, {}};
    // Marks the part that the answer would overwrite, so that a write shows.
    pastTheEnd.format.dwSize = 77;
    refuse(GUID_GetDriverInfo2, pastTheEnd);
}

// Unlike the refusals above, this one still reports a size of 24 and clears the whole buffer.
// Callers must go by the code, not by the size.
TEST(DriverInfo, ARefusingBuilderStillGivesItsEmptyRecord) {
    DirectDrawRig rig;
    // Changed after the rig is up, so that just the later queries see the other chip generation.
    rig.Shared().info.ulChipGeneration = 12;
    std::array<DWORD, 6> words;
    words.fill(kUntouched);
    const sim::InfoAnswer answer =
        rig.directDraw.GetDriverInfo(GUID_Miscellaneous2Callbacks, words.data(), sizeof words);
    EXPECT_EQ(answer.code, DDERR_CURRENTLYNOTAVAIL);
    EXPECT_EQ(answer.actualSize, 24u);
    EXPECT_EQ(words, (std::array<DWORD, 6>{}));

    EXPECT_TRUE(rig.directDraw.Query<D3DHAL_D3DEXTENDEDCAPS>(GUID_D3DExtendedCaps));
    // The successful query sets this flag, the same one that a refused query must leave alone.
    EXPECT_TRUE(rig.Pdev().d3d.bExtendedCapsQueried);
}

TEST(DriverInfo, ListsTheDepthFormatsAndThePrivateCaps) {
    DirectDrawRig rig;
    using Words = std::array<DWORD, 33>;
    // A count of 4 and then four DDPIXELFORMAT records of eight words, 33 words or 132 bytes in
    // all. The stated depth includes the stencil bits: the third format has 16 bits, of which mask
    // 0xFFFE is depth and mask 1 is stencil, and the fourth splits 32 bits into 24 and 8.
    EXPECT_EQ(*rig.directDraw.Query<Words>(GUID_ZPixelFormats),
              (Words{4,      32, 0x400, 0,          16,     0, 0xFFFF, 0,      0,          32,   0x400,
                     0,      32, 0,     0xFFFFFFFF, 0,      0, 32,     0x4400, 0,          16,   1,
                     0xFFFE, 1,  0,     32,         0x4400, 0, 32,     8,      0xFFFFFF00, 0xFF, 0}));
    EXPECT_EQ(rig.directDraw.Query<DD_NTPRIVATEDRIVERCAPS>(GUID_NTPrivateDriverCaps)->dwPrivateCaps, 3u);
}

TEST(DriverInfo, OnlyTheAgpHeapHasAddressesAndAnAlignment) {
    DirectDrawRig rig;
    // Zeroed, so the first query asks about heap 0, the AGP heap.
    DD_GETHEAPALIGNMENTDATA request{};
    const HEAPALIGNMENT ours = rig.directDraw.Query(GUID_GetHeapAlignment, request)->Alignment;
    EXPECT_EQ(ours.ddsCaps.dwCaps, 0x10C2u);
    EXPECT_EQ(ours.Texture.Linear.dwStartAlignment, 1024u);
    EXPECT_EQ(ours.ZBuffer.Linear.dwStartAlignment, 0u);

    request.dwHeap = 1;
    EXPECT_EQ(rig.directDraw.Query(GUID_GetHeapAlignment, request)->Alignment.ddsCaps.dwCaps, 0u);
    // The update for heap 1 is accepted but must not be stored: the device address stays at the
    // start of the AGP range and does not become 4.
    EXPECT_TRUE(rig.directDraw.Query(GUID_UpdateNonLocalHeap,
                                     DD_UPDATENONLOCALHEAPDATA{nullptr, 1, 4, 4, 0, 0, nullptr}));
    EXPECT_EQ(rig.Pdev().directDraw.agp.fpGARTDev, rig.directDraw.Agp()->BusStart());
}

TEST(DriverInfo, DescribesTheVideoPortAndTheKernelInterface) {
    DirectDrawRig rig;
    using PortWords = std::array<DWORD, 18>;
    EXPECT_EQ(*rig.directDraw.Query<PortWords>(GUID_VideoPortCaps),
              (PortWords{72, 0x7F, 2048, 2048, 1023, 0, 0x2AC7, 0x000F030F, 4, 8, 8, 8, 1, 16, 16, 2, 0, 0}));
    // Every slot is filled but the reserved one, the line query and the colour control.
    const DD_VIDEOPORTCALLBACKS& callbacks = rig.directDraw.Tables().videoPort;
    EXPECT_EQ(callbacks.dwSize, 72u);
    // Bits 6, 8 and 15 are clear in 0x7EBF, the same positions as the empty slots checked below,
    // so flags and pointers must change together.
    EXPECT_EQ(callbacks.dwFlags, 0x7EBFu);
    std::array<void*, 16> slots;
    // Copies the callback pointers as one run from the first of them, which relies on the slots
    // lying side by side in the structure.
    std::memcpy(slots.data(), &callbacks.CanCreateVideoPort, sizeof slots);
    for (std::size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(slots[i] == nullptr, i == 6 || i == 8 || i == 15) << i;

    using KernelWords = std::array<DWORD, 3>;
    EXPECT_EQ(*rig.directDraw.Query<KernelWords>(GUID_KernelCaps), (KernelWords{12, 0x1FF, 7}));

    const DD_KERNELCALLBACKS& kernel = rig.directDraw.Tables().kernel;
    EXPECT_EQ(kernel.dwFlags, 3u);
    DD_SYNCSURFACEDATA surface{};
    // Both words start as filler, so the test can tell a written 0 from a word the driver left
    // alone.
    surface.dwDriverReserved1 = surface.dwDriverReserved2 = kUntouched;
    for (const bool interleaved : {false, true}) {
        rig.Pdev().directDraw.videoPort.bInterleaved = interleaved;
        EXPECT_EQ(rig.directDraw.Call(kernel.SyncSurfaceData, surface), sim::kDone);
        // The first reserved word carries the video port's interleave state, read afresh on each
        // call.
        EXPECT_EQ(surface.dwDriverReserved1, interleaved ? 1u : 0u);
        EXPECT_EQ(surface.dwDriverReserved2, kUntouched);
    }
    DD_SYNCVIDEOPORTDATA port{};
    port.dwDriverReserved1 = kUntouched;
    EXPECT_EQ(rig.directDraw.Call(kernel.SyncVideoPortData, port), sim::kDone);
    // The call counts as handled although the driver writes nothing here.
    EXPECT_EQ(port.dwDriverReserved1, kUntouched);
}

TEST(DriverInfo, AvailableMemoryFallsWithEachSurface) {
    DirectDrawRig rig;
    const auto surface = rig.Create({.size = {64, 64}});
    const sim::AvailableMemory memory = *rig.directDraw.Available(DDSCAPS_TEXTURE);
    EXPECT_EQ(memory.total, rig.directDraw.Caps().dwVidMemTotal);
    // The surface costs 64 * 64 * 4 = 16,384 bytes for its pixels and 1023 more, 17,407 in all.
    // Nothing else may count as used.
    EXPECT_EQ(memory.total - memory.free, 64u * 64 * 4 + 1023);

    DD_GETAVAILDRIVERMEMORYDATA other{};
    other.DDSCaps = {DDSCAPS_SYSTEMMEMORY};
    other.dwTotal = other.dwFree = kUntouched;
    // System memory is not the driver's to report, so both figures must stay as the caller left
    // them.
    EXPECT_EQ(rig.directDraw.Call(rig.directDraw.Tables().miscellaneous.GetAvailDriverMemory, other),
              sim::Refused(sim::DirectDraw::kNoResult));
    EXPECT_EQ(other.dwTotal, kUntouched);
    EXPECT_EQ(other.dwFree, kUntouched);
}

TEST(DriverInfo, TheDirectX8CapsArePatchedForTheHeadThatAsks) {
    DirectDrawRig rig;
    // Set between the two Enable calls, so it affects the second head while the first keeps
    // anisotropic filtering.
    rig.Option(u"Anisotropic") = 0;
    rig.Enable(1, SmallMode(24));
    sim::DirectDraw second{rig.Head(1)};

    rig.Pdev(0).d3d.bTnLCapsDefault = false;
    // The first head has to be asked first: the last check of this test relies on what that query
    // added.
    const D3DCAPS8 ofFirst = Caps8(rig.directDraw);
    // Compared with the whole mask, because a plain test would pass with just one of the two bits
    // set.
    EXPECT_EQ(ofFirst.DevCaps & 0x11000, 0x11000u);
    EXPECT_EQ(ofFirst.MaxVertexBlendMatrixIndex, 31u);
    EXPECT_TRUE(ofFirst.Caps2 & DDCAPS2_NONLOCALVIDMEM);
    EXPECT_TRUE(ofFirst.RasterCaps & D3DPRASTERCAPS_ANISOTROPY);

    // With the caps hidden, the second head must lose both bits and its blend matrices, although
    // the first head has just reported them.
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
    // The result is empty when the driver refuses, so the checks below can test it as a condition.
    const auto ask = [&](auto request) { return rig.directDraw.Query(GUID_GetDriverInfo2, request); };
    const DWORD count = ask(DD_GETFORMATCOUNTDATA{Header(D3DGDI2_TYPE_GETFORMATCOUNT), 0, 0})->dwFormatCount;
    const auto formats = GetD3DFormats8(rig.Shared().info);
    EXPECT_EQ(count, formats.size());
    for (DWORD i = 0; i < count; ++i) {
        const auto answer = ask(DD_GETFORMATDATA{Header(D3DGDI2_TYPE_GETFORMAT), i, {}});
        // Formats must come back in the order of the driver's own table, as the runtime fetches
        // them by index.
        EXPECT_EQ(answer->format.dwFourCC, formats[i].dwFourCC);
    }
    EXPECT_FALSE(ask(DD_GETFORMATDATA{Header(D3DGDI2_TYPE_GETFORMAT), count, {}}));
    EXPECT_TRUE(ask(DD_DXVERSION{Header(D3DGDI2_TYPE_DXVERSION), 0, 0}));
    // 16 bytes is the size of the header itself, so the caps are cut to fit the buffer and the
    // query still succeeds.
    EXPECT_TRUE(ask(Header(D3DGDI2_TYPE_GETD3DCAPS8, 16)));
    EXPECT_FALSE(ask(Header(5)));
    // The type is one that was accepted above, so the missing magic value alone causes the
    // refusal.
    EXPECT_FALSE(ask(DD_GETDRIVERINFO2DATA{0, 0, D3DGDI2_TYPE_DXVERSION, 0}));
}

}  // namespace
