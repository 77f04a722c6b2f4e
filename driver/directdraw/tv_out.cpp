/*
 * Shows video on a TV by copying frames of the source surface into a ring of buffers and starting
 * the second CRTC on the newest. The steps build on each other: setup picks the format and asks
 * the display configuration for the TV's size, enabling allocates the buffers from that, and
 * updates, flips and unlocks then bring frames, of which the first sets the TV's mode. The flags
 * in dwTvState record how far this has gone, and without kOn no frame is taken. The last functions
 * choose the overlay limits that suit the TV.
 */
#include "directdraw/tv_out.h"

#include <algorithm>

#include "core/pdev.h"
#include "core/pool.h"
#include "core/rect.h"
#include "core/timing.h"
#include "directdraw/engine_access.h"
#include "directdraw/plane_stretch.h"
#include "directdraw/second_start_queue.h"
#include "directdraw/surface_record.h"
#include "display_config/display_config.h"
#include "display_config/private_escape.h"

namespace {

constexpr ULONG kDefaultTvBits = 32;
constexpr ULONG kPackedLineBytesPerPixel = 4;
constexpr ULONG kPalLines = 576;
constexpr ULONG kNtscLines = 480;
// The widths of a line of broadcast video: the full one and the one that leaves out the blanking's edges.
constexpr ULONG kBroadcastWidth = 720;
constexpr ULONG kBroadcastVisibleWidth = 704;
constexpr ULONG kTvEncoderHandle = 0x12345678;  // there is one encoder, and nothing to open
constexpr ULONG kTvBufferAlignment = 64;
constexpr BYTE kNoChroma = 128;

// KinoraPreserveAspect.
constexpr ULONG kFillTv = 1;
constexpr ULONG kAspectOfSize = 2;
constexpr ULONG kAspectOfWindow = 3;
// KinoraSyncMethod.
constexpr ULONG kFrameOnUnlock = 2;

// The frame rate is measured over so many frames, in hundredths of a frame per second.
constexpr ULONG kMeasuredFrames = 30;
// Exclusive at both ends: for 25 frames a second, rates from 23.01 to 26.99 pass.
constexpr ULONG kRateTolerance = 200;
// Indexed by dwTvStandard. There is no entry for Fields, and TvOutputFrame measures nothing then.
constexpr ULONG kRateOf[] = {2500, 3000};

// A crop wider than this is copied in two passes, split at this column of the picture.
constexpr LONG kWidestPass = 512;

// The request and reply of the display configuration's TV test.
constexpr ULONG kTestCode = 0x80001;
constexpr ULONG kTestRequestBytes = 44;
constexpr ULONG kTestReplyBytes = 32;
constexpr ULONG kPlanarQueryBits = 0x20000;
constexpr ULONG kTvBufferCount = 3;
constexpr ULONG kFramesReserved = 4;
// The escape frame's own words, before those of the request.
enum FrameWord : ULONG { kCode = 0, kRequestBytes = 1, kReplyBytes = 2 };
constexpr ULONG kThirtyFrames = 1;

TvOutState& TvOf(PDEV& pdev) {
    return pdev.directDraw.tv;
}

bool IsPrescalingOn(const PDEV& pdev) {
    return pdev.d3d.pBlock->options.bPrescaling;
}

bool IsOn(const TvOutState& tv) {
    return tv.dwTvState & tv_state::kOn;
}

// TV formats of 32-bit RGB and of YV12 keep to the deep limit, as their overlay does.
const LimitTriple& LimitOfFormat(const PDEV& pdev, TvFormat format) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    return format == TvFormat::Rgb32 || format == TvFormat::Planar ? overlay.activeLimitDeep
                                                                   : overlay.activeLimitOther;
}

bool IsPackedTvSource(DWORD dwFourCC) {
    return dwFourCC == four_cc::kYuy2 || dwFourCC == four_cc::kIf09 || dwFourCC == four_cc::kZlm6;
}

TvFormat TvFormatOf(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const DDPIXELFORMAT& format = surface.lpGbl->ddpfSurface;
    // The FourCC goes first, since only without one do the bit count and the masks describe RGB.
    // Any code but UYVY and YV12 is taken for packed data and read as YUY2.
    if (const DWORD dwFourCC = FourCCOf(format)) {
        if (dwFourCC == four_cc::kUyvy) return TvFormat::PackedOther;
        if (dwFourCC == four_cc::kYv12) return TvFormat::Planar;
        return TvFormat::Packed;
    }
    const ULONG cBits = pdev.mode.cBitsPerPixel;
    if (HasOwnFormat(surface)) {
        if (format.dwRGBBitCount == 16)
            return format.dwGBitMask == rgb_mask::kGreen555 ? TvFormat::Rgb555 : TvFormat::Rgb565;
        return TvFormat::Rgb32;
    }
    if (cBits == 15) return TvFormat::Rgb555;
    return cBits == 16 ? TvFormat::Rgb565 : TvFormat::Rgb32;
}

