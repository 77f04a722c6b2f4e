// Hostile clients of the command surfaces: random blocks, buffers and blit requests that name memory near
// and beyond what the client owns. Each gets its answer, every range that the driver secures is released,
// and no byte changes but those of the client's own memory and of the copies that were accepted. Q770_SEED
// picks other numbers, Q770_ROUNDS runs longer.
#include <cstring>
#include <vector>

#include "directdraw/blt_request.h"
#include "directdraw/surface_record.h"
#include "tests/directdraw/private_client.h"
#include "tests/support/random.h"

namespace {

using namespace sim;
using namespace private_client;

// Draws random command blocks, buffers and blit requests, sends them through a private client's
// surface, and compares the watched memory byte by byte afterwards. The fixture owns the surfaces
// whose addresses the generators draw on, and the list of watched stretches. A round takes its
// snapshots first, then makes the call and, where the chip may draw, runs it until idle before
// ExpectOnly compares. For an accepted copy, TargetNamedBy derives from the request the range of
// video memory that may differ. The 4 MiB of video memory set here are copied and compared every
// round.
RigConfig SmallVideoMemory() {
    RigConfig config;
    config.machine.chip.videoMemoryBytes = 4 << 20;
    return config;
}

// A stretch of memory whose bytes the sweep watches.
struct Watched {
    const char* name;
    BYTE* pj;
    std::size_t cj;
    std::vector<BYTE> before;

    void Take() { before.assign(pj, pj + cj); }
    // The first byte that changed outside [ullFirst, ullEnd); cj when none did.
    std::size_t ChangedOutside(ULONGLONG ullFirst, ULONGLONG ullEnd) const {
        // Take must have run first, since every i below cj indexes before. An empty range such as
        // [0, 0) exempts no byte, because i >= 0 holds for each, so any change is reported.
        for (std::size_t i = 0; i < cj; ++i) {
            if (pj[i] != before[i] && (i < ullFirst || i >= ullEnd)) return i;
        }
        return cj;
    }
};

class HostileClient : public testing::Test {
protected:
    HostileClient() {
        // A ZLM4 surface that is gone: its address and pages must be refused like any others.
        const SurfaceChain gone = rig.Create({.size = {64, 8}, .format = format::FourCC(four_cc::kZlm4, 16)});
        // Both values are read while the chain still lives; it is destroyed when this constructor
        // ends. The member surfaces were created before this body ran, so none of them was given
        // the place that this one leaves.
        goneAddress = static_cast<ULONG>(gone->lpGbl->fpVidMem);
        gonePage = RecordOf(&*gone)->pPageList->pEntries[0] & ~7u;
    }

    const PageList& Pages() const { return *RecordOf(&*pages)->pPageList; }

    ULONG Near(ULONG ul) {
        // The sum wraps as a ULONG, so 0 with an offset of -64 becomes 0xFFFFFFC0. The list is
        // built in full on each call, so the inner Between is drawn even when another entry is
        // picked.
        return ul + random.OneOf<LONG>({0, 0, 2, 64, -64, 4096, -8, random.Between(-9000, 9000)});
    }

    ULONG RandomAddress() {
        const ULONG cjVideo = rig.Pdev().mode.cjVideoMemory;
        const NonLocalHeap& agp = rig.Pdev().directDraw.agp;
        return Near(random.OneOf<ULONG>({
            RecordOf(&*target)->ulChipAddr,
            RecordOf(&*local)->ulChipAddr,
            RecordOf(&*agpTarget)->ulChipAddr,
            cjVideo,
            cjVideo - 4096,
            static_cast<ULONG>(agp.fpGARTDev),
            static_cast<ULONG>(agp.fpGARTDev) + (4 << 20),
            Pages().pEntries[random.Between(0, Pages().cEntries - 1)] & ~7u,
            static_cast<ULONG>(pages->lpGbl->fpVidMem),
            goneAddress,
            gonePage,
            random.Next(),
            0,
        }));
    }

