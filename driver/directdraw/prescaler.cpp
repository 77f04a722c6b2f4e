/*
 * Shrinks an overlay source horizontally into one of two buffers when the scaler alone cannot
 * shrink it far enough. PrescaleDecision picks a power-of-two factor, records format and
 * rectangles in the shared PrescaleState and points the window at a buffer; PrescaleForFlip and
 * MarkPrescaleDirty later refill buffers from that recorded state, so a decision has to come
 * before them. PrescaleBlit does the copying, with one path each for packed, planar and RGB
 * sources. A copy is skipped while a buffer still holds the unchanged source. Packed sources also
 * need the scratch buffer, which is allocated together with the two others.
 */
#include "directdraw/prescaler.h"

#include "core/align.h"
#include "core/engine_owner.h"
#include "core/fence.h"
#include "core/pdev.h"
#include "core/rect.h"
#include "directdraw/engine_access.h"
#include "directdraw/plane_stretch.h"
#include "directdraw/stream_batch.h"
#include "directdraw/stretch.h"

namespace {

constexpr ULONG kLeastPrescaledWidth = 32;
constexpr ULONG kThousand = 1000;
constexpr ULONG kScaleFraction = 16;  // bits below the point of a scale factor
constexpr ULONG kBufferAlignment = 1024;
constexpr ULONG kPackedBitsPerPixel = 16;

// The overlay's format codes, as the prescaler tells its kinds apart.
constexpr ULONG kPackedFormat = 1;
constexpr ULONG kPackedOtherFormat = 2;
constexpr ULONG kPlanarFormat = 3;
constexpr ULONG kRgb32Format = 6;

// The split of a packed source into its planes, in the scratch buffer.
constexpr ULONG kSplitRoom = 0x460;
constexpr ULONG kSplitEndRoom = 0x50;
constexpr ULONG kScratchPitchLinear = 0x8000;
constexpr ULONG kSplitFirstHalf = 0x300000;
constexpr ULONG kSplitSecondHalf = 0x100000;
constexpr ULONG kSplitLumaLow = 0x844C0008;
constexpr ULONG kSplitLumaHigh = 0x846C0008;
constexpr ULONG kSplitChromaLow = 0x843C0008;
constexpr ULONG kSplitChromaHigh = 0x845C0008;

// Each mask selects one byte of a 32-bit word, which here is two packed pixels; the other three
// bytes of the target are left alone during a masked pass.
struct PlaneMasks {
    ULONG ulLuma;
    ULONG ulChroma;
};
constexpr PlaneMasks kLumaFirstMasks{0xFF, 0xFF0000};
constexpr PlaneMasks kChromaFirstMasks{0xFF00, 0xFF000000};

// The scratch holds whole words of two pixels, so the engine moves a packed source 32 bits at a time.
constexpr ULONG kPixelsPerWord = 2;

// The scratch holds a line in whole runs of this many words, two pixels to a word; a prescale buffer's line
// in runs of as many words, each word for an eighth of a scratch line's bytes.
constexpr ULONG kPitchRunWords = 32;
constexpr ULONG kScratchBytesPerBufferWord = 8;
constexpr LONG kHalfTexel = 0x20000000;

PrescaleState& PrescaleOf(PDEV& pdev) {
    return pdev.directDraw.prescale;
}

bool IsPrescalingOn(const PDEV& pdev) {
    return pdev.d3d.pBlock->options.bPrescaling;
}

// 32-bit RGB and YV12 sources keep to the deep triple.
const LimitTriple& LimitFor(const PDEV& pdev, ULONG ulFormat) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    return ulFormat == kPlanarFormat || ulFormat == kRgb32Format ? overlay.activeLimitDeep
                                                                 : overlay.activeLimitOther;
}

// Both are required, because flips alternate between them.
bool HasBuffers(const PrescaleState& prescale) {
    return prescale.aBuffers[0].pAllocation && prescale.aBuffers[1].pAllocation;
}

// Turns thousandths into 16.16 fixed point: 500 becomes 32768, one half.
ULONG StretchOf(ULONG ulThousandths) {
    return (ulThousandths << kScaleFraction) / kThousand;
}

void WaitUntilShown(PDEV& pdev) {
    DrainEngine(pdev);
}

// With no source on record, HoldsCleanCopy fails for either buffer and the next use copies afresh.
void ForgetContents(PrescaleState& prescale) {
    prescale.apLastSource.fill(nullptr);
}