TextureFormat TextureFormatOf(TvFormat format) {
    switch (format) {
        case TvFormat::Rgb555: return TextureFormat::Rgb555;
        case TvFormat::Rgb32: return TextureFormat::Argb8888;
        case TvFormat::Packed: return TextureFormat::Yuy2;
        case TvFormat::PackedOther: return TextureFormat::Uyvy;
        default: return TextureFormat::Rgb565;
    }
}

ULONG AcquireTvEncoder() {
    return kTvEncoderHandle;
}

void ReleaseTvEncoder(ULONG) {}

void CopyKinoraOptions(PDEV& pdev, TvOutState& tv) {
    const DriverOptions& options = pdev.options;
    tv.dwKinoraFieldScaling = options.ulKinoraFieldScaling;
    tv.dwKinoraSyncMethod = options.ulKinoraSyncMethod;
    tv.dwKinoraPreserveAspect = options.ulKinoraPreserveAspect;
    tv.dwKinoraPreserveCrop = options.ulKinoraPreserveCrop;
    tv.dwTvAspect = options.ulKinoraAspectRatio;
}

void UseDefaultKinoraOptions(TvOutState& tv, ULONG cRows) {
    tv.dwKinoraFieldScaling = 0;
    tv.dwKinoraSyncMethod = kFrameOnUnlock;
    tv.dwKinoraPreserveAspect = kFillTv;
    tv.dwKinoraPreserveCrop = 0;
    // Goes by the source's height; a successful query overwrites it.
    tv.dwTvStandard = cRows == kPalLines ? TvStandard::Frames25 : TvStandard::Frames30;
}

ULONG TvBufferBytesOf(const TvOutState& tv) {
    // dwTvPitch counts pixels. With a pitch of 768 and 576 lines a plane has 442368 of them, which
    // makes 663552 bytes in three planes and 1769472 bytes at 32 bits.
    const ULONG cjPlane = tv.dwTvHeight * tv.dwTvPitch;
    return tv.dwTvFormat == TvFormat::Planar ? cjPlane * 3 / 2 : cjPlane * (tv.dwTvBpp / 8);
}

// Black, and for three planes chroma that has no colour.
void ClearTvBuffer(const TvOutState& tv, const DdSurfaceRecord& record) {
    const ULONG cjAll = TvBufferBytesOf(tv);
    const ULONG cjBlack = tv.dwTvFormat == TvFormat::Planar ? tv.dwTvHeight * tv.dwTvPitch : cjAll;
    std::fill_n(record.pvCpu, cjBlack, BYTE{0});
    // Chroma of zero would show as green. With a packed format cjBlack is everything, and this
    // fills nothing.
    std::fill_n(record.pvCpu + cjBlack, cjAll - cjBlack, kNoChroma);
}

void FreeTvBuffer(PDEV& pdev, TvBufferSlot& slot) {
    if (!slot.pRecord) return;
    FreeVideoMemory(pdev, slot.pRecord->pAllocation);
    PoolFree(slot.pRecord);
}

bool AllocTvBuffer(PDEV& pdev, TvOutState& tv, TvBufferSlot& slot, const SurfaceLayout& layout) {
    const ULONG cjBuffer = TvBufferBytesOf(tv);
    // Taken before the record, and given back here if the record fails, since FreeTvBuffer cannot
    // see memory that has no record.
    VidMemAllocation* pAllocation = AllocateVideoMemory(pdev, cjBuffer, kTvBufferAlignment, vidmem::kLocal);
    if (!pAllocation) return false;
    slot.pRecord = PoolAlloc<DdSurfaceRecord>();
    if (!slot.pRecord) {
        FreeVideoMemory(pdev, pAllocation);
        return false;
    }
    InitSurfaceRecord(pdev, *slot.pRecord, false, pAllocation->ulChipAddr, layout);
    slot.pRecord->pAllocation = pAllocation;
    // An empty rectangle differs from any real picture, so TvCopyFrame treats the first frame as a
    // move.
    slot.rclDrawn = {};
    ClearTvBuffer(tv, *slot.pRecord);
    return true;
}

SIZEL TvBufferSize(const TvOutState& tv) {
    return {static_cast<LONG>(tv.dwTvWidth), static_cast<LONG>(tv.dwTvHeight)};
}

bool AllocTvBufferPacked(PDEV& pdev, TvOutState& tv, TvBufferSlot& slot) {
    const ULONG cBits = tv.dwTvBpp;
    return AllocTvBuffer(
        pdev, tv, slot,
        {TvBufferSize(tv), static_cast<LONG>(tv.dwTvPitch * cBits / 8), cBits, cBits, four_cc::kNone});
}

