// Blit requests through a command surface: copies between memory that the client names by address. The
// chip must copy the bytes that the request names, and nothing of a request that names memory it may not.
// Q770_SEED picks other numbers for the sweep.
#include "directdraw/blt_request.h"

#include <cstring>
#include <vector>

#include "directdraw/surface_record.h"
#include "tests/directdraw/plain_surface.h"
#include "tests/directdraw/private_client.h"
#include "tests/support/random.h"

namespace {

using namespace sim;
using namespace private_client;

// Where a request's end lies, as the processor sees it.
struct Place {
    // Null for places whose request must be refused, since nothing is read through it then.
    BYTE* pjCpu;      // of the address
    ULONG ulAddress;  // as the request names it
    // One of the blt_kind values, to which a target in locked pages may add the kPageList bit.
    ULONG flKind;
};

// Pitches, widths and offsets are in bytes, whatever the pixel size is.
struct Copy {
    ULONG cBitsPerPixel;
    ULONG cjSrcOffset;
    ULONG cjDstOffset;
    ULONG cjWidth;
    ULONG cLines;
    ULONG cjSrcPitch;
    ULONG cjDstPitch;
};

// Each end has two address fields. A local address is merged with its offset in the Local field;
// any other address goes into the Other field and leaves the bare offset in the Local one.
BltRequest RequestFor(const Place& src, const Place& dst, const Copy& copy, ULONG flRequest = 0) {
    BltRequest request{};
    const bool bSrcLocal = src.flKind == blt_kind::kLocal;
    // The target's kind is masked first because it may carry more bits than the kind of memory.
    const bool bDstLocal = (dst.flKind & blt_kind::kMemoryMask) == blt_kind::kLocal;
    // Merged with OR, which equals a sum only while the address has zeros in the bits that the
    // offset uses. The surfaces' alignment sees to that for the small offsets here.
    request.ulSrcLocal = (bSrcLocal ? src.ulAddress : 0) | copy.cjSrcOffset;
    request.ulSrcOther = bSrcLocal ? 0 : src.ulAddress;
    request.ulDstLocal = (bDstLocal ? dst.ulAddress : 0) | copy.cjDstOffset;
    request.ulDstOther = bDstLocal ? 0 : dst.ulAddress;
    request.cjSrcPitch = copy.cjSrcPitch;
    request.cjDstPitch = copy.cjDstPitch;
    request.cjWidth = copy.cjWidth;
    request.cLines = copy.cLines;
    request.flSrcKind = src.flKind;
    request.flDstKind = dst.flKind;
    request.cBitsPerPixel = copy.cBitsPerPixel;
    request.flRequest = flRequest;
    return request;
}

// The bytes that the copy must write, found by plain loops: whole pixels from the offsets on, line by line.
// The offsets are in bytes, and the pixels start on the first whole one.
void ExpectCopied(const BYTE* pjSrc, const std::vector<BYTE>& before, BYTE* pjDst, std::size_t cjDst,
                  const Copy& copy) {
    const ULONG cjPixel = copy.cBitsPerPixel / 8;
    // Dividing and multiplying again rounds down to a whole pixel: at 16 bits an offset of 3
    // becomes 2, and a width of 41 becomes 40.
    const ULONG cjFrom = copy.cjSrcOffset / cjPixel * cjPixel, cjTo = copy.cjDstOffset / cjPixel * cjPixel;
    const ULONG cjLine = copy.cjWidth / cjPixel * cjPixel;
    std::vector<BYTE> expected = before;
    for (ULONG y = 0; y < copy.cLines; ++y) {
        std::memcpy(&expected[cjTo + y * copy.cjDstPitch], pjSrc + cjFrom + y * copy.cjSrcPitch, cjLine);
    }
    // Compares the whole target and not just the rectangle, so a byte written beside the copy
    // fails too.
    EXPECT_EQ(std::memcmp(pjDst, expected.data(), cjDst), 0);
}

// Members are built in the order of their declaration and destroyed in reverse, so the rig comes
// before the client and the surfaces and outlives them.
class BltRequests : public testing::Test {
protected:
    BltRequests() {
        // The channel for blit requests must be opened before Send can exchange anything through
        // it.
        EXPECT_EQ(client.Run({kBltGuid, kOpen}).dwStatus, 0u);
        // Only the two sources get random pixels.
        for (const SurfaceChain* chain : {&local, &agp}) Scramble(**chain, random);
        rig.chip.RunUntilIdle();
    }