// Every line of it, although the scaler may read only one field: the odd field is shown from the same buffer.
RECTL WholeSurface(const DdSurfaceRecord& source) {
    return {0, 0, static_cast<LONG>(source.dwWidth), static_cast<LONG>(source.dwHeight)};
}

// Compares the record's address, not its contents; bContentChanged covers drawing into the same
// surface since its last copy.
bool HoldsCleanCopy(const PrescaleState& prescale, ULONG iBuffer, const DdSurfaceRecord& source) {
    return prescale.apLastSource[iBuffer] == &source && !source.bContentChanged;
}

// Halves the source, in its rectangle as well as in its width, until the scaler can shrink the rest.
// Returns the factor.
ULONG FindFactor(const LimitTriple& limit, RECTL& rclSource, LONG lDestWidth) {
    ULONG ulFactor = 1;
    LONG lWidth = Width(rclSource);
    const ULONG ulLeast = StretchOf(limit.ulMinStretch);
    const ULONG ulNarrowest = std::max(kLeastPrescaledWidth, limit.ulMinPrescaled * lWidth / kThousand);
    ULONG ulScale = (static_cast<ULONG>(lDestWidth) << kScaleFraction) / lWidth;
    // A window this narrow is not prescaled at all, and the rectangle stays untouched.
    if (static_cast<ULONG>(lDestWidth) <= ulNarrowest) return 1;
    while (ulScale < ulLeast && lWidth / 2 != 0) {
        rclSource.left /= 2;
        rclSource.right /= 2;
        ulFactor *= 2;
        lWidth /= 2;
        ulScale = (static_cast<ULONG>(lDestWidth) << kScaleFraction) / lWidth;
    }
    return ulFactor;
}

void PrescalePacked(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer);
void PrescalePlanar(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer);
void PrescaleRgb(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer);

}  // namespace

// On true, the window's source rectangle and bounds are in the buffer's reduced coordinates, and
// `prescaled` names the buffer to show. On false, the window is unchanged and the source is to be
// shown directly.
bool PrescaleDecision(PDEV& pdev, DdSurfaceRecord& source, PrescaleWindow& window,
                      PrescaledSource& prescaled) {
    PrescaleState& prescale = PrescaleOf(pdev);
    if (!IsPrescalingOn(pdev) || IsRectEmpty(window.rclSource) || Width(window.rclSource) <= 0) return false;

    // Saved before the reset below, which would make every factor look new.
    const ULONG ulOldFactor = prescale.dwPrescaleFactor;
    prescale.dwPrescaleState = prescale_state::kOff;
    prescale.dwPrescaleFactor = 1;
    prescale.rclSource = prescale.rclPrescaled = WholeSurface(source);
    if (!HasBuffers(prescale)) return false;

    // A copy, so that the window changes only once a factor is settled.
    RECTL rclSource = window.rclSource;
    const ULONG ulFactor = FindFactor(LimitFor(pdev, window.ulFormat), rclSource, Width(window.rclDest));
    if (ulFactor == 1) return false;

    prescale.dwPrescaleState = prescale_state::kActive;
    prescale.dwPrescaleFactor = ulFactor;
    // The rectangle starts at 0, so dividing the right edge scales it whole. The height is kept,
    // since only the width is prescaled.
    prescale.rclPrescaled.right /= static_cast<LONG>(ulFactor);
    window.rclSource = rclSource;
    // Both buffers hold pictures of the old width, so neither may be reused, and the new one goes
    // to the buffer not selected until now. A decision that ended with prescaling off left a
    // factor of 1, so switching it on again also comes through here.
    if (ulFactor != ulOldFactor) {
        ForgetContents(prescale);
        prescale.dwPrescaleBuffer ^= 1;
    }
    // PrescaleBlit chooses its path by this format and the copies read these sizes, so all are set
    // before it runs.
    prescale.dwPrescaleFormat = window.ulFormat;
    prescale.cSourceWidth = Width(prescale.rclSource);
    prescale.cSourceHeight = Height(prescale.rclSource);

    const ULONG iBuffer = prescale.dwPrescaleBuffer;
    DdSurfaceRecord& target = prescale.aBuffers[iBuffer];
    prescaled = {target.ulChipAddrTagged, target.lPitchPixels};
    window.rclBounds.right /= static_cast<LONG>(ulFactor);
    if (HoldsCleanCopy(prescale, iBuffer, source)) return true;

    PrescaleBlit(pdev, source, iBuffer);
    // The caller shows the buffer next, so the copy has to be finished by then.
    WaitUntilShown(pdev);
    return true;
}