// Luma of one byte a pixel, then the two chroma planes below it.
bool AllocTvBufferPlanar(PDEV& pdev, TvOutState& tv, TvBufferSlot& slot) {
    constexpr ULONG kLumaBits = 8;
    return AllocTvBuffer(pdev, tv, slot,
                         {TvBufferSize(tv), static_cast<LONG>(tv.dwTvPitch), kLumaBits, 0, four_cc::kYv12});
}

bool AllocTvBuffers(PDEV& pdev) {
    TvOutState& tv = TvOf(pdev);
    const auto pfnAlloc = tv.dwTvFormat == TvFormat::Planar ? AllocTvBufferPlanar : AllocTvBufferPacked;
    for (TvBufferSlot& slot : tv.aSlots) {
        if (pfnAlloc(pdev, tv, slot)) continue;
        for (TvBufferSlot& made : tv.aSlots) FreeTvBuffer(pdev, made);
        tv.dwTvState &= ~tv_state::kOn;
        return false;
    }
    return true;
}

// At the thirtieth frame, whether the video keeps to the TV's rate closely enough for the start to be
// written in the field that shows it.
void MeasureFrameRate(PDEV& pdev, TvOutState& tv) {
    TvFrameRate& shared = pdev.pAdapterShared->tvFrameRate;
    // The first frame starts the clock and zeroes the shared times, which stay zero until the
    // thirtieth frame fills them in.
    if (tv.cFrames == 0) {
        tv.llStart = GetTimeStamp();
        shared.llEnd = shared.llTicksPerMs = 0;
        if (shared.ulMeasured) {
            shared.ulMeasured = 0;
            std::ranges::fill(shared.aulMeasures, 0);
        }
    }
    if (++tv.cFrames < kMeasuredFrames) return;

    tv.llEnd = GetTimeStamp();
    const LONGLONG llFrequency = TicksPerSecond();
    const ULONGLONG ullHundredths = llFrequency ? (tv.llEnd - tv.llStart) * 100 / llFrequency : 0;
    shared.llEnd = tv.llEnd;
    shared.llTicksPerMs = llFrequency / 1000;
    tv.flFieldSync = 0;
    // No time measured says nothing of the rate.
    if (ullHundredths != 0) {
        // If 120 hundredths of a second have passed, 30 * 10000 / 120 gives 2500, which is 25
        // frames a second.
        const LONGLONG llRate = static_cast<LONGLONG>(tv.cFrames * 10000ull / ullHundredths);
        const LONGLONG llTarget = kRateOf[static_cast<ULONG>(tv.dwTvStandard)];
        if (llRate - llTarget < kRateTolerance && llTarget - llRate < kRateTolerance) {
            // StartOfBuffer puts this into the starts that follow, until the next measurement
            // ends.
            tv.flFieldSync = second_start::kEarlyFieldOnly;
        }
    }
    tv.cFrames = 0;
}

// Both fields of an interleaved frame lie in one surface, so its second flip names the memory that
// was copied last. A TV that takes whole frames has both fields already; one that takes fields
// needs a copy for each.
bool IsInterleavedRepeat(const TvOutState& tv, const DD_SURFACE_LOCAL& surface) {
    return surface.lpSurfMore->dwOverlayFlags & DDOVER_INTERLEAVED &&
           surface.lpGbl->fpVidMem == tv.fpTvLastSource && tv.dwTvStandard != TvStandard::Fields;
}

BlitParams TvParams(bool bLast) {
    return {bLast ? blit::kFence : 0};
}

ULONG TargetBits(const TvOutState& tv) {
    return tv.dwTvBpp;
}

void TvCopyPacked(PDEV& pdev, const TvOutState& tv, const DdSurfaceRecord& source,
                  const DdSurfaceRecord& buffer) {
    const BlitSource from{source.ulChipAddrTagged, source.lPitchPixels, source.dwBpp,
                          TextureFormatOf(tv.dwTvFormat), tv.rcTvCrop};
    const FieldRule rule{tv.bBob && tv.bFirstField, tv.bInterleaved};
    const RECTL& rclPicture = tv.rcTvPicture;
    const auto Pass = [&](const RECTL& rclClip, bool bLast) {
        RECTL rclDrawn;
        if (!IntersectRect(rclPicture, rclClip, rclDrawn)) return;
        // The whole picture goes along with the part to draw, so that both passes scale alike and
        // meet at the split.
        StretchPlane(pdev, from, rule,
                     {buffer.ulChipAddr, buffer.lPitchPixels, TargetBits(tv), rclPicture, rclDrawn},
                     TvParams(bLast));
    };
    // A crop of 720 columns shown over a picture from 0 to 720 is drawn from 0 to 512 and then
    // from 512 to 720.
    if (Width(tv.rcTvCrop) <= kWidestPass) return Pass(rclPicture, true);
    Pass({rclPicture.left, rclPicture.top, kWidestPass, rclPicture.bottom}, false);
    Pass({kWidestPass, rclPicture.top, rclPicture.right, rclPicture.bottom}, true);
}

