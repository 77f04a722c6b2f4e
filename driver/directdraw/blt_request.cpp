#include "directdraw/blt_request.h"

#include <algorithm>
#include <limits>

#include "chip/packet.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/callback_scope.h"
#include "directdraw/engine_access.h"
#include "directdraw/engine_blit.h"
#include "directdraw/page_walk.h"
#include "directdraw/stream_batch.h"
#include "directdraw/video_memory.h"

namespace {

constexpr ULONG kDirectRoom = 0xF0;
constexpr ULONG kPagedSetUpRoom = 0x20;
constexpr ULONG kPagedLineRoom = 0x50;  // two pieces, where the line crosses into the next page

// SourceStart, SourceEnd and SourcePitch are signed.
constexpr ULONGLONG kLargestSourceReach = std::numeric_limits<LONG>::max();

struct RequestDepth {
    ULONG cBitsPerPixel;
    ULONG ulPixelFormat;  // for Reg::PixelFormat
    TextureFormat format;
};

constexpr RequestDepth kRequestDepths[] = {
    {8, pixel_format::kOneByte, TextureFormat::Byte},
    {16, pixel_format::kTwoBytes, TextureFormat::Rgb565},
    {32, pixel_format::kFourBytes, TextureFormat::Argb8888},
};

const RequestDepth* FindDepth(ULONG cBitsPerPixel) {
    const RequestDepth* const pFound =
        std::ranges::find(kRequestDepths, cBitsPerPixel, &RequestDepth::cBitsPerPixel);
    return pFound == std::end(kRequestDepths) ? nullptr : pFound;
}

ULONG MemoryOf(ULONG flKind) {
    return flKind & blt_kind::kMemoryMask;
}

bool IsKnownMemory(ULONG flKind) {
    const ULONG ulMemory = MemoryOf(flKind);
    return ulMemory == blt_kind::kLocal || ulMemory == blt_kind::kAgp || ulMemory == blt_kind::kBus;
}

bool IsPaged(const BltRequest& request) {
    return (request.flSrcKind | request.flDstKind) & blt_kind::kPageList;
}

bool IsStretch(const BltRequest& request) {
    return request.flRequest != 0;
}

bool HasOwnTargetFormat(const BltRequest& request) {
    return request.flRequest & blt_request::kOwnTargetFormat;
}

// What the client must get right before anything of its is looked at more closely.
bool IsWellFormed(const BltRequest& request) {
    if (!IsKnownMemory(request.flSrcKind) || !IsKnownMemory(request.flDstKind)) return false;
    if (!FindDepth(request.cBitsPerPixel)) return false;
    if (!request.cjWidth || !request.cLines || !request.cjSrcPitch || !request.cjDstPitch) return false;
    return !HasOwnTargetFormat(request) ||
           (FindDepth(request.cDstBitsPerPixel) && request.cjDstWidth && request.cDstLines);
}

// One end of the copy, in pixels from the start of its first line.
struct Side {
    ULONG flKind;
    ULONG ulBase;  // the client's address without the offset bits: a video-memory offset, or on the bus
    ULONG cjPixel;
    ULONG cPitch;
    ULONG xFirst;
    ULONG cx;
    ULONG cy;
};

ULONG MemoryTag(ULONG flKind) {
    switch (MemoryOf(flKind)) {
        case blt_kind::kAgp: return origin::kSpaceMask;
        case blt_kind::kBus: return origin::kBusMemory;
        default: return 0;
    }
}

ULONG TaggedAddress(const Side& side) {
    return side.ulBase | MemoryTag(side.flKind);
}

// How the request gives one end: the address words and the offset bits of the local one, and the extent.
struct SideWords {
    ULONG flKind;
    ULONG ulLocal;
    ULONG ulOther;
    ULONG cjOffsetUnit;
    ULONG cBitsPerPixel;
    ULONG cjPitch;
    ULONG cjWidth;
    ULONG cLines;
};

Side SideOf(const SideWords& words) {
    const ULONG cjPixel = words.cBitsPerPixel / 8;
    const ULONG ulAddress = MemoryOf(words.flKind) == blt_kind::kLocal ? words.ulLocal : words.ulOther;
    return {.flKind = words.flKind,
            .ulBase = ulAddress & ~(words.cjOffsetUnit - 1),
            .cjPixel = cjPixel,
            .cPitch = words.cjPitch / cjPixel,
            .xFirst = (words.ulLocal & (words.cjOffsetUnit - 1)) / cjPixel,
            .cx = words.cjWidth / cjPixel,
            .cy = words.cLines};
}

Side SourceOf(const BltRequest& request) {
    return SideOf({request.flSrcKind, request.ulSrcLocal, request.ulSrcOther, kSrcOffsetBytes,
                   request.cBitsPerPixel, request.cjSrcPitch, request.cjWidth, request.cLines});
}

Side TargetOf(const BltRequest& request) {
    if (!HasOwnTargetFormat(request)) {
        return SideOf({request.flDstKind, request.ulDstLocal, request.ulDstOther, kDstOffsetBytes,
                       request.cBitsPerPixel, request.cjDstPitch, request.cjWidth, request.cLines});
    }
    return SideOf({request.flDstKind, request.ulDstLocal, request.ulDstOther, kDstOffsetBytes,
                   request.cDstBitsPerPixel, request.cjDstPitch, request.cjDstWidth, request.cDstLines});
}

RECTL RectOf(const Side& side) {
    return {static_cast<LONG>(side.xFirst), 0, static_cast<LONG>(side.xFirst + side.cx),
            static_cast<LONG>(side.cy)};
}

// The bytes past the base that the side reaches; the texture engine reads whole lines.
ULONGLONG ReachOf(const Side& side, bool bWholeLines) {
    const ULONGLONG cLastLine = ULONGLONG{side.cPitch} * (side.cy - 1);
    const ULONGLONG cInLastLine =
        std::max<ULONGLONG>(ULONGLONG{side.xFirst} + side.cx, bWholeLines ? side.cPitch : 0);
    return (cLastLine + cInLastLine) * side.cjPixel;
}

bool LiesWithin(ULONGLONG ullStart, ULONGLONG ullEnd, ULONGLONG ullRangeStart, ULONGLONG cjRange) {
    return ullStart >= ullRangeStart && ullEnd <= ullRangeStart + cjRange;
}

bool LiesInAgpHeap(const PDEV& pdev, ULONGLONG ullStart, ULONGLONG ullEnd) {
    const NonLocalHeap& agp = pdev.directDraw.agp;
    if (!pdev.bAgp || !agp.pHeapList || !agp.fpGARTDev) return false;
    const VIDEOMEMORY& heap = agp.pHeapList[agp.iHeap];
    return LiesWithin(ullStart, ullEnd, agp.fpGARTDev, ULONGLONG{heap.fpEnd} - heap.fpStart + 1);
}

// Its pages are not neighbours on the bus, so a copy that names them by address stays within one.
bool LiesInLockedPage(const PDEV& pdev, ULONGLONG ullStart, ULONGLONG ullEnd) {
    constexpr ULONG kEntryAttributes = 0x7;
    const auto holds = [&](const PageList& list) {
        return std::ranges::any_of(std::span{list.pEntries, list.cEntries}, [&](ULONG ulEntry) {
            return LiesWithin(ullStart, ullEnd, ulEntry & ~kEntryAttributes, kPageSize);
        });
    };
    return pdev.directDraw.zlm4Pages.Find(holds) != nullptr;
}

bool LiesInItsMemory(const PDEV& pdev, const Side& side, bool bWholeLines) {
    const ULONGLONG ullStart = side.ulBase + ULONGLONG{side.xFirst} * side.cjPixel;
    const ULONGLONG ullEnd = side.ulBase + ReachOf(side, bWholeLines);
    switch (MemoryOf(side.flKind)) {
        case blt_kind::kLocal: return LiesWithin(ullStart, ullEnd, 0, pdev.mode.cjVideoMemory);
        case blt_kind::kAgp: return LiesInAgpHeap(pdev, ullStart, ullEnd);
        case blt_kind::kBus: return LiesInLockedPage(pdev, ullStart, ullEnd);
        default: return false;
    }
}

bool IsWholePixels(const Side& side) {
    return side.cx != 0 && side.cy != 0;
}

bool FitsBlitSource(const Side& side) {
    return ULONGLONG{side.xFirst} + side.cx <= kLargestSourceReach && side.cPitch <= kLargestSourceReach;
}

bool FitsBlitTarget(const Side& side) {
    return side.cPitch <= kTargetPitchMask && side.xFirst + ULONGLONG{side.cx} - 1 <= kLargestCoordinate &&
           side.cy <= kLargestCoordinate;
}

BlitSource AsTexture(const BltRequest& request, const Side& side) {
    const bool bYuv = request.flRequest & blt_request::kFromYuv;
    return {TaggedAddress(side), static_cast<LONG>(side.cPitch), request.cBitsPerPixel,
            bYuv ? TextureFormat::Yuy2 : FindDepth(request.cBitsPerPixel)->format, RectOf(side)};
}

BlitTarget AsTarget(const PDEV& pdev, const Side& side) {
    const RECTL rcl = RectOf(side);
    return {TargetChipAddress(pdev, TaggedAddress(side)), static_cast<LONG>(side.cPitch), side.cjPixel * 8,
            rcl, rcl};
}

bool CanStretch(const BltRequest& request, const Side& src, const Side& dst) {
    return CanBeTexture(AsTexture(request, src)) && TargetPixelFormat(dst.cjPixel * 8) && FitsBlitTarget(dst);
}

bool CanCopyDirect(const Side& src, const Side& dst) {
    return FitsBlitSource(src) && FitsBlitTarget(dst);
}

BlitParams StretchParams(const BltRequest& request) {
    const ULONG fl = request.flRequest;
    BlitParams params{.fl = blit::kFence};
    if (fl & blt_request::kMirrorX) params.fl |= blit::kMirrorX;
    if (fl & blt_request::kMirrorY) params.fl |= blit::kMirrorY;
    if (fl & blt_request::kNearest) {
        params.filter = BlitFilter::Nearest;
    } else if (fl & blt_request::kBilinear) {
        params.filter = BlitFilter::Bilinear;
    } else if (fl & blt_request::kAveraging) {
        params.filter = BlitFilter::Averaging;
    }
    return params;
}

void CopyDirect(PDEV& pdev, const BltRequest& request, const Side& src, const Side& dst,
                DdSurfaceRecord* pStamped) {
    const ULONG ulFormat = FindDepth(request.cBitsPerPixel)->ulPixelFormat;
    const RECTL rclDst = RectOf(dst);
    StreamBatch out{pdev, kDirectRoom};
    out.Packet<Reg::TargetOrigin, Reg::SourceOrigin, Reg::PixelFormat, Reg::TargetPitch>(
        TargetChipAddress(pdev, TaggedAddress(dst)), TaggedAddress(src), ulFormat, dst.cPitch);
    out.Packet<Reg::SourceStart, Reg::SourceEnd, Reg::SourcePitch, Reg::XBounds>(
        src.xFirst, src.xFirst + src.cx - 1, src.cPitch, InclusiveXWord(rclDst));
    out.Packet<Reg::Length, Reg::Y, Reg::Direction, Start(Reg::DrawControl)>(dst.cy, 0, 0, kCopyControl);
    out.EnsureRoom(kFenceRoom);
    out.Fence({pStamped});
}

// The line of the source goes into the pages piece by piece, each piece within one page.
void CopyIntoPages(PDEV& pdev, const Side& src, const PageList& pages, ULONG cjFirst, ULONG cjPitch) {
    const LONG cjLine = src.cx * src.cjPixel;
    StreamBatch out{pdev, kPagedSetUpRoom};
    out.Packet<Reg::PixelFormat, Reg::PlaneMask, Reg::Direction, Reg::SourceOrigin>(
        pixel_format::kOneByte, kAllPlanes, 0, TaggedAddress(src));
    for (ULONG iLine = 0; iLine < src.cy; ++iLine) {
        const ULONG cjSrc = (iLine * src.cPitch + src.xFirst) * src.cjPixel;
        out.EnsureRoom(kPagedLineRoom);
        ForEachPagePiece({pages.pEntries, pages.cEntries}, ULONGLONG{cjFirst} + ULONGLONG{iLine} * cjPitch,
                         cjLine, [&](const PagePiece& piece) {
                             const ULONG cjStart = cjSrc + piece.cjInLine;
                             out.Packet<Reg::SourceStart, Reg::SourceEnd, Reg::TargetOrigin, Reg::XBounds>(
                                 cjStart, cjStart + piece.cj - 1, piece.ulOrigin,
                                 PackHalves(piece.cjInPage + piece.cj - 1, piece.cjInPage));
                             out.Packet<Reg::Length, Reg::Y, Start(Reg::DrawControl)>(1, 0, kCopyControl);
                         });
        out.Submit();
    }
}

const PageList* FindLockedPages(const PDEV& pdev, ULONG ulAddress) {
    return pdev.directDraw.zlm4Pages.Find(
        [&](const PageList& list) { return reinterpret_cast<ULONG_PTR>(list.pvAddress) == ulAddress; });
}

// Lines from video or AGP memory into the pages of a ZLM4 surface, which the request names by its address.
DWORD BltRequestPaged(PDEV& pdev, DD_BLTDATA& data, const BltRequest& request) {
    const bool bHandled = MemoryOf(request.flSrcKind) & (blt_kind::kLocal | blt_kind::kAgp) &&
                          !(request.flSrcKind & blt_kind::kPageList) &&
                          request.flDstKind & blt_kind::kPageList && !HasOwnTargetFormat(request);
    if (!bHandled) return DDHAL_DRIVER_NOTHANDLED;

    const Side src = SourceOf(request);
    const PageList* const pPages = FindLockedPages(pdev, request.ulDstOther);
    const ULONG cjFirst = request.ulDstLocal & (kDstOffsetBytes - 1);
    const ULONGLONG cjReach =
        cjFirst + ULONGLONG{request.cjDstPitch} * (src.cy - 1) + ULONGLONG{src.cx} * src.cjPixel;
    const bool bFits = pPages && IsWholePixels(src) && LiesInItsMemory(pdev, src, false) &&
                       ReachOf(src, false) <= kLargestSourceReach &&
                       cjReach <= ULONGLONG{pPages->cEntries} * kPageSize;
    if (!bFits) return Handled(data, E_INVALIDARG);
    if (!DdAcquireStream(pdev)) return Handled(data, E_FAIL);

    CopyIntoPages(pdev, src, *pPages, cjFirst, request.cjDstPitch);
    return Handled(data);
}

DWORD BltRequestDirect(PDEV& pdev, DD_BLTDATA& data, const BltRequest& request) {
    const Side src = SourceOf(request), dst = TargetOf(request);
    const bool bStretch = IsStretch(request);
    const bool bFits = IsWholePixels(src) && IsWholePixels(dst) && LiesInItsMemory(pdev, src, bStretch) &&
                       LiesInItsMemory(pdev, dst, false) &&
                       (bStretch ? CanStretch(request, src, dst) : CanCopyDirect(src, dst));
    if (!bFits) return Handled(data, E_INVALIDARG);
    if (!DdAcquireStream(pdev)) return Handled(data, E_FAIL);

    DdSurfaceRecord* const pStamped = RecordOf(data.lpDDDestSurface);
    if (bStretch) {
        DdEngineBlit(pdev, AsTexture(request, src), AsTarget(pdev, dst), StretchParams(request));
        StampSurface(*pStamped, pdev.pAdapterShared->ulFenceCounter);
    } else {
        CopyDirect(pdev, request, src, dst, pStamped);
    }
    return Handled(data);
}

}  // namespace

DWORD RunBltRequest(PDEV& pdev, DD_BLTDATA& data, const BltRequest& request) {
    if (!HasDirectDrawStream(pdev)) return Handled(data, E_FAIL);
    if (!IsWellFormed(request)) return Handled(data, E_INVALIDARG);
    return IsPaged(request) ? BltRequestPaged(pdev, data, request) : BltRequestDirect(pdev, data, request);
}