    Place Local(const SurfaceChain& chain) const {
        return {chain->Memory(), RecordOf(&*chain)->ulChipAddr, blt_kind::kLocal};
    }
    Place Agp() const { return {agp->Memory(), RecordOf(&*agp)->ulChipAddr, blt_kind::kAgp}; }
    const PageList& Pages() const { return *RecordOf(&*pages)->pPageList; }
    // The runtime knows nothing of where the pages lie; their address is the surface's.
    BYTE* PagesMemory() const { return reinterpret_cast<BYTE*>(pages->lpGbl->fpVidMem); }
    // The second page, which the chip reaches by its bus address.
    Place LockedPage() const {
        // The low three bits of a page entry are not part of the address and are taken off.
        return {PagesMemory() + kPageSize, Pages().pEntries[1] & ~7u, blt_kind::kBus};
    }
    // Names the surface's own address, cut to 32 bits, and not one that the chip could use. The
    // page list bit tells the driver to look the pages up.
    Place Paged() const {
        return {PagesMemory(), static_cast<ULONG>(pages->lpGbl->fpVidMem),
                blt_kind::kBus | blt_kind::kPageList};
    }

    // Write hands over the request, but the answer comes from the Blt on the client's surface that
    // follows. The buffer has its full size even when cbBuffer claims less.
    Answer Send(const BltRequest& request, DWORD cbBuffer = sizeof(BltRequest)) {
        auto* const buffer = static_cast<BltRequest*>(client.Buffer(sizeof request));
        *buffer = request;
        client.Write({kBltGuid, kExchange, cbBuffer, buffer, 0, 4});
        const Answer answer = client.Surface().Blt(*local);
        // The chip must have finished before a test compares memory.
        rig.chip.RunUntilIdle();
        return answer;
    }