// One field fills the whole picture.
void TvCopyPackedFields(PDEV& pdev, const TvOutState& tv, const DdSurfaceRecord& source,
                        const DdSurfaceRecord& buffer) {
    const BlitSource from{source.ulChipAddrTagged, source.lPitchPixels, source.dwBpp,
                          TextureFormatOf(tv.dwTvFormat), tv.rcTvCrop};
    StretchPlane(pdev, from, {tv.bBob && tv.bFirstField, true},
                 {buffer.ulChipAddr, buffer.lPitchPixels, TargetBits(tv), tv.rcTvPicture, tv.rcTvPicture},
                 TvParams(true));
}

void CopyPlanes(PDEV& pdev, const TvOutState& tv, const DdSurfaceRecord& source,
                const DdSurfaceRecord& buffer, bool bOneField) {
    const FieldRule rule{tv.bBob && tv.bFirstField, bOneField || tv.bInterleaved};
    StretchPlanes(pdev, SourcePlanesOf(source, source.dwHeight), tv.rcTvCrop, rule,
                  TargetPlanesOf(buffer, tv.dwTvHeight), tv.rcTvPicture, tv.rcTvPicture,
                  {blit::kFence, BlitFilter::Nearest});
}

void TvCopyPlanar(PDEV& pdev, const TvOutState& tv, const DdSurfaceRecord& source,
                  const DdSurfaceRecord& buffer) {
    CopyPlanes(pdev, tv, source, buffer, false);
}

// One field fills the whole picture.
void TvCopyPlanarFields(PDEV& pdev, const TvOutState& tv, const DdSurfaceRecord& source,
                        const DdSurfaceRecord& buffer) {
    CopyPlanes(pdev, tv, source, buffer, true);
}

void TvCopyFrame(PDEV& pdev, TvOutState& tv, const DdSurfaceRecord& source) {
    TvBufferSlot& slot = tv.aSlots[tv.dwTvBuffer];
    const DdSurfaceRecord& buffer = *slot.pRecord;
    DdAcquireEngine(pdev);
    // The bars beside a moved or resized picture would keep old pixels. Each slot remembers its
    // own rectangle, so after one change each buffer is cleared when its turn comes.
    if (slot.rclDrawn != tv.rcTvPicture) {
        // ClearTvBuffer writes with the CPU, past the engine, so the chip must have finished with
        // the buffer. The wait itself expects the engine to be held, hence the acquire above.
        WaitForSurfaceIdle(pdev, buffer);
        ClearTvBuffer(tv, buffer);
        slot.rclDrawn = tv.rcTvPicture;
    }
    const bool bFields = tv.dwKinoraFieldScaling != 0;
    if (tv.dwTvFormat == TvFormat::Planar) {
        return bFields ? TvCopyPlanarFields(pdev, tv, source, buffer)
                       : TvCopyPlanar(pdev, tv, source, buffer);
    }
    if (bFields) return TvCopyPackedFields(pdev, tv, source, buffer);
    TvCopyPacked(pdev, tv, source, buffer);
}

// The second CRTC shows the buffer from its next field, both fields of it unless the TV takes fields.
SecondCrtcStart StartOfBuffer(const TvOutState& tv, ULONG cjOffset) {
    constexpr FLONG kThreePlanes = 0x3F;
    const FLONG flSync = tv.flFieldSync;
    if (tv.dwTvFormat == TvFormat::Planar) {
        const ULONG cjLine = tv.dwTvPitch;
        const ULONG cjLuma = cjLine * tv.dwTvHeight;
        // With a pitch of 768 and 576 lines, luma takes 442368 bytes and each chroma plane 110592,
        // so the second chroma plane starts 552960 bytes into the buffer.
        const ULONG cjSecondChroma = cjOffset + cjLuma + cjLuma / 4;
        // For each plane the address of the second line comes before that of the first, one for
        // each field. The second chroma plane is passed ahead of the first, as YV12 keeps V before
        // U.
        return {flSync | kThreePlanes,
                {cjOffset + cjLine, cjOffset, cjSecondChroma + cjLine / 2, cjSecondChroma,
                 cjOffset + cjLuma + cjLine / 2, cjOffset + cjLuma}};
    }
    if (tv.dwTvStandard == TvStandard::Fields) return {flSync | second_start::kOneField, {cjOffset}};
    const ULONG cjLine = tv.dwTvPitch * kPackedLineBytesPerPixel;
    // The other field begins one line down, 3072 bytes at a pitch of 768.
    return {flSync | second_start::kBothFields, {cjOffset + cjLine, cjOffset}};
}

