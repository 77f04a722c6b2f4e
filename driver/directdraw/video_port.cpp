/*
 * Turns DirectDraw's video-port calls into register writes for the adapter's capture port.
 * DdVideoPortCreate takes the adapter-wide lock and notes the source's polarity and clocking;
 * DdVideoPortUpdate then works out a complete PortWords from the surfaces and flags before it
 * writes any register. With autoflip the miniport is started and flips the buffers; without it
 * only the first two buffer addresses are written, and DdVideoPortFlip can redirect them.
 * VideoPortState in the PDEV remembers what was programmed, so that a repeated autoflip update
 * leaves a running port alone. DdVideoPortDestroy clears the registers before it gives the lock
 * back.
 */
#include "directdraw/video_port.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "chip/video_port.h"
#include "core/mp_call.h"
#include "core/pdev.h"
#include "core/timing.h"
#include "directdraw/callback_scope.h"
#include "directdraw/four_cc.h"
#include "directdraw/surface_record.h"
#include "platform/miniport_video_port.h"

namespace {

// A capture tool puts this at the start of its first VBI buffer, and the timing word that it wants to see
// programmed in the fifth dword.
constexpr GUID kTimingSignature = {
    0xF2038581, 0x02F0, 0x11D3, {0xB3, 0x11, 0x00, 0x60, 0x08, 0x96, 0x16, 0x6C}};
// The GUID fills four dwords, so the timing is the dword at index 4, and clearing five dwords, 20
// bytes, removes both.
constexpr ULONG kSignatureDwords = 5;

// The lines of vertical blank before each field's picture.
struct BlankLines {
    // In the timing word a goes into the low half and b into the high half.
    ULONG a, b;
};

// Without a VBI height: for a board without a video decoder or input, and for one with them.
constexpr BlankLines kPlainBlank = {4, 5};
constexpr BlankLines kDecoderBlank = {14, 14};
// Each field's count is cut to six bits, so VBI heights up to 126 split without loss: 126 gives 63
// and 63.
constexpr ULONG kVbiLineMask = 63;
constexpr ULONG kTimingLead = 8;

constexpr DWORD kUnitStretch = 1000;  // the bandwidth's scale, in thousandths
constexpr DWORD kPrescaleFactors[] = {2, 4, 8};

PDEV& PdevOf(const DD_DIRECTDRAW_LOCAL* lpDD) {
    return *lpDD->lpGbl->dhpdev;
}

// Reading and writing the port's registers

ULONG ReadPortReg(const PDEV& pdev, Reg reg) {
    return ReadReg(pdev.pRegisters, reg);
}

void WritePortReg(PDEV& pdev, Reg reg, ULONG ul) {
    WriteReg(pdev.pRegisters, reg, ul);
}

// Pulses the port's reset low and then high. One register has to outlive the reset, so it is read
// before the pulse and written back after it.
void ResetPort(PDEV& pdev) {
    const ULONG ulKept = ReadPortReg(pdev, Reg::VideoPortKept);
    WritePortReg(pdev, Reg::VideoPortControl, video_port_control::kResetLow);
    WritePortReg(pdev, Reg::VideoPortControl, video_port_control::kResetHigh);
    WritePortReg(pdev, Reg::VideoPortKept, ulKept);
}

bool IsOddField(const PDEV& pdev) {
    return ReadPortReg(pdev, Reg::VideoPortStatus) & video_port_status::kOddField;
}

// Whether the source moves on to its next field within that many ticks.
bool WaitForFieldChange(const PDEV& pdev, LONGLONG llTicks) {
    // The wait may begin anywhere within a field, so success can come after only part of a field
    // time. The field is tested before the clock, and a timeout of 0 therefore still gets one
    // look. The caller's thread spins throughout.
    const bool bStart = IsOddField(pdev);
    const LONGLONG llEnd = GetTimeStamp() + llTicks;
    while (IsOddField(pdev) == bStart) {
        if (GetTimeStamp() >= llEnd) return false;
        SpinPause();
    }
    return true;
}

void StopPort(PDEV& pdev) {
    VideoPortState& port = pdev.directDraw.videoPort;
    // The miniport is told to stop before the registers are reset, so that its interrupt service
    // is not left flipping buffers on a port in reset. Clearing the slots makes IsVideoPortBuffer
    // answer no for every surface.
    VpStop(pdev);
    port.bFeedsOverlay = false;
    port.afpSlots = {};
    ResetPort(pdev);
    pdev.directDraw.overlay.dwBesLastBuffer = kNoOverlayBuffer;
}

// Where an update's fields go

const DD_SURFACE_LOCAL* SurfaceAt(DD_SURFACE_INT** lplpSurfaces, DWORD dwCount, DWORD i) {
    // A count of 0 still means one surface, since callers that do not autoflip may pass a surface
    // without a count. An index past the count, a null list and a null entry all give null, so
    // callers can probe slots without checking first.
    if (!lplpSurfaces || i >= std::max<DWORD>(dwCount, 1) || !lplpSurfaces[i]) return nullptr;
    return lplpSurfaces[i]->lpLcl;
}

// The port takes offsets from the start of video memory, which is also why TakeTimingSignature can
// add this to pFrameBuffer.
ULONG OffsetOf(const DD_SURFACE_LOCAL& surface) {
    return surface.lpGbl->fpVidMem;
}

// With both fields woven into the surface, the first field starts a line down.
std::pair<ULONG, ULONG> FieldsOf(const DD_SURFACE_LOCAL& surface, bool bInterleave) {
    // For a surface at 0x1000 with a pitch of 0x600, interleaving gives 0x1600 and 0x1000;
    // otherwise both fields go to 0x1000.
    const ULONG ulOffset = OffsetOf(surface);
    return {bInterleave ? ulOffset + surface.lpGbl->lPitch : ulOffset, ulOffset};
}

struct Capture {
    DD_SURFACE_INT** lplpSurfaces;
    DWORD dwCount;
    bool bInterleave;
    bool bInvertPolarity;
    bool bDoubleClock;  // only then may there be four buffers
};

// Empty when the surfaces do not fill the buffers that the count asks for.
std::optional<BufferAddresses> BufferAddressesOf(const Capture& capture) {
    const auto at = [&](DWORD i) { return SurfaceAt(capture.lplpSurfaces, capture.dwCount, i); };
    // Inverted polarity swaps the two fields within a pair; the order of the pairs stays as it is.
    const auto order = [&](std::pair<ULONG, ULONG> fields) {
        return capture.bInvertPolarity ? std::pair{fields.second, fields.first} : fields;
    };
    const DD_SURFACE_LOCAL* pFirst = at(0);
    if (!pFirst) return {};

    switch (capture.dwCount) {
        case 0:
        case 1: {
            // The one surface serves both pairs, so the port keeps refilling it as it runs from A
            // to D.
            const auto [a, b] = order(FieldsOf(*pFirst, capture.bInterleave));
            return BufferAddresses{a, b, a, b};
        }
        // Without interleaving each surface holds one field, and the pair repeats: A and C are the
        // first surface, B and D the second. With interleaving each surface holds a whole frame: A
        // and B are the first, C and D the second. A missing second surface is replaced by the
        // first in both cases.
        case 2: {
            const DD_SURFACE_LOCAL* pSecond = at(1);
            if (!capture.bInterleave) {
                const auto [a, b] = order({OffsetOf(*pFirst), OffsetOf(pSecond ? *pSecond : *pFirst)});
                return BufferAddresses{a, b, a, b};
            }
            const auto [a, b] = order(FieldsOf(*pFirst, true));
            const auto [c, d] = pSecond ? order(FieldsOf(*pSecond, true)) : std::pair{a, b};
            return BufferAddresses{a, b, c, d};
        }
        // All four surfaces must be present, each holding one field. They are placed in the order
        // 0, 2, 1, 3, so buffer B takes the third surface and C the second, and polarity plays no
        // part.
        case kVideoPortBuffers: {
            if (!capture.bDoubleClock) return {};
            const DD_SURFACE_LOCAL* apSurfaces[] = {pFirst, at(1), at(2), at(3)};
            if (std::ranges::count(apSurfaces, nullptr)) return {};
            return BufferAddresses{OffsetOf(*apSurfaces[0]), OffsetOf(*apSurfaces[2]),
                                   OffsetOf(*apSurfaces[1]), OffsetOf(*apSurfaces[3])};
        }
        default: return {};
    }
}

ULONG PitchWordOf(const DD_SURFACE_LOCAL& surface, bool bInterleave) {
    // An interleaved field has to step over the other field's lines, so its word is twice the
    // plain one. Before masking, a pitch of 1440 gives 720 plain and 1440 interleaved; halving
    // first also drops an odd byte.
    const ULONG ulHalf = surface.lpGbl->lPitch / 2;
    return (bInterleave ? 2 * ulHalf : ulHalf) & video_port_pitch::kMask;
}

// 0 for both fields, or 1 or 2 for the one that is kept.
ULONG FieldWordOf(DWORD dwVpFlags, bool bInvertPolarity) {
    // The result counts fields in the port's order, so inverted polarity exchanges 1 and 2. If
    // both skip flags are set, the even one wins.
    if (dwVpFlags & DDVP_SKIPEVENFIELDS) return bInvertPolarity ? 1 : 2;
    if (dwVpFlags & DDVP_SKIPODDFIELDS) return bInvertPolarity ? 2 : 1;
    return 0;
}

void MarkCapturedFields(std::array<ULONG, 2>& aulPitch, ULONG ulFieldWord) {
    // Field word 1 marks entry 0 and 2 marks entry 1, while 0 marks both. An unmarked entry keeps
    // its pitch but lacks the capture bit.
    for (ULONG i = 0; i < aulPitch.size(); ++i) {
        if (ulFieldWord == 0 || ulFieldWord == i + 1) aulPitch[i] |= video_port_pitch::kCaptured;
    }
}

ULONG FieldSelectOf(ULONG ulFieldWord, bool bInvertPolarity) {
    // Indexed by the result of FieldWordOf, which is 0 to 2. Keeping the second field of an
    // inverted source gives 0x2112 | 0x10000 = 0x12112.
    constexpr ULONG kWords[] = {field_select::kBoth, field_select::kFirstOnly, field_select::kSecondOnly};
    return kWords[ulFieldWord] | (bInvertPolarity ? field_select::kInverted : 0);
}

// The lines of vertical blank that come before the picture in each field.
ULONG TimingWordOf(const PDEV& pdev, const DD_UPDATEVPORTDATA& data, const DD_SURFACE_LOCAL& first) {
    const DWORD dwVbiHeight = data.lpVideoInfo->dwVBIHeight;
    BlankLines blank{};
    // A VBI height is shared between the fields, with the odd line going to b: 21 lines give 10
    // and 11. Without one, fixed counts apply when the surface's height differs from the field
    // height. When the two heights agree, both counts stay 0.
    if (dwVbiHeight) {
        blank.a = (dwVbiHeight >> 1) & kVbiLineMask;
        blank.b = (dwVbiHeight - blank.a) & kVbiLineMask;
    } else if (data.lpVideoPort->ddvpDesc.dwFieldHeight != first.lpGbl->wHeight) {
        const bool bDecoder = pdev.pInfo->flFitted & (fitted::kVideoDecoder | fitted::kVideoInput);
        blank = bDecoder ? kDecoderBlank : kPlainBlank;
    }
    if (pdev.directDraw.videoPort.bInvertPolarity) std::swap(blank.a, blank.b);
    const auto [a, b] = blank;
    // Each half holds the blank lines in its upper byte and the same count plus the lead of 8 in
    // its lower byte. For a = 4 and b = 5 the word is 0x050D040C; with no blank lines it is
    // 0x00080008.
    return ((b << 16 | a) << 8) | ((b + kTimingLead) << 16) | (a + kTimingLead);
}

// A tool that finds its signature in the VBI buffer asks for a timing of its own, and the signature goes.
std::optional<ULONG> TakeTimingSignature(PDEV& pdev, DD_SURFACE_INT** lplpVbi, DWORD dwVbiCount) {
    const DD_SURFACE_LOCAL* pFirst = SurfaceAt(lplpVbi, dwVbiCount, 0);
    if (!pFirst) return {};
    ULONG* pulFirst = reinterpret_cast<ULONG*>(pdev.pFrameBuffer + OffsetOf(*pFirst));
    if (std::memcmp(pulFirst, &kTimingSignature, sizeof kTimingSignature) != 0) return {};

    // The timing has to be read before the loop clears the dword that holds it. Up to two VBI
    // buffers are cleared, so a later update finds no signature unless it is written again.
    const ULONG ulTiming = pulFirst[kSignatureDwords - 1];
    for (DWORD i = 0; i < 2; ++i) {
        if (const DD_SURFACE_LOCAL* pVbi = SurfaceAt(lplpVbi, dwVbiCount, i)) {
            std::memset(pdev.pFrameBuffer + OffsetOf(*pVbi), 0, kSignatureDwords * sizeof(ULONG));
        }
    }
    return ulTiming;
}

// What an update programs, worked out before any of it is written.
struct PortWords {
    BufferAddresses video;
    BufferAddresses vbi;
    std::array<ULONG, 2> aulPitch;
    std::array<ULONG, 2> aulVbiPitch;
    ULONG ulFieldSelect;
    ULONG ulControl;
    ULONG ulLines;
    ULONG ulTiming;
};

std::optional<PortWords> WordsOf(PDEV& pdev, const DD_UPDATEVPORTDATA& data) {
    const VideoPortState& port = pdev.directDraw.videoPort;
    const DWORD dwVpFlags = data.lpVideoInfo->dwVPFlags;
    const bool bInterleave = dwVpFlags & DDVP_INTERLEAVE;
    // Failing here, before the VBI buffers are looked at, leaves a timing signature in place for
    // the next update. Success also guarantees that surface 0 exists, which the dereference below
    // and those in ProgramAutoFlip and TakePrescale rely on.
    const std::optional<BufferAddresses> video = BufferAddressesOf(
        {data.lplpDDSurface, data.dwNumAutoflip, bInterleave, port.bInvertPolarity, port.bDoubleClock});
    if (!video) return {};
    const DD_SURFACE_LOCAL& first = *SurfaceAt(data.lplpDDSurface, data.dwNumAutoflip, 0);

    PortWords words{};
    const ULONG ulPitch = PitchWordOf(first, bInterleave);
    words.aulPitch = {ulPitch, ulPitch};
    if (FourCCOf(first) == four_cc::kUyvy) words.ulControl |= video_port_control::kUyvy;
    words.ulLines = std::min<ULONG>(first.lpGbl->wHeight, kVideoPortMaxLines);
    const ULONG ulOrigin = data.lpVideoInfo->dwOriginX * 2 + data.lpVideoInfo->dwOriginY * ulPitch;
    for (ULONG i = 0; i < kVideoPortBuffers; ++i) words.video[i] = (*video)[i] + ulOrigin;

    // VBI capture is optional: if its surfaces do not suit their count, the update goes on without
    // it. Passing false for the double clock means that four VBI buffers are never accepted.
    const std::optional<BufferAddresses> vbi = BufferAddressesOf(
        {data.lplpDDVBISurface, data.dwNumVBIAutoflip, bInterleave, port.bInvertPolarity, false});
    if (vbi) {
        words.vbi = *vbi;
        const DD_SURFACE_LOCAL& firstVbi = *SurfaceAt(data.lplpDDVBISurface, data.dwNumVBIAutoflip, 0);
        const ULONG ulVbiPitch = PitchWordOf(firstVbi, bInterleave) | video_port_pitch::kVbi |
                                 (dwVpFlags & DDVP_VBICONVERT ? video_port_pitch::kVbiConvert : 0);
        words.aulVbiPitch = {ulVbiPitch, ulVbiPitch};
    }
    const std::optional<ULONG> signedTiming =
        TakeTimingSignature(pdev, data.lplpDDVBISurface, data.dwNumVBIAutoflip);

    const ULONG ulFieldWord = FieldWordOf(dwVpFlags, port.bInvertPolarity);
    MarkCapturedFields(words.aulPitch, ulFieldWord);
    // Without VBI buffers their addresses are 0, where nothing may be captured.
    if (vbi) MarkCapturedFields(words.aulVbiPitch, ulFieldWord);
    words.ulFieldSelect = FieldSelectOf(ulFieldWord, port.bInvertPolarity);

    // A timing taken from the VBI buffer has precedence over the one worked out from the heights.
    words.ulTiming = signedTiming.value_or(TimingWordOf(pdev, data, first));
    words.ulControl |=
        port.bDoubleClock ? video_port_control::kDoubleClock : video_port_control::kSingleClock;
    // This replaces the timing whatever its source, a signed one included, so it has to follow the
    // assignment above.
    if (HasCaps(first, DDSCAPS_3DDEVICE)) words.ulTiming = data.lpVideoInfo->dwPrescaleWidth;
    return words;
}

void WriteCommonWords(PDEV& pdev, const PortWords& words, ULONG ulControl) {
    WritePortReg(pdev, Reg::VideoPortControl, ulControl);
    WritePortReg(pdev, Reg::VideoPortLines, words.ulLines);
    WritePortReg(pdev, Reg::VideoPortTiming, words.ulTiming);
}

void WriteFirstPair(PDEV& pdev, const PortWords& words) {
    WritePortReg(pdev, Reg::VideoPortBufferA, words.video[0]);
    WritePortReg(pdev, Reg::VideoPortBufferB, words.video[1]);
}

void WritePitchWords(PDEV& pdev, const PortWords& words) {
    WritePortReg(pdev, Reg::VideoPortPitch0, words.aulPitch[0]);
    WritePortReg(pdev, Reg::VideoPortPitch1, words.aulPitch[1]);
}

// The miniport's interrupt service flips between the buffers from now on.
void ProgramAutoFlip(PDEV& pdev, const DD_UPDATEVPORTDATA& data, const PortWords& words) {
    VideoPortState& port = pdev.directDraw.videoPort;
    const ULONG ulControl = words.ulControl | video_port_control::kAutoFlip;
    // Programming starts from a reset port, and the buffers and pitches are all written before the
    // miniport is told to start, so flipping begins with complete addresses.
    ResetPort(pdev);
    WriteCommonWords(pdev, words, ulControl);
    WritePortReg(pdev, Reg::VideoPortVbiBuffer0, words.vbi[0]);
    WritePortReg(pdev, Reg::VideoPortVbiBuffer1, words.vbi[1]);
    WriteFirstPair(pdev, words);
    WritePortReg(pdev, Reg::VideoPortBufferC, words.video[2]);
    WritePortReg(pdev, Reg::VideoPortBufferD, words.video[3]);
    WritePitchWords(pdev, words);
    WritePortReg(pdev, Reg::VideoPortVbiPitch0, words.aulVbiPitch[0]);
    WritePortReg(pdev, Reg::VideoPortVbiPitch1, words.aulVbiPitch[1]);

    const DD_SURFACE_LOCAL& first = *SurfaceAt(data.lplpDDSurface, data.dwNumAutoflip, 0);
    port.bOverlayBases = HasCaps(first, DDSCAPS_OVERLAY);
    // The overlay gets the addresses as programmed, with the origin already added, so that it
    // shows the very memory that the port fills.
    if (port.bOverlayBases) std::ranges::copy(words.video, pdev.directDraw.overlay.aulBase.begin());
    for (DWORD i = 0; i < kVideoPortBuffers; ++i) {
        const DD_SURFACE_LOCAL* pSurface = SurfaceAt(data.lplpDDSurface, data.dwNumAutoflip, i);
        // The slots keep the surfaces' own addresses, not those in words.video, whose origin and
        // line offsets would stop IsVideoPortBuffer from recognising a surface. An unused slot is
        // 0.
        port.afpSlots[i] = pSurface ? pSurface->lpGbl->fpVidMem : 0;
    }
    port.bFeedsOverlay = true;
    VpStart(pdev);
    WritePortReg(pdev, Reg::VideoPortControl, ulControl);

    port.ulFieldSelect = words.ulFieldSelect;
    // Kept without the autoflip bit, because IsProgrammed compares it with a freshly computed word
    // that lacks the bit as well.
    port.ulControl = words.ulControl;
    port.aulPitch = words.aulPitch;
    port.aulVbiPitch = words.aulVbiPitch;
    port.lastVideo = port.buffers = words.video;
    port.lastVbi = words.vbi;
}

bool IsProgrammed(const VideoPortState& port, const DD_UPDATEVPORTDATA& data, const PortWords& words) {
    // Reprogramming resets the port and would interrupt the capture, so an update that matches the
    // last one is left out. The flags of the last call are part of the match, so a start that
    // follows a stop is programmed again even with the same buffers.
    return data.lpVideoInfo->dwVPFlags == port.dwLastVpFlags && data.dwFlags == port.dwLastFlags &&
           words.ulFieldSelect == port.ulFieldSelect && words.ulControl == port.ulControl &&
           words.video == port.lastVideo && words.vbi == port.lastVbi;
}

// A port that captures narrower than its surface leaves the overlay to stretch the picture back.
void TakePrescale(PDEV& pdev, const DD_UPDATEVPORTDATA& data) {
    const DDVIDEOPORTINFO& info = *data.lpVideoInfo;
    if (!(info.dwVPFlags & DDVP_PRESCALE)) return;
    const DWORD dwWidth = SurfaceAt(data.lplpDDSurface, data.dwNumAutoflip, 0)->lpGbl->wWidth;
    // A width of 0 would divide by zero below, and equal widths need no stretching.
    if (!info.dwPrescaleWidth || info.dwPrescaleWidth == dwWidth) return;
    // The division rounds down: 720 pixels captured as 360 give 2, and as 350 also 2. Captured as
    // 240 they give 3, which is not among the factors, so the prescale state stays as it was.
    const DWORD dwFactor = dwWidth / info.dwPrescaleWidth;
    if (std::ranges::find(kPrescaleFactors, dwFactor) == std::end(kPrescaleFactors)) return;
    pdev.directDraw.prescale.dwPrescaleState = prescale_state::kScaling;
    pdev.directDraw.prescale.ulHorizontalFactor = dwFactor;
}

HRESULT StartOrUpdate(PDEV& pdev, const DD_UPDATEVPORTDATA& data) {
    VideoPortState& port = pdev.directDraw.videoPort;
    const std::optional<PortWords> words = WordsOf(pdev, data);
    // Nothing has been written to the port at this point, so a refused update leaves earlier
    // programming running.
    if (!words) return DDERR_WRONGMODE;
    port.bInterleaved = data.lpVideoInfo->dwVPFlags & DDVP_INTERLEAVE;

    if (!(data.lpVideoInfo->dwVPFlags & DDVP_AUTOFLIP)) {
        ResetPort(pdev);
        WriteCommonWords(pdev, *words, words->ulControl);
        WriteFirstPair(pdev, *words);
        WritePitchWords(pdev, *words);
        // FieldSelectOf never yields this word, so the next autoflip update cannot pass for
        // already programmed. It also lacks the autoflip bit, which makes IsVideoPortBuffer answer
        // no.
        port.ulFieldSelect = field_select::kSingleSurface;
        port.ulControl = words->ulControl;
        port.aulPitch = words->aulPitch;
        port.bFeedsOverlay = false;
        return DD_OK;
    }
    if (!IsProgrammed(port, data, *words)) ProgramAutoFlip(pdev, data, *words);
    TakePrescale(pdev, data);
    port.dwLastVpFlags = data.lpVideoInfo->dwVPFlags;
    port.dwLastFlags = data.dwFlags;
    return DD_OK;
}

// The formats

constexpr DDPIXELFORMAT PackedYuvFormat(DWORD dwFourCC) {
    DDPIXELFORMAT format{};
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_FOURCC;
    format.dwFourCC = dwFourCC;
    format.dwYUVBitCount = kPackedYuvBitCount;
    format.dwYBitMask = format.dwUBitMask = format.dwVBitMask = ~0u;
    format.dwYUVAlphaBitMask = 0;
    return format;
}

constexpr DDPIXELFORMAT kYuy2 = PackedYuvFormat(four_cc::kYuy2);
constexpr DDPIXELFORMAT kUyvy = PackedYuvFormat(four_cc::kUyvy);
constexpr DDPIXELFORMAT kVideoInput[] = {kUyvy};
constexpr DDPIXELFORMAT kVideoOutput[] = {kYuy2, kUyvy};
constexpr DDPIXELFORMAT kVbiFormats[] = {kYuy2};

// The count always; the list only where there is room for it.
template <typename Data>
DWORD AnswerFormats(Data& data, std::span<const DDPIXELFORMAT> formats, DDPIXELFORMAT* pList) {
    // FormatsOf gives an empty span for flags that it does not know, and that is how a bad request
    // arrives here.
    if (formats.empty()) return Handled(data, E_INVALIDARG);
    data.dwNumFormats = formats.size();
    if (pList) std::ranges::copy(formats, pList);
    return Handled(data);
}

std::span<const DDPIXELFORMAT> FormatsOf(DWORD dwFlags, std::span<const DDPIXELFORMAT> video) {
    // The flags are compared as a whole, so a request for video and VBI formats together is
    // refused.
    switch (dwFlags) {
        case DDVPFORMAT_VIDEO: return video;
        case DDVPFORMAT_VBI: return kVbiFormats;
        default: return {};
    }
}

}  // namespace