    Random random{111};
    DirectDrawRig rig{{}, SmallMode(16)};
    PrivateClient client{rig};
    SurfaceChain local = rig.Create({.size = {256, 16}});
    SurfaceChain target = rig.Create({.size = {256, 16}});
    SurfaceChain agp =
        rig.Create({.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM, .size = {256, 16}});
    SurfaceChain pages = rig.Create({.size = {256, 24}, .format = format::FourCC(four_cc::kZlm4, 16)});
};

// The page cases are sized by their pitch. Eight lines at 500 end at 4 + 7 * 500 + 60 = 3564,
// inside one page of 4096 bytes; at 1000 the fifth line runs from 4008 to 4128 and crosses into
// the next page.
TEST_F(BltRequests, CopyTheRightBytesBetweenEachKindOfMemory) {
    const ULONG cjPitch = local->Pitch();
    const struct {
        const char* name;
        Place src;
        Place dst;
        std::size_t cjDst;
        Copy copy;
        ULONG flRequest = 0;
    } cases[] = {
        {"16 bits", Local(local), Local(target), 16 * cjPitch, {16, 2, 6, 40, 5, cjPitch, cjPitch}},
        {"32 bits", Local(local), Local(target), 16 * cjPitch, {32, 4, 8, 64, 4, cjPitch, cjPitch}},
        {"8 bits", Local(local), Local(target), 16 * cjPitch, {8, 3, 5, 33, 3, cjPitch, cjPitch}},
        {"from AGP", Agp(), Local(target), 16 * cjPitch, {16, 0, 0, 100, 6, cjPitch, cjPitch}},
        {"into AGP", Local(local), Agp(), 16 * cjPitch, {16, 6, 2, 48, 7, cjPitch, cjPitch}},
        {"into a page", Local(local), LockedPage(), kPageSize, {16, 2, 4, 60, 8, cjPitch, 500}},
        {"into pages",
         Local(local),
         Paged(),
         Pages().cEntries * kPageSize,
         {16, 2, 8, 120, 9, cjPitch, 1000}},
        {"stretched", Local(local), Local(target), 16 * cjPitch, {16, 2, 6, 40, 5, cjPitch, cjPitch}, 0x20},
    };
    for (const auto& [name, src, dst, cjDst, copy, flRequest] : cases) {
        SCOPED_TRACE(name);
        // Taken anew for each case, since the earlier ones have already changed the target.
        const std::vector<BYTE> before(dst.pjCpu, dst.pjCpu + cjDst);
        EXPECT_EQ(Send(RequestFor(src, dst, copy, flRequest)), kDone);
        ExpectCopied(src.pjCpu, before, dst.pjCpu, cjDst, copy);
    }
}

TEST_F(BltRequests, RefuseMemoryThatIsNotTheirsAndSizesThatTheRegistersCannotHold) {
    const ULONG cjPitch = local->Pitch();
    const ULONG cjVideo = rig.Pdev().mode.cjVideoMemory;
    // Two short lines that are valid in themselves, so a refusal must come from the place and not
    // from the sizes.
    const Copy small{16, 0, 0, 32, 2, cjPitch, cjPitch};
    // The first line of 32 bytes still fits into the last 64. The second one starts a whole pitch
    // later, past the end.
    const Place videoEnd{nullptr, cjVideo - 64, blt_kind::kLocal};
    // Starts 64 bytes before the end of a locked page, so the 128 byte line used with it leaves
    // the page halfway.
    const Place wrongPage{nullptr, (Pages().pEntries[1] & ~7u) + kPageSize - 64, blt_kind::kBus};
    // 64 bytes into a ZLM4 surface. Only the exact start of such a surface names it.
    const Place notPages{nullptr, static_cast<ULONG>(pages->lpGbl->fpVidMem) + 64, Paged().flKind};
    const Place nowhere{nullptr, 0x7FF00000, blt_kind::kBus};
    const struct {
        const char* name;
        BltRequest request;
        // Most cases share this answer. A paged source is the exception: it is left unhandled
        // instead of refused.
        Answer answer = Refused(E_INVALIDARG);
    } cases[] = {
        {"source past video memory", RequestFor(videoEnd, Local(target), small)},
        {"target past video memory", RequestFor(Local(local), videoEnd, small)},
        {"video memory as AGP",
         RequestFor(Local(local), {nullptr, Local(target).ulAddress, blt_kind::kAgp}, small)},
        {"across a page", RequestFor(Local(local), wrongPage, {16, 0, 0, 128, 1, cjPitch, cjPitch})},
        {"no locked page", RequestFor(Local(local), nowhere, small)},
        {"no ZLM4 surface", RequestFor(Local(local), notPages, small)},
        {"past the pages", RequestFor(Local(local), Paged(), {16, 0, 0, 32, 9, cjPitch, 0x4000})},
        {"under a pixel", RequestFor(Local(local), Local(target), {32, 0, 0, 3, 2, cjPitch, cjPitch})},
        {"24 bits", RequestFor(Local(local), Local(target), {24, 0, 0, 30, 2, cjPitch, cjPitch})},
        {"no pitch", RequestFor(Local(local), Local(target), {16, 0, 0, 30, 2, cjPitch, 0})},
        {"a pitch too wide", RequestFor(Local(local), Local(target), {8, 0, 0, 30, 1, cjPitch, 0x8000})},
        {"a line too long", RequestFor(Local(local), Local(target), {8, 0, 0, 0x8001, 1, cjPitch, cjPitch})},
        {"a paged source", RequestFor(Paged(), Local(target), small), kNotHandled},
    };
    // One snapshot for the whole list, because none of these requests may change the target.
    const std::vector<BYTE> before(target->Memory(), target->Memory() + 16 * cjPitch);
    for (const auto& [name, request, answer] : cases) EXPECT_EQ(Send(request), answer) << name;
    BltRequest unknownKind = RequestFor(Local(local), Local(target), small);
    unknownKind.flDstKind = 3;
    EXPECT_EQ(Send(unknownKind), Refused(E_INVALIDARG));
    // The answer is success, so only the comparison below can show that nothing was copied.
    EXPECT_EQ(Send(RequestFor(Local(local), Local(target), small), 67), kDone)
        << "a short buffer does nothing";
    EXPECT_EQ(std::memcmp(target->Memory(), before.data(), before.size()), 0);
}

}  // namespace