bool SetTvMode(PDEV& pdev, TvOutState& tv) {
    // The mode is set with the first frame and then kept until TvOutDisable.
    if (tv.dwTvState & tv_state::kModeSet) return true;
    if (!TvOutConfigure(pdev, {true, false, tv.dwTvWidth, tv.dwTvHeight, tv.dwTvBpp, tv.dwTvFormat, 0, 0})) {
        // With kOn gone, later frames are ignored instead of trying the mode again.
        tv.dwTvState &= ~tv_state::kOn;
        return false;
    }
    tv.dwTvState |= tv_state::kModeSet;
    return true;
}

void ShowNextBuffer(PDEV& pdev, TvOutState& tv, const DdSurfaceRecord& source) {
    // Moves on before drawing, so that the copy does not go over the buffer shown last. After
    // TvOutEnable the first frame lands in slot 1.
    tv.dwTvBuffer = (tv.dwTvBuffer + 1) % kTvBuffers;
    TvCopyFrame(pdev, tv, source);
    const ULONG cjOffset = tv.aSlots[tv.dwTvBuffer].pRecord->ulChipAddr;
    FlipShared& flip = pdev.pAdapterShared->flip;
    // The last two addresses are kept, because TvOutGetFlipStatus treats either of them as part of
    // a pending flip.
    flip.fpFlipFrom2 = flip.fpFlipTo2;
    flip.fpFlipTo2 = cjOffset;
    // The mode is set only once a frame has been sent to the buffer.
    if (!SetTvMode(pdev, tv)) return;
    if (pdev.pConfig->bTvVideoActive) QueueSecondCrtcStart(pdev, StartOfBuffer(tv, cjOffset));
}

struct ConfigFrame {
    EscRequest request;
    EscReply reply;
};

// A TV gets 32 bits and whole frames, at the rate its switch gives; any other output takes the
// depth of its pending mode, single fields and a 4:3 shape. The buffers are later made from the
// width, height and pitch kept here.
void KeepQueryReply(TvOutState& tv, EscReply& reply) {
    tv.dwTvWidth = reply[test_config::kPendingWidth];
    tv.dwTvHeight = reply[test_config::kPendingHeight];
    tv.dwTvPitch = reply[test_config::kPendingPitch];
    if (reply[test_config::kOutputIsTv]) {
        tv.dwTvBpp = kDefaultTvBits;
        tv.dwTvStandard =
            reply[test_config::kTvSwitch] == kThirtyFrames ? TvStandard::Frames30 : TvStandard::Frames25;
        return;
    }
    tv.dwTvBpp = reply[test_config::kPendingDepth];
    tv.dwTvStandard = TvStandard::Fields;
    tv.dwTvAspect = kFourByThree;
}

}  // namespace

// A query leaves out the size and keeps the reply in the TV state; without bQuery the size and
// depth are sent, and only success or failure comes back. TvOutDisable passes an empty request to
// turn the output off.
bool TvOutConfigure(PDEV& pdev, const TvConfigureRequest& request) {
    // Both frames together are larger than a stack frame may be.
    PoolPtr<ConfigFrame> pFrame{PoolAlloc<ConfigFrame>()};
    if (!pFrame) return false;
    ULONG* const pul = pFrame->request.aulWords;
    pul[kCode] = kTestCode;
    pul[kRequestBytes] = kTestRequestBytes;
    pul[kReplyBytes] = kTestReplyBytes;
    pul[test_config::kOn] = request.bEnable;
    pul[test_config::kOnCopy] = request.bQuery;
    if (!request.bQuery) {
        pul[test_config::kVideoWidth] = request.cx;
        pul[test_config::kVideoHeight] = request.cy;
        pul[test_config::kVideoDepth] = request.cBitsPerPixel;
    } else {
        pul[test_config::kVideoDepth] =
            request.format == TvFormat::Planar ? kPlanarQueryBits : kDefaultTvBits;
    }
    if (request.bEnable) {
        pul[test_config::kVideoBuffers] = kTvBufferCount;
        // Asks for four frames and the extra: for YUY2 of 720 by 576 that is 4 * 829440 bytes and
        // what TvBufferSizes adds. SetTvMode passes zero for both, and so asks for none.
        pul[test_config::kVideoExtra] = request.cjExtra + kFramesReserved * request.cjFrame;
    }
    EscTestDisplayConfig(pdev, pFrame->request, pFrame->reply);
    if (!pFrame->reply[test_config::kApplied]) return false;
    if (request.bQuery) KeepQueryReply(TvOf(pdev), pFrame->reply);
    return true;
}