// The odd field of an interleaved surface comes from the picture that its even field is in.
ULONG PrescaleForFlip(PDEV& pdev, DdSurfaceRecord& target, const DD_FLIPDATA& data) {
    PrescaleState& prescale = PrescaleOf(pdev);
    const bool bOddOfSame =
        data.dwFlags & DDFLIP_ODD && data.lpSurfTarg->lpSurfMore->dwOverlayFlags & DDOVER_INTERLEAVED;
    // After a plain flip from buffer 0 to 1, the odd field's flip stays on 1, while the next plain
    // flip goes back to 0.
    const ULONG iBuffer = bOddOfSame ? prescale.dwPrescaleBuffer : prescale.dwPrescaleBuffer ^ 1;
    if (!HoldsCleanCopy(prescale, iBuffer, target)) PrescaleBlit(pdev, target, iBuffer);
    prescale.dwPrescaleBuffer = iBuffer;
    return prescale.aBuffers[iBuffer].ulChipAddrTagged;
}

void MarkPrescaleDirty(PDEV& pdev, DdSurfaceRecord& record) {
    PrescaleState& prescale = PrescaleOf(pdev);
    if (!IsPrescalingOn(pdev) || !IsPrescaleActive(prescale)) return;
    // A surface that is not on show is only flagged, and copied when a flip or a decision next
    // needs it. The one on show is copied at once into the current buffer, as nothing else would
    // bring the change to the screen.
    if (&record != pdev.directDraw.overlay.pBesSource) {
        record.bContentChanged = true;
        return;
    }
    PrescaleBlit(pdev, record, prescale.dwPrescaleBuffer);
}

void PrescaleBlit(PDEV& pdev, DdSurfaceRecord& source, ULONG iBuffer) {
    PrescaleState& prescale = PrescaleOf(pdev);
    DdSurfaceRecord& buffer = prescale.aBuffers[iBuffer];
    DdAcquireEngine(pdev);
    switch (prescale.dwPrescaleFormat) {
        case kPackedFormat:
        case kPackedOtherFormat: PrescalePacked(pdev, source, buffer); break;
        case kPlanarFormat: PrescalePlanar(pdev, source, buffer); break;
        default: PrescaleRgb(pdev, source, buffer); break;
    }
    // Stamped after the copy, so the counter takes in the fence that the copy itself issued.
    StampSurface(source, pdev.pAdapterShared->ulFenceCounter);
    prescale.apLastSource[iBuffer] = &source;
    source.bContentChanged = false;
}

