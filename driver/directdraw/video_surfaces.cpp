// The allocators of YUV surfaces and of the overlay's sources.

#include "core/pdev.h"
#include "directdraw/allocators.h"
#include "directdraw/prescaler.h"
#include "directdraw/surface_memory.h"
#include "directdraw/tv_out.h"

namespace {

constexpr ULONG kPackedYuvBytes = 2;
// Capture surfaces are padded further than others: 720 pixels become 768, or 1536 bytes at two
// bytes a pixel.
constexpr ULONG kVideoPortPitchStep = 256;  // pixels, like the next
constexpr ULONG kYv12PitchStep = 128;

using Allocator = bool(PDEV&, DD_SURFACE_LOCAL&);

// A full plane of luma, and two of chroma with a quarter of that each.
constexpr ULONGLONG Yv12Bytes(ULONG cjPitch, ULONG cRows) {
    // Widened before multiplying, so that a large pitch and height cannot overflow 32 bits. A
    // pitch of 768 with 480 rows gives 552,960 bytes.
    return ULONGLONG{cjPitch} * cRows * 3 / 2;
}

bool IsPrescaling(const PDEV& pdev) {
    return pdev.d3d.pBlock->options.bPrescaling;
}

// The buffers serve a whole chain, and only a mode that limits shrinking needs them.
bool NeedsPrescaleBuffers(const PDEV& pdev, const LimitTriple& limit) {
    // The count rises only after an allocation succeeds, so it is still 0 while the first surface
    // of a chain is being allocated; later ones find it above 0 and share the buffers.
    return pdev.directDraw.overlay.dwOverlaySurfaces == 0 && IsPrescaling(pdev) && limit.ulMinStretch != 0;
}

bool IsLocalOverlay(const PDEV& pdev, const DD_SURFACE_LOCAL& surface) {
    return pdev.directDraw.overlay.bOverlayUsable && HasCaps(surface, DDSCAPS_OVERLAY) &&
           !HasCaps(surface, DDSCAPS_NONLOCALVIDMEM);
}

SurfacePlan PlanPackedYuv(const DD_SURFACE_LOCAL& surface) {
    const DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    if (HasCaps(surface, DDSCAPS_NONLOCALVIDMEM)) {
        // A texture in AGP memory keeps its exact width as its pitch, since aligning to 1 changes
        // nothing.
        const ULONG cPitch = AlignUp(global.wWidth, HasCaps(surface, DDSCAPS_TEXTURE) ? 1 : kPitchStep);
        return PlanRows(cPitch * kPackedYuvBytes, global.wHeight + 1, kVideoAlignment, vidmem::kNonLocal);
    }
    const ULONG cPitch =
        AlignUp(global.wWidth, HasCaps(surface, DDSCAPS_VIDEOPORT) ? kVideoPortPitchStep : kPitchStep);
    return PlanRows(cPitch * kPackedYuvBytes, global.wHeight, kVideoAlignment, vidmem::kLocal);
}

bool AllocPackedYuv(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    if (HasCaps(surface, DDSCAPS_NONLOCALVIDMEM) && HasCaps(surface, DDSCAPS_OVERLAY | DDSCAPS_VIDEOPORT)) {
        return false;
    }
    surface.lpGbl->ddpfSurface.dwYUVBitCount = kPackedYuvBitCount;
    return CommitSurface(pdev, surface, PlanPackedYuv(surface)) != nullptr;
}

bool AllocPackedSource(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    if (!AllocPackedYuv(pdev, surface)) return false;
    // The scratch memory is sized from the surface's global data, so the surface has to be
    // committed first.
    return !NeedsPrescaleBuffers(pdev, pdev.directDraw.overlay.activeLimitOther) ||
           AllocPrescaleScratch(pdev, SizeOf(*surface.lpGbl), FourCCOf(surface));
}

bool AllocPlanarSource(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    DD_SURFACE_GLOBAL& global = *surface.lpGbl;
    global.ddpfSurface.dwYUVBitCount = kYv12BitCount;
    // Luma takes one byte a pixel, so the aligned width is the pitch in bytes: 720 becomes 768.
    const ULONG cjPitch = AlignUp(global.wWidth, kYv12PitchStep);
    const DdSurfaceRecord* const pRecord = CommitSurface(
        pdev, surface, {cjPitch, Yv12Bytes(cjPitch, global.wHeight), kVideoAlignment, vidmem::kLocal});
    if (!pRecord) return false;
    if (!NeedsPrescaleBuffers(pdev, pdev.directDraw.overlay.activeLimitDeep)) return true;

    // Prescaling halves the width only. A 720-pixel source needs 360 bytes a line, padded to 384,
    // and keeps all its rows.
    const ULONG cjHalved = AlignUp(global.wWidth / 2, kYv12PitchStep);
    return AllocPrescaleBuffers(pdev, cjHalved, Yv12Bytes(cjHalved, global.wHeight), four_cc::kYv12,
                                pRecord->dwBpp);
}

bool AllocRgbSource(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    // The capability is set before AllocPlainSurface sees the surface, so the request already
    // names local video memory.
    surface.ddsCaps.dwCaps |= DDSCAPS_LOCALVIDMEM;
    if (!AllocPlainSurface(pdev, surface)) return false;

    const DdSurfaceRecord& record = *RecordOf(&surface);
    if (!NeedsPrescaleBuffers(pdev, ActiveLimitForRgb(pdev.directDraw.overlay, record.dwBpp))) return true;
    // The halved width is aligned in pixels and only then turned into bytes, so the padding grows
    // with the depth.
    const ULONG cjHalved = AlignUp(record.dwWidth / 2, kPitchStep) * record.dwBpp / 8;
    return AllocPrescaleBuffers(pdev, cjHalved, cjHalved * record.dwHeight, four_cc::kNone, record.dwBpp);
}

// The limits are chosen by the first request for an overlay, whether or not it can be met.
bool AllocOverlaySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface, Allocator& allocate) {
    OverlayState& overlay = pdev.directDraw.overlay;
    const bool bLimitsChosen =
        overlay.activeLimitDeep.cMaxWidth != 0 || overlay.activeLimitOther.cMaxWidth != 0;
    // The limits must be settled before allocate runs, because the allocators pass them to
    // NeedsPrescaleBuffers.
    if (IsPrescaling(pdev) && !bLimitsChosen) TvLimitsForCreate(pdev, surface);
    if (!IsLocalOverlay(pdev, surface)) return false;

    const bool bCaptured = IsPackedYuv(FourCCOf(surface)) && HasCaps(surface, DDSCAPS_VIDEOPORT);
    // Worked out before the count goes up, since the test would fail afterwards. Sources that the
    // video port fills do not start TV output.
    const bool bStartsTv = overlay.dwOverlaySurfaces == 0 && !bCaptured;
    if (bStartsTv && IsTvVideoSupported(pdev.options)) TvOutSetup(pdev, surface);
    if (!allocate(pdev, surface)) return false;

    // Reached only when the memory was obtained, so a failed request neither counts as an overlay
    // nor enables TV output.
    overlay.dwOverlaySurfaces++;
    overlay.bTrackerNotificationPending = true;
    if (bStartsTv) TvOutEnable(pdev);
    return true;
}

}  // namespace