TvBufferBytes TvBufferSizes(PDEV& pdev, TvFormat format, ULONG cx, ULONG cy) {
    const ULONG cjPixels = cx * cy;
    ULONG cjFrame;
    switch (format) {
        case TvFormat::Rgb32: cjFrame = cjPixels * 4; break;
        case TvFormat::Planar: cjFrame = cjPixels * 3 / 2; break;
        default: cjFrame = cjPixels * 2; break;
    }
    // Extra room is counted only with prescaling on, and only where the overlay's active limit has
    // a least stretch. The answer thus depends on which limits are active at the time of the call.
    if (!IsPrescalingOn(pdev) || LimitOfFormat(pdev, format).ulMinStretch == 0) return {cjFrame, 0};
    switch (format) {
        case TvFormat::Packed:
        // 720 by 576 pixels make 829440 bytes a frame and 2073600 bytes extra.
        case TvFormat::PackedOther: return {cjFrame, cjFrame / 2 * 5};
        case TvFormat::Planar: return {cjFrame, cjFrame + (cjFrame & ~1u)};
        default: return {cjFrame, cjFrame};
    }
}

// The result is a fixed-point ratio of width to height. Zero means that it cannot be told, and
// TvOutUpdate then leaves the picture alone.
ULONG SourceAspect(const PDEV& pdev, ULONG cx, ULONG cy) {
    const TvOutState& tv = pdev.directDraw.tv;
    switch (tv.dwKinoraPreserveAspect) {
        // By division, 720 by 576 would come out as 1.25 and 720 by 480 as 1.5.
        case kAspectOfSize:
            // The sizes of broadcast video stand for a 4:3 picture whatever their pixels' shape.
            if ((cx == kBroadcastWidth || cx == kBroadcastVisibleWidth) &&
                (cy == kNtscLines || cy == kPalLines))
                return kFourByThree;
            return cy ? (cx << kAspectFraction) / cy : 0;
        case kAspectOfWindow: return tv.dwDestAspect;
        default: return tv.dwTvAspect;
    }
}

// Fits the picture whole into the TV and centres it, with bars above and below or at the sides.
// The smaller aspect is divided by the larger, so the part never exceeds the whole and the divisor
// is never zero.
RECTL TvPictureRect(ULONG cxTv, ULONG cyTv, ULONG ulSourceAspect, ULONG ulTvAspect) {
    const auto Part = [](ULONG cWhole, ULONG ulNumerator, ULONG ulDenominator) {
        // Widened, as a length times a fixed-point aspect can pass 32 bits.
        return static_cast<LONG>(ULONGLONG{cWhole} * ulNumerator / ulDenominator);
    };
    const LONG cx = cxTv, cy = cyTv;
    if (ulTvAspect <= ulSourceAspect) {
        const LONG cyPicture = ulTvAspect < ulSourceAspect ? Part(cyTv, ulTvAspect, ulSourceAspect) : cy;
        const LONG lTop = (cy - cyPicture) / 2;
        return {0, lTop, cx, lTop + cyPicture};
    }
    // A 5:4 source on a 4:3 TV of 720 columns gets 675 of them, from 22 to 697.
    const LONG cxPicture = Part(cxTv, ulSourceAspect, ulTvAspect);
    const LONG lLeft = (cx - cxPicture) / 2;
    return {lLeft, 0, lLeft + cxPicture, cy};
}

void TvOutSetup(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    TvOutState& tv = TvOf(pdev);
    const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    tv.dwTvBpp = kDefaultTvBits;
    if (pdev.options.ulKinoraSupport) {
        // The options go in before the query, whose reply overwrites the standard, and the aspect
        // too when the output is no TV.
        CopyKinoraOptions(pdev, tv);
    } else {
        UseDefaultKinoraOptions(tv, global.wHeight);
    }
    tv.dwTvState = tv_state::kFresh;
    tv.dwTvFormat = TvFormatOf(pdev, surface);
    const TvBufferBytes bytes = TvBufferSizes(pdev, tv.dwTvFormat, global.wWidth, global.wHeight);
    const TvConfigureRequest request{true,           true,          global.wWidth, global.wHeight,
                                     kDefaultTvBits, tv.dwTvFormat, bytes.cjFrame, bytes.cjExtra};
    if (TvOutConfigure(pdev, request)) {
        tv.dwTvState |= tv_state::kConfigured;
    } else {
        tv.dwTvState &= ~tv_state::kOn;
    }
}

void TvOutEnable(PDEV& pdev) {
    TvOutState& tv = TvOf(pdev);
    if (!IsOn(tv)) return;
    tv.hTvEncoder = AcquireTvEncoder();
    if (!tv.hTvEncoder) {
        tv.dwTvState &= ~tv_state::kOn;
        return;
    }
    tv.dwTvState |= tv_state::kEncoderHeld;
    tv.dwTvBuffer = 0;
    tv.aSlots = {};
    // Without buffers kBuffers stays clear, and TvOutputFrame takes no frames.
    if (pdev.options.ulKinoraSupport) {
        if (AllocTvBuffers(pdev)) {
            tv.dwTvState |= tv_state::kBuffers;
        } else {
            ReleaseTvEncoder(tv.hTvEncoder);
            tv.dwTvState = 0;
        }
    }
    FlipShared& flip = pdev.pAdapterShared->flip;
    // Addresses of an earlier session must not be taken for a flip that is pending.
    flip.fpFlipFrom2 = flip.fpFlipTo2 = 0;
    tv.flFieldSync = 0;
}