namespace {

constexpr BlitParams kPrescaleParams{blit::kFence, BlitFilter::Nearest};

void PrescaleRgb(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer) {
    PrescaleState& prescale = PrescaleOf(pdev);
    if (!buffer.pAllocation) return;
    // The scaler reads the buffer in the source's format, five bits of green included.
    buffer.dwDepth = source.dwDepth;
    StretchSurfaceRect(source, prescale.rclSource, buffer, prescale.rclPrescaled, kPrescaleParams);
}

void PrescalePlanar(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer) {
    PrescaleState& prescale = PrescaleOf(pdev);
    if (!buffer.pAllocation) return;
    // The buffer keeps the source's full height, so its chroma planes are placed by cSourceHeight
    // rather than by a reduced row count.
    StretchPlanes(pdev, SourcePlanesOf(source, source.dwHeight), prescale.rclSource, {},
                  TargetPlanesOf(buffer, prescale.cSourceHeight), prescale.rclPrescaled,
                  prescale.rclPrescaled, kPrescaleParams);
}

// The engine copies the source into the scratch as words, then masks the luma and the chroma apart there.
void SplitPlanes(PDEV& pdev, const DdSurfaceRecord& source, const DdSurfaceRecord& scratch,
                 const PlaneMasks& masks) {
    const PrescaleState& prescale = PrescaleOf(pdev);
    // Everything here counts in words of two pixels: a source 720 wide gives W = 360 and an
    // inclusive end of 359.
    const ULONG W = prescale.cSourceWidth / kPixelsPerWord;
    const ULONG H = prescale.cSourceHeight;
    const ULONG P = source.lPitchPixels / kPixelsPerWord;
    const ULONG ulSpan = PackHalves(W - 1, 0);
    const ULONG ulScratchPitch = scratch.lPitchPixels / kPixelsPerWord | kScratchPitchLinear;

    StreamBatch out{pdev, kSplitRoom};
    // The origins and the target pitch are written once and hold for all five draws: the full copy
    // and two passes for each mask.
    out.Packet<Reg::PixelFormat, Reg::PlaneMask, Reg::TargetOrigin, Reg::SourceOrigin>(
        pixel_format::kFourBytes, kAllPlanes, scratch.ulChipAddr, source.ulChipAddrTagged);
    out.Packet<Reg::TargetPitch, Reg::SourceStart, Reg::SourceEnd, Reg::SourcePitch>(ulScratchPitch, 0, W - 1,
                                                                                     P);
    out.Packet<Reg::XBounds, Reg::Length, Reg::Y, Reg::Direction>(ulSpan, H, 0, 0);
    out.Packet<Start(Reg::DrawControl)>(kCopyControl);
    const auto WritePlane = [&](ULONG ulMask, ULONG ulHalf, ULONG ulLow, ULONG ulHigh) {
        out.Packet<Reg::PlaneMask, Reg::SourceStart, Reg::SourceEnd, Reg::SourcePitch>(ulMask, 0, W - 1, P);
        out.Packet<Reg::XBounds, Reg::Length, Reg::PatternOffset, Reg::Y>(ulSpan, H, ulHalf, 0);
        // The packet straddles two passes: its DrawControl starts the first, and the source start
        // and end behind it already belong to the second. Moving registers between these packets
        // would change what a pass sees.
        out.Packet<Reg::Direction, Start(Reg::DrawControl), Reg::SourceStart, Reg::SourceEnd>(0, ulLow, 0,
                                                                                              W - 1);
        out.Packet<Reg::SourcePitch, Reg::XBounds, Reg::Length, Reg::PatternOffset>(P, ulSpan, H, ulHalf);
        out.Packet<Reg::Y, Reg::Direction, Start(Reg::DrawControl)>(0, 0, ulHigh);
    };
    WritePlane(masks.ulLuma, kSplitFirstHalf, kSplitLumaLow, kSplitLumaHigh);
    WritePlane(masks.ulChroma, kSplitSecondHalf, kSplitChromaLow, kSplitChromaHigh);
    out.EnsureRoom(kSplitEndRoom);
    // Otherwise later drawing would still be confined to the byte of the last mask.
    out.Packet<Reg::PlaneMask>(kAllPlanes);
}

// Leaves the left edge as it is, which suits the callers' rectangles that start at 0. A right edge
// of 181 becomes 91 rounded up and 90 rounded down.
constexpr RECTL HalfAcross(const RECTL& rcl, bool bRoundUp) {
    return {rcl.left, rcl.top, rcl.right / 2 + (bRoundUp ? rcl.right % 2 : 0), rcl.bottom};
}

// The scratch is read as 32-bit words, each of which the filter takes as one texel; the half-texel offsets
// sample the words' centres.
void PrescalePacked(PDEV& pdev, DdSurfaceRecord& source, DdSurfaceRecord& buffer) {
    PrescaleState& prescale = PrescaleOf(pdev);
    if (!HasDirectDrawStream(pdev) || !buffer.pAllocation || !prescale.pPrescaleScratch) return;
    const DdSurfaceRecord& scratch = prescale.scratch;
    const PlaneMasks& masks =
        prescale.dwPrescaleFormat == kPackedOtherFormat ? kChromaFirstMasks : kLumaFirstMasks;
    SplitPlanes(pdev, source, scratch, masks);

    // Rounded up so that an odd last pixel still gets a word in the buffer. The source is rounded
    // down, to the same number of words that SplitPlanes wrote.
    const RECTL rclTarget = HalfAcross(prescale.rclPrescaled, true);
    const BlitSource from{scratch.ulChipAddrTagged, scratch.lPitchPixels / static_cast<LONG>(kPixelsPerWord),
                          32, TextureFormat::Argb8888, HalfAcross(prescale.rclSource, false)};
    const BlitTarget to{buffer.ulChipAddr, buffer.lPitchPixels / static_cast<LONG>(kPixelsPerWord), 32,
                        rclTarget, rclTarget};
    // Without the fence the source would count as idle while the chip still reads it.
    const BlitParams params{blit::kFence, BlitFilter::Automatic, {}, 0, {kHalfTexel, kHalfTexel}};
    if (DdEngineBlit(pdev, from, to, params)) StampSurface(buffer, pdev.pAdapterShared->ulFenceCounter);
}

bool AllocBuffer(PDEV& pdev, DdSurfaceRecord& record, ULONG cjPitch, ULONG cjBuffer, ULONG cjAlignment,
                 DWORD dwFourCC, ULONG cBitsPerPixel) {
    VidMemAllocation* const pAllocation = AllocateVideoMemory(pdev, cjBuffer, cjAlignment, vidmem::kLocal);
    // On failure the record is left as it was, pAllocation included.
    if (!pAllocation) return false;
    const LONG cx = static_cast<LONG>(cjPitch);
    const SurfaceLayout layout{{cx, static_cast<LONG>(cjBuffer / cjPitch)},
                               static_cast<LONG>(cjPitch),
                               cBitsPerPixel,
                               dwFourCC ? 0 : cBitsPerPixel,
                               dwFourCC};
    InitSurfaceRecord(pdev, record, false, pAllocation->ulChipAddr, layout);
    record.pAllocation = pAllocation;
    return true;
}

}  // namespace