    // Mostly well formed, so that the addresses and extents are what decides.
    ULONG RandomKind() {
        if (random.OneIn(4)) return random.OneOf<ULONG>({3, 0, 0x10, 0x21, 0x22, random.Next()});
        return random.OneOf<ULONG>({blt_kind::kLocal, blt_kind::kLocal, blt_kind::kAgp, blt_kind::kBus,
                                    blt_kind::kBus | blt_kind::kPageList});
    }
    ULONG RandomBits() {
        return random.OneIn(8) ? random.OneOf<ULONG>({0, 15, 24}) : random.OneOf<ULONG>({8, 16, 32});
    }
    ULONG RandomExtent() {
        if (random.OneIn(4)) return random.OneOf<ULONG>({0, 1, 7, 0x7FFF, 0x10000, random.Next()});
        return random.OneOf<ULONG>({static_cast<ULONG>(target->Pitch()), 64, 513, 4096});
    }
    ULONG RandomCount() { return random.OneIn(8) ? random.Next() : random.Between(1, 128); }

    // An address of the kind of memory that the side names, most of the time near what the client owns.
    ULONG AddressFor(ULONG flKind) {
        if (random.OneIn(4)) return RandomAddress();
        const ULONG cjVideo = rig.Pdev().mode.cjVideoMemory;
        const NonLocalHeap& agp = rig.Pdev().directDraw.agp;
        // fpEnd is the heap's last offset, inclusive, so one more gives the first address past the
        // heap.
        const ULONG ulHeapEnd = static_cast<ULONG>(agp.fpGARTDev) + (agp.pHeapList[agp.iHeap].fpEnd + 1);
        ULONG ul = RecordOf(&*target)->ulChipAddr;
        // This test comes first because a page-list side can also carry a memory kind, as in kBus
        // | kPageList, and would otherwise take the branch for that kind. A kind that matches no
        // branch keeps the target's address.
        if (flKind & blt_kind::kPageList) {
            ul = random.OneOf<ULONG>({static_cast<ULONG>(pages->lpGbl->fpVidMem), goneAddress});
        } else if ((flKind & blt_kind::kMemoryMask) == blt_kind::kLocal) {
            ul = random.OneOf<ULONG>(
                {RecordOf(&*target)->ulChipAddr, RecordOf(&*local)->ulChipAddr, cjVideo - 4096});
        } else if ((flKind & blt_kind::kMemoryMask) == blt_kind::kAgp) {
            ul = random.OneOf<ULONG>({RecordOf(&*agpTarget)->ulChipAddr & ~3u, ulHeapEnd - 4096});
        } else if ((flKind & blt_kind::kMemoryMask) == blt_kind::kBus) {
            ul = random.OneOf<ULONG>(
                {Pages().pEntries[random.Between(0, Pages().cEntries - 1)] & ~7u, gonePage});
        }
        return random.OneIn(2) ? ul : Near(ul);
    }

    BltRequest RandomRequest() {
        const ULONG flFilters = random.OneOf<ULONG>({0x20, 0x40, 0x80, 0x146});
        // The order of the draws is fixed: declarators are evaluated one after another, and the
        // values of a braced list from left to right. Reordering them gives other requests for the
        // same seed.
        const ULONG flSrc = RandomKind(), flDst = RandomKind();
        const ULONG ulSrc = AddressFor(flSrc), ulDst = AddressFor(flDst);
        const bool bSrcLocal = (flSrc & blt_kind::kMemoryMask) == blt_kind::kLocal;
        const bool bDstLocal =
            (flDst & blt_kind::kMemoryMask) == blt_kind::kLocal && !(flDst & blt_kind::kPageList);
        const ULONG ulSrcOffset = random.Between(0, 7), ulDstOffset = random.Between(0, 63);
        // A local side has its address and offset in the first word and a random address in the
        // second; any other side has just the offset in the first and its address in the second.
        // The values are positional and must follow the order of BltRequest's members.
        return {bSrcLocal ? ulSrc | ulSrcOffset : ulSrcOffset,
                bSrcLocal ? RandomAddress() : ulSrc,
                RandomExtent(),
                bDstLocal ? ulDst | ulDstOffset : ulDstOffset,
                bDstLocal ? RandomAddress() : ulDst,
                RandomExtent(),
                RandomCount(),
                RandomCount() % 7,
                flSrc,
                flDst,
                {},
                RandomBits(),
                random.OneIn(3) ? flFilters | random.OneOf<ULONG>({0, 0x10}) : 0,
                RandomBits(),
                RandomCount(),
                RandomCount() % 7};
    }