void TvOutDisable(PDEV& pdev) {
    TvOutState& tv = TvOf(pdev);
    if (tv.dwTvState & tv_state::kModeSet) {
        // A start still queued would show a buffer that is about to be freed. The state is zeroed
        // only afterwards, as TvOutGetFlipStatus answers DD_OK at once without kOn.
        SpinUntil([&] { return TvOutGetFlipStatus(pdev, 0, nullptr) == DD_OK; });
        TvOutConfigure(pdev, {});
        tv.dwTvState &= ~(tv_state::kModeSet | tv_state::kEncoderHeld);
        ReleaseTvEncoder(tv.hTvEncoder);
    }
    tv.dwTvState = 0;
    for (TvBufferSlot& slot : tv.aSlots) FreeTvBuffer(pdev, slot);
}

void TvOutUpdate(PDEV& pdev, const DD_SURFACE_LOCAL& source, const RECTL& rclCrop, const RECTL& rclDest) {
    TvOutState& tv = TvOf(pdev);
    if (!IsOn(tv)) return;
    if (!pdev.options.ulKinoraSupport) {
        tv.dwTvState &= ~tv_state::kOn;
        return;
    }
    // A rectangle without height keeps the last aspect and avoids a division by zero.
    if (Height(rclDest) != 0) tv.dwDestAspect = (Width(rclDest) << kAspectFraction) / Height(rclDest);

    const RECTL rclWhole = RectAt({}, SizeOf(*source.lpGbl));
    tv.rcTvCrop = tv.dwKinoraPreserveCrop == 1 ? rclCrop : rclWhole;
    if (tv.dwKinoraPreserveAspect == kFillTv) {
        tv.rcTvPicture = RectAt({}, {static_cast<LONG>(tv.dwTvWidth), static_cast<LONG>(tv.dwTvHeight)});
    } else {
        const ULONG ulSource = SourceAspect(pdev, Width(tv.rcTvCrop), Height(tv.rcTvCrop));
        // An aspect that cannot be told keeps the picture where it was.
        if (ulSource != 0 && tv.dwTvAspect != 0) {
            tv.rcTvPicture = TvPictureRect(tv.dwTvWidth, tv.dwTvHeight, ulSource, tv.dwTvAspect);
        }
    }
    // Draws at once, so that a new crop or picture need not wait for the next flip.
    TvOutputFrame(pdev, source, nullptr);
}

// The buffers are there only with KinoraSupport, while the other option alone lets a flip come here.
void TvOutputFrame(PDEV& pdev, const DD_SURFACE_LOCAL& source, const DD_FLIPDATA* pFlip) {
    TvOutState& tv = TvOf(pdev);
    const DdSurfaceRecord* const pRecord = RecordOf(&source);
    if (!IsOn(tv) || !(tv.dwTvState & tv_state::kBuffers) || !pRecord) return;
    // Only a flip tells which field comes; frames from an update or an unlock go by what the last
    // flip left.
    if (pFlip) {
        if (IsInterleavedRepeat(tv, source)) return;
        if (tv.dwTvStandard == TvStandard::Fields) {
            const DWORD dwOverlay = source.lpSurfMore->dwOverlayFlags;
            tv.bBob = dwOverlay & DDOVER_BOB;
            tv.bInterleaved = dwOverlay & DDOVER_INTERLEAVED;
            tv.bFirstField = !(pFlip->dwFlags & DDFLIP_EVEN);
        }
    }
    tv.fpTvLastSource = source.lpGbl->fpVidMem;
    // Counts frames that are dropped below as well, since it is the rate of the video that
    // matters.
    if (tv.dwTvStandard != TvStandard::Fields) MeasureFrameRate(pdev, tv);
    // An update or unlock that comes while an earlier start is pending loses its frame, rather
    // than wait for the TV.
    if (TvOutGetFlipStatus(pdev, 0, pFlip) == DD_OK) ShowNextBuffer(pdev, tv, *pRecord);
    tv.dwTvState &= ~tv_state::kNoFrameYet;
}

void TvOutOnUnlock(PDEV& pdev, const DD_UNLOCKDATA& data) {
    TvOutState& tv = TvOf(pdev);
    const OverlayState& overlay = pdev.directDraw.overlay;
    const DD_SURFACE_LOCAL& surface = *data.lpDDSurface;
    if (!IsOn(tv)) return;
    if (RecordOf(&surface) != overlay.pBesSource && overlay.bBesShown) return;
    // Serves video that is written into a surface again and again without flips. The first frame
    // has to come from an update or a flip, which clears kNoFrameYet.
    if (tv.dwKinoraSyncMethod == kFrameOnUnlock && !(tv.dwTvState & tv_state::kNoFrameYet)) {
        TvOutputFrame(pdev, surface, nullptr);
    }
}