bool AllocYuvSurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    // A YUV surface that is no overlay in local memory is still allocated, but without touching
    // the overlay count, the limits or TV output.
    return IsLocalOverlay(pdev, surface) ? AllocOverlaySurface(pdev, surface, AllocPackedSource)
                                         : AllocPackedYuv(pdev, surface);
}

bool AllocYv12Overlay(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    // There is no fallback here: unless the surface is a local overlay and overlays are usable,
    // the request fails.
    return AllocOverlaySurface(pdev, surface, AllocPlanarSource);
}

bool AllocRgbOverlaySurface(PDEV& pdev, DD_SURFACE_LOCAL& surface) {
    return AllocOverlaySurface(pdev, surface, AllocRgbSource);
}

void ForgetOverlaySurface(PDEV& pdev) {
    OverlayState& overlay = pdev.directDraw.overlay;
    SetOverlayDefaults(pdev);
    // The check keeps a surplus call from wrapping the unsigned count, which would make every
    // later overlay look like a follower in a chain.
    if (overlay.dwOverlaySurfaces != 0) overlay.dwOverlaySurfaces--;
    // The buffers belong to the whole chain, so they go only once the count has reached 0, after
    // which the next first overlay can allocate them anew.
    if (overlay.dwOverlaySurfaces == 0 && IsPrescaling(pdev)) FreePrescaleBuffers(pdev);
    TvOutDisable(pdev);
    overlay.bTrackerNotificationPending = false;
}