    void* RandomBuffer(std::size_t cj) {
        BYTE* const pjOwn = static_cast<BYTE*>(client.Buffer(cj));
        BYTE* const pjEnd = pjOwn + PrivateClient::kBufferBytes;
        // For 1024 bytes, pjEnd - cj / 2 starts 512 bytes before pjEnd, so the second half of the
        // buffer runs past it.
        return random.OneOf<void*>({pjOwn, pjOwn, pjEnd - cj / 2, pjEnd, kernel.data(), nullptr,
                                    reinterpret_cast<void*>(0x80000000), client.Surface().Memory(),
                                    reinterpret_cast<void*>(random.Next())});
    }

    DWORD RandomSize() {
        return random.OneOf<DWORD>({0, 1, 11, 12, 43, 44, 67, 68, 1023, 1024, random.Next()});
    }

    CommandBlock RandomBlock(std::size_t cjBuffer) {
        const GUID unknown{random.Next(), 0, 0, {}};
        return {random.OneOf<GUID>({kColorTableGuid, kTrackingGuid, kBltGuid, kSharedInfoGuid, unknown}),
                random.OneOf<DWORD>({0, 0, 1, 2, 3, 4, random.Next()}),
                RandomSize(),
                RandomBuffer(cjBuffer),
                random.Next(),
                random.OneOf<DWORD>({0, 2, 3, 4, 5, 6, random.Next()})};
    }

    void TakeSnapshots() {
        for (Watched& watched : watches) watched.Take();
    }

    // Nothing changed, or only the destination of an accepted copy: bytes of video memory that it names, or
    // anywhere in the client's own bus memory, whose other neighbours the chip would not reach.
    void ExpectOnly(ULONG flKind, ULONGLONG ullFirst, ULONGLONG ullEnd, const char* what) {
        const bool bLocal =
            (flKind & blt_kind::kMemoryMask) == blt_kind::kLocal && !(flKind & blt_kind::kPageList);
        for (const Watched& watched : watches) {
            // With the empty range any change counts. The two tests below relax this for an
            // accepted copy: by the named range for a local destination, by both of the client's
            // bus stretches for another kind. Kernel memory is never exempt, and kind 0 with an
            // empty range exempts nothing.
            std::size_t i = watched.ChangedOutside(0, 0);
            if (&watched == &watches[kVideo] && bLocal) i = watched.ChangedOutside(ullFirst, ullEnd);
            if (&watched >= &watches[kAgpSurface] && flKind && !bLocal) i = watched.cj;
            ASSERT_EQ(i, watched.cj) << what << ": byte " << i << " of the " << watched.name << " changed";
        }
    }