DWORD APIENTRY DdVideoPortCanCreate(DD_CANCREATEVPORTDATA* pData) {
    if (!PdevOf(pData->lpDD).options.bVideoPort) return Handled(*pData, DDERR_VIDEONOTACTIVE);
    // Success together with "not handled" lets the runtime carry on with its own part of the
    // creation.
    pData->ddRVal = DD_OK;
    return DDHAL_DRIVER_NOTHANDLED;
}

// The port is the adapter's, and whoever creates it holds the video-port lock until it is destroyed.
DWORD APIENTRY DdVideoPortCreate(DD_CREATEVPORTDATA* pData) {
    PDEV& pdev = PdevOf(pData->lpDD);
    AdapterShared& shared = *pdev.pAdapterShared;
    VideoPortState& port = pdev.directDraw.videoPort;
    // The lock is taken before the port is touched, since another head may be capturing. On
    // failure the flag makes DdVideoPortUpdate return early, so this head cannot disturb the
    // owner's registers.
    if (pdev.engineLock.pfnLock(&shared.ulVideoPortLock, LockOperation::Take) != kLockTaken) {
        port.bCreationFailed = true;
        return Handled(*pData, DDERR_CURRENTLYNOTAVAIL);
    }
    port.bCreationFailed = false;
    shared.bEngineLockInForce = TRUE;
    pdev.flState |= state::kEngineLock;
    ResetPort(pdev);
    VpConfigure(pdev, kVideoPortCreationMode, kVideoPortCreationCount);

    const DWORD dwConnection = pData->lpDDVideoPortDesc->VideoPortType.dwFlags;
    port.bInvertPolarity = dwConnection & DDVPCONNECT_INVERTPOLARITY;
    port.bDoubleClock = dwConnection & DDVPCONNECT_DOUBLECLOCK;
    // No start or update has flags of 0, so the first autoflip update after a creation is
    // programmed in full.
    port.dwLastFlags = port.dwLastVpFlags = 0;
    pData->ddRVal = DD_OK;
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdVideoPortDestroy(DD_DESTROYVPORTDATA* pData) {
    PDEV& pdev = PdevOf(pData->lpDD);
    AdapterShared& shared = *pdev.pAdapterShared;
    ResetPort(pdev);
    // The registers are cleared while the lock is still held; once it is released, another head
    // may own the port and these writes would wipe its settings.
    for (const Reg reg : {Reg::VideoPortPitch0, Reg::VideoPortPitch1, Reg::VideoPortVbiBuffer0,
                          Reg::VideoPortVbiBuffer1, Reg::VideoPortBufferA, Reg::VideoPortBufferB}) {
        WritePortReg(pdev, reg, 0);
    }
    pdev.engineLock.pfnLock(&shared.ulVideoPortLock, LockOperation::Release);
    pdev.directDraw.videoPort = {};
    pdev.directDraw.prescale.dwPrescaleState = prescale_state::kOff;
    pdev.directDraw.prescale.ulHorizontalFactor = pdev.directDraw.prescale.ulVerticalFactor = 0;
    shared.bEngineLockInForce = FALSE;
    pdev.flState &= ~state::kEngineLock;
    pData->ddRVal = DD_OK;
    return DDHAL_DRIVER_NOTHANDLED;
}

DWORD APIENTRY DdVideoPortUpdate(DD_UPDATEVPORTDATA* pData) {
    PDEV& pdev = PdevOf(pData->lpDD);
    VideoPortState& port = pdev.directDraw.videoPort;
    if (port.bCreationFailed) return Handled(*pData);

    if (pData->dwFlags == DDRAWI_VPORTSTOP) StopPort(pdev);
    // A stop ends here too. Recording its flags makes them differ from those of the next start or
    // update, which forces IsProgrammed to fail.
    if (pData->dwFlags != DDRAWI_VPORTSTART && pData->dwFlags != DDRAWI_VPORTUPDATE) {
        port.dwLastFlags = pData->dwFlags;
        return Handled(*pData);
    }
    return Handled(*pData, StartOrUpdate(pdev, *pData));
}

// Both fields go to the one surface.
DWORD APIENTRY DdVideoPortFlip(DD_FLIPVPORTDATA* pData) {
    PDEV& pdev = PdevOf(pData->lpDD);
    const ULONG ulTarget = OffsetOf(*pData->lpSurfTarg);
    WritePortReg(pdev, Reg::VideoPortBufferA, ulTarget);
    WritePortReg(pdev, Reg::VideoPortBufferB, ulTarget);
    return Handled(*pData);
}

DWORD APIENTRY DdVideoPortGetBandwidth(DD_GETVPORTBANDWIDTHDATA* pData) {
    const PDEV& pdev = PdevOf(pData->lpDD);
    DDVIDEOPORTBANDWIDTH& bandwidth = *pData->lpBandwidth;
    bandwidth.dwSize = sizeof bandwidth;
    bandwidth.dwCaps = DDVPBCAPS_DESTINATION;
    const DWORD dwFourCC = pData->lpddpfFormat ? FourCCOf(*pData->lpddpfFormat) : four_cc::kNone;
    // For other formats, or when the caller describes a type of its own, the stretch limits are
    // left as the caller passed them. Interpolation is answered with 1000, no stretch, while plain
    // and colour-keyed overlays report the overlay's current minimum.
    if (IsPackedYuv(dwFourCC) && !(pData->dwFlags & DDVPB_TYPE)) {
        bandwidth.dwOverlay = bandwidth.dwColorkey = pdev.directDraw.overlay.dwMinStretch;
        bandwidth.dwYInterpolate = bandwidth.dwYInterpAndColorkey = kUnitStretch;
    }
    return Handled(*pData);
}

DWORD APIENTRY DdVideoPortGetInputFormats(DD_GETVPORTINPUTFORMATDATA* pData) {
    return AnswerFormats(*pData, FormatsOf(pData->dwFlags, kVideoInput), pData->lpddpfFormat);
}

DWORD APIENTRY DdVideoPortGetOutputFormats(DD_GETVPORTOUTPUTFORMATDATA* pData) {
    return AnswerFormats(*pData, FormatsOf(pData->dwFlags, kVideoOutput), pData->lpddpfOutputFormats);
}

DWORD APIENTRY DdVideoPortGetConnectInfo(DD_GETVPORTCONNECTDATA* pData) {
    constexpr DWORD kPortWidth = 8;
    pData->dwNumEntries = 1;
    if (pData->lpConnect) {
        *pData->lpConnect = {sizeof(DDVIDEOPORTCONNECT), kPortWidth, DDVPTYPE_CCIR656,
                             DDVPCONNECT_INVERTPOLARITY | DDVPCONNECT_INTERLACED, 0};
    }
    return Handled(*pData);
}

DWORD APIENTRY DdVideoPortGetField(DD_GETVPORTFIELDDATA* pData) {
    const PDEV& pdev = PdevOf(pData->lpDD);
    // With normal polarity the answer is true during the even field; with inverted polarity it is
    // true during the odd one.
    pData->bField = IsOddField(pdev) == pdev.directDraw.videoPort.bInvertPolarity;
    return Handled(*pData);
}

// A source sends a field at least every 1/30 s.
DWORD APIENTRY DdVideoPortGetSignalStatus(DD_GETVPORTSIGNALDATA* pData) {
    constexpr LONGLONG kFieldsPerSecond = 60;
    // Two field times at 60 a second, about 33 ms. A source with 50 fields a second changes every
    // 20 ms and so is detected too.
    const LONGLONG llTicks = TicksPerSecond() * 2 / kFieldsPerSecond;
    pData->dwStatus = WaitForFieldChange(PdevOf(pData->lpDD), llTicks) ? DDVPSQ_SIGNALOK : DDVPSQ_NOSIGNAL;
    return Handled(*pData);
}

DWORD APIENTRY DdVideoPortWaitForSync(DD_WAITFORVPORTSYNCDATA* pData) {
    constexpr LONGLONG kMillisecondsPerSecond = 1000;
    // Only the start of a sync can be waited for; other events are declined without waiting.
    if (pData->dwFlags != DDVPEVENT_BEGIN) {
        pData->ddRVal = E_NOTIMPL;
        return DDHAL_DRIVER_NOTHANDLED;
    }
    // Ticks per millisecond are rounded down first: at 3,579,545 ticks a second, 50 ms become 3579
    // * 50 = 178,950 ticks.
    const LONGLONG llTicks = TicksPerSecond() / kMillisecondsPerSecond * pData->dwTimeOut;
    const bool bChanged = WaitForFieldChange(PdevOf(pData->lpDD), llTicks);
    return Handled(*pData, bChanged ? DD_OK : DDERR_VIDEONOTACTIVE);
}

DWORD APIENTRY DdVideoPortGetFlipStatus(DD_GETVPORTFLIPSTATUSDATA* pData) {
    return Handled(*pData);
}

void VpStart(PDEV& pdev) {
    MpCall<ioctl::SwitchVideoPort>(pdev.hDriver, VideoPortSwitch::Start);
}

void VpStop(PDEV& pdev) {
    MpCall<ioctl::SwitchVideoPort>(pdev.hDriver, VideoPortSwitch::Stop);
}

void VpConfigure(PDEV& pdev, ULONG ulMode, ULONG ulCount) {
    VideoPortSettings settings{};
    settings.ulMode = ulMode;
    settings.ulCount = ulCount;
    MpCall<ioctl::ConfigureVideoPort>(pdev.hDriver, settings);
}

bool IsVideoPortBuffer(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    const VideoPortState& port = pdev.directDraw.videoPort;
    if (!pdev.options.bVideoPort || !(port.ulFieldSelect & field_select::kAutoFlip)) return false;
    if (!HasCaps(surface, DDSCAPS_VIDEOPORT)) return false;
    const FLATPTR fpSurface = surface.lpGbl->fpVidMem;
    // An empty slot holds 0 and is skipped, so it cannot match a surface whose address is 0.
    return std::ranges::any_of(port.afpSlots, [=](FLATPTR fpSlot) { return fpSlot && fpSlot == fpSurface; });
}

void StopVideoPortForSurface(PDEV& pdev) {
    // The whole port stops, not just the one buffer, because the flipping would otherwise come
    // round to the surface's memory again.
    StopPort(pdev);
}