HRESULT TvOutGetFlipStatus(PDEV& pdev, FLATPTR fpSurface, const DD_FLIPDATA* pFlip) {
    const TvOutState& tv = TvOf(pdev);
    // A repeat queues no start, so it has nothing to wait for.
    if (pFlip && IsInterleavedRepeat(tv, *pFlip->lpSurfTarg)) return DD_OK;
    if (!IsOn(tv)) return DD_OK;
    const FlipShared& flip = pdev.pAdapterShared->flip;
    // An fpSurface of zero asks about any flip; an address that is neither of the last two
    // buffers' counts as done.
    if (fpSurface != 0 && fpSurface != flip.fpFlipFrom2 && fpSurface != flip.fpFlipTo2) return DD_OK;
    return flip.dwFlipPending2 & flip_pending::kAny ? DDERR_WASSTILLDRAWING : DD_OK;
}

bool IsTvFlipPending(PDEV& pdev) {
    return TvOutGetFlipStatus(pdev, 0, nullptr) != DD_OK;
}

namespace {

// Where the overlay's TV limits stand among those that UpdateOverlayLimits keeps.
enum TvLimit : ULONG { k13 = 2, k21 = 3, k23 = 4, k25 = 5, k28 = 7, k32 = 9 };

struct ActiveLimits {
    LimitTriple deep;
    LimitTriple other;
};

struct TvSource {
    DWORD dwCaps;
    DWORD dwFourCC;
    ULONG cBitsPerPixel;
};

bool HasHighResolutionPanel(const PDEV& pdev) {
    constexpr ULONG kPanelWidth = 1280, kPanelHeight = 1024;
    return pdev.pInfo->ulPanelWidth == kPanelWidth && pdev.pInfo->ulPanelHeight == kPanelHeight;
}

// A TV limit replaces only one of the pair, the one for the source's kind: for YUY2 at 25 frames
// `other` becomes k[k32] while `deep` stays limitB. YV12 shown by fields and unknown codes keep
// both plain limits.
ActiveLimits ChooseTvLimits(const PDEV& pdev, const TvSource& source) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    const auto& k = overlay.aTvLimits;
    const ActiveLimits plain{overlay.limitB, overlay.limitA};
    const TvStandard standard = pdev.directDraw.tv.dwTvStandard;
    const auto ByStandard = [&](ActiveLimits frames25, ActiveLimits frames30, ActiveLimits fields) {
        switch (standard) {
            case TvStandard::Frames25: return frames25;
            case TvStandard::Frames30: return frames30;
            case TvStandard::Fields: return fields;
        }
        return plain;
    };
    const LimitTriple& A = overlay.limitA;
    const LimitTriple& B = overlay.limitB;
    if (!source.dwFourCC) {
        if (source.cBitsPerPixel == 16) return ByStandard({B, k[k32]}, {B, k[k28]}, {B, k[k13]});
        return ByStandard({k[k25], A}, {k[k23], A}, {k[k13], A});
    }
    if (source.dwFourCC == four_cc::kYv12) return ByStandard({k[k25], A}, {k[k23], A}, plain);
    if (IsPackedTvSource(source.dwFourCC) || source.dwFourCC == four_cc::kUyvy) {
        return ByStandard({B, k[k32]}, {B, k[k28]}, {B, k[HasHighResolutionPanel(pdev) ? k21 : k13]});
    }
    return plain;
}

void SelectTvLimits(PDEV& pdev, const TvSource& source) {
    OverlayState& overlay = pdev.directDraw.overlay;
    ActiveLimits limits{overlay.limitB, overlay.limitA};
    if (IsTvVideoSupported(pdev.options) && !(source.dwCaps & DDSCAPS_VIDEOPORT)) {
        // While the TV runs, a question about another surface must not change the limits under it.
        if (IsOn(pdev.directDraw.tv)) return;
        limits = ChooseTvLimits(pdev, source);
    }
    overlay.activeLimitDeep = limits.deep;
    overlay.activeLimitOther = limits.other;
}

}  // namespace

void TvLimitsForCanCreate(PDEV& pdev, const DDSURFACEDESC& desc) {
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    // No surface exists yet, so the flags of the description tell whether the depth is its own or
    // the screen's.
    const ULONG cBits = desc.dwFlags & DDSD_PIXELFORMAT ? format.dwRGBBitCount : pdev.mode.cBitsPerPixel;
    SelectTvLimits(pdev, {desc.ddsCaps.dwCaps, FourCCOf(format), cBits});
}

void TvLimitsForCreate(PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const DDPIXELFORMAT& format = surface.lpGbl->ddpfSurface;
    const ULONG cBits = HasOwnFormat(surface) ? format.dwRGBBitCount : pdev.mode.cBitsPerPixel;
    SelectTvLimits(pdev, {surface.ddsCaps.dwCaps, FourCCOf(format), cBits});
}