    Random random{120};
    DirectDrawRig rig{SmallVideoMemory(), SmallMode(16)};
    PrivateClient client{rig};
    SurfaceChain local = rig.Create({.size = {128, 16}});
    SurfaceChain target = rig.Create({.size = {128, 16}});
    SurfaceChain agpTarget =
        rig.Create({.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_NONLOCALVIDMEM, .size = {128, 16}});
    SurfaceChain pages = rig.Create({.size = {128, 40}, .format = format::FourCC(four_cc::kZlm4, 16)});
    SurfaceChain texture = rig.Create({DDSCAPS_TEXTURE, {64, 16}, format::kPalette8});
    std::vector<BYTE> kernel = std::vector<BYTE>(2 * kPageSize, 0x5A);  // the driver's side of the fence
    ULONG goneAddress;
    ULONG gonePage;
    // Positions in the list below, on which ExpectOnly relies: the entries from kAgpSurface on are
    // the client's bus memory, so other stretches belong before it, and the index must follow.
    static constexpr std::size_t kVideo = 0, kAgpSurface = 2;
    std::vector<Watched> watches{
        {"video memory", rig.chip.VideoMemory().data(), rig.chip.VideoMemory().size(), {}},
        {"kernel memory", kernel.data(), kernel.size(), {}},
        {"AGP surface", agpTarget->Memory(), 16 * static_cast<std::size_t>(agpTarget->Pitch()), {}},
        {"locked pages", reinterpret_cast<BYTE*>(pages->lpGbl->fpVidMem), Pages().cEntries* kPageSize, {}},
    };
};

// Where an accepted copy may write, as the request names it: whole pixels of each line of its destination.
struct NamedTarget {
    ULONG flKind;
    ULONGLONG ullFirst;
    ULONGLONG ullEnd;
};

// Example: 32 bits per pixel, offset 5, width 513, pitch 1024 and 3 lines. A pixel has 4 bytes, so
// the offset rounds down to 4 and the width to 512. The range runs from base + 4 to base + 4 + 2 *
// 1024 + 512, that is base + 2564, with the end exclusive.
NamedTarget TargetNamedBy(const BltRequest& request) {
    const bool bOwnFormat = request.flRequest & blt_request::kOwnTargetFormat;
    const ULONG cjPixel = (bOwnFormat ? request.cDstBitsPerPixel : request.cBitsPerPixel) / 8;
    // Fewer than 8 bits make no whole byte, and the divisions below need a divisor. The empty
    // result has kind 0, so ExpectOnly then allows no change.
    if (!cjPixel) return {};
    const ULONG cLines = bOwnFormat ? request.cDstLines : request.cLines;
    const ULONG cjLine = (bOwnFormat ? request.cjDstWidth : request.cjWidth) / cjPixel * cjPixel;
    const ULONG cjOffset = (request.ulDstLocal & (kDstOffsetBytes - 1)) / cjPixel * cjPixel;
    const ULONGLONG ullBase = (request.ulDstLocal & ~(kDstOffsetBytes - 1));
    // This is 64 bits wide so that a random pitch times a random line count cannot wrap.
    const ULONGLONG cjPitch = request.cjDstPitch / cjPixel * cjPixel;
    // With no lines, cLines - 1 would wrap to 0xFFFFFFFF and stretch the range by that many
    // pitches.
    return {request.flDstKind, ullBase + cjOffset,
            ullBase + cjOffset + cjPitch * (cLines ? cLines - 1 : 0) + cjLine};
}

TEST_F(HostileClient, GetsAnswersAndChangesNothingButWhatIsItsOwn) {
    rig.counters = {};
    int accepted = 0;
    const int rounds = RoundsOfRun(400);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(testing::Message{} << "round " << round);
        TakeSnapshots();
        switch (random.Between(0, 4)) {
            case 0: {
                const CommandBlock block = client.Run(RandomBlock(1024));
                EXPECT_EQ(block.dwCommand, 0u);
                ExpectOnly(0, 0, 0, "a command");
                break;
            }
            case 1:
            case 2:
            case 3: {
                CommandBlock block = RandomBlock(sizeof(BltRequest));
                auto* const pRequest = static_cast<BltRequest*>(client.Buffer(sizeof(BltRequest)));
                *pRequest = RandomRequest();
                // The buffer is the client's memory, so the request is kept apart: the expected
                // range must come from what was asked, whatever becomes of the buffer during the
                // call.
                const BltRequest request = *pRequest;
                if (!random.OneIn(4)) block = {kBltGuid, 0, sizeof(BltRequest), pRequest, 0, 4};
                client.Write(block);
                const Answer answer = client.Surface().Blt(*local);
                // Drawing still queued would otherwise land after the comparison and slip into the
                // next round's snapshot unseen.
                rig.chip.RunUntilIdle();
                // A random block can be answered with kDone without naming this request, so its
                // buffer and type are checked too. In that case no watched memory may change.
                if (answer == kDone && block.pBuffer == pRequest && block.dwType == 4) {
                    ++accepted;
                    const NamedTarget named = TargetNamedBy(request);
                    ExpectOnly(named.flKind, named.ullFirst, named.ullEnd, "an accepted copy");
                } else {
                    EXPECT_TRUE(answer == kDone || answer == Refused(E_INVALIDARG) || answer == kNotHandled)
                        << answer;
                    ExpectOnly(0, 0, 0, "a refused copy");
                }
                break;
            }
            default: {
                CommandBlock block = RandomBlock(1024);
                // The type is forced while the rest of the block stays random. The texture's blit
                // must succeed whatever the block holds.
                block.dwType = 2;
                client.Write(block);
                EXPECT_EQ(texture->Blt(client.Surface()), kDone);
                rig.chip.RunUntilIdle();
                ExpectOnly(0, 0, 0, "a table");
                break;
            }
        }
        ASSERT_EQ(rig.engine.LiveSecuredRanges(), 0) << "every secured range is released";
    }
    EXPECT_GT(rig.counters.securedRanges, 0);
    // With 400 rounds at least 11 copies must be accepted. If each were refused, the memory checks
    // would pass without an accepted copy having been tried.
    EXPECT_GT(accepted, rounds / 40) << "the sweep must reach the chip";
}

}  // namespace