// For a 720 by 480 source: 360 words, aligned to 384, make a scratch pitch of 1536 bytes. An
// eighth of that is 192 words, a buffer pitch of 768 bytes. That is half a scratch line, which is
// enough because the smallest factor in use is 2.
bool AllocPrescaleScratch(PDEV& pdev, SIZEL sizl, DWORD dwFourCC) {
    PrescaleState& prescale = PrescaleOf(pdev);
    const ULONG cWords = DivideRoundingUp(static_cast<ULONG>(sizl.cx), kPixelsPerWord);
    const ULONG cjPitch = AlignUp(cWords, kPitchRunWords) * sizeof(ULONG);
    const ULONG cRows = sizl.cy;
    prescale.pPrescaleScratch = AllocateVideoMemory(pdev, cjPitch * cRows, kBufferAlignment, vidmem::kLocal);
    if (!prescale.pPrescaleScratch) return false;
    const SurfaceLayout layout{sizl, static_cast<LONG>(cjPitch), kPackedBitsPerPixel, 0, dwFourCC};
    InitSurfaceRecord(pdev, prescale.scratch, false, prescale.pPrescaleScratch->ulChipAddr, layout);

    const ULONG cjBufferPitch = AlignUp(cjPitch / kScratchBytesPerBufferWord, kPitchRunWords) * sizeof(ULONG);
    if (AllocPrescaleBuffers(pdev, cjBufferPitch, cjBufferPitch * cRows, dwFourCC, kPackedBitsPerPixel)) {
        return true;
    }
    // The buffers have already been given back by AllocPrescaleBuffers, so only the scratch is
    // left to free.
    FreeVideoMemory(pdev, prescale.pPrescaleScratch);
    return false;
}

// All or nothing: if one buffer cannot be had, any obtained before it is freed too, so HasBuffers
// never has to deal with a usable half.
bool AllocPrescaleBuffers(PDEV& pdev, ULONG cjPitch, ULONG cjBuffer, DWORD dwFourCC, ULONG cBitsPerPixel) {
    PrescaleState& prescale = PrescaleOf(pdev);
    for (ULONG i = 0; i < kPrescaleBuffers; ++i) {
        prescale.apLastSource[i] = nullptr;
        if (AllocBuffer(pdev, prescale.aBuffers[i], cjPitch, cjBuffer, kBufferAlignment, dwFourCC,
                        cBitsPerPixel)) {
            continue;
        }
        for (DdSurfaceRecord& buffer : prescale.aBuffers) FreeVideoMemory(pdev, buffer.pAllocation);
        return false;
    }
    return true;
}

void FreePrescaleBuffers(PDEV& pdev) {
    PrescaleState& prescale = PrescaleOf(pdev);
    FreeVideoMemory(pdev, prescale.pPrescaleScratch);
    for (DdSurfaceRecord& buffer : prescale.aBuffers) FreeVideoMemory(pdev, buffer.pAllocation);
    // A new buffer could otherwise pass for one that already holds a source's picture, as the
    // check looks at the source's address alone.
    ForgetContents(prescale);
}

// Frees nothing and just drops the pointers, so memory that is still to be released has to go
// through FreePrescaleBuffers first.
void ResetPrescaleState(PDEV& pdev) {
    PrescaleState& prescale = PrescaleOf(pdev);
    prescale.pPrescaleScratch = nullptr;
    for (DdSurfaceRecord& buffer : prescale.aBuffers) buffer.pAllocation = nullptr;
    prescale.dwPrescaleBuffer = 0;
}
