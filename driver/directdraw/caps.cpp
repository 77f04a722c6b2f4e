// What the driver tells DirectDraw that it can do, in the head's mode and with its options.

#include "d3d/caps.h"

#include <algorithm>

#include "core/channel.h"
#include "core/pdev.h"
#include "directdraw/driver_info.h"
#include "platform/ddi.h"

namespace {

constexpr ULONG kAgpHeapBytes = 16 * 1024 * 1024;
constexpr DWORD kNotInAgpMemory = DDSCAPS_BACKBUFFER | DDSCAPS_FRONTBUFFER | DDSCAPS_OVERLAY;

// ZLM0, ZLM4 and ZLM5 also pass DdCanCreateSurface but are left out of this list.
constexpr DWORD kOfferedFourCCs[] = {four_cc::kYuy2, four_cc::kUyvy, four_cc::kYv12, four_cc::kZlm1};

constexpr DWORD kShrinkEffects = DDFXCAPS_BLTSHRINKX | DDFXCAPS_BLTSHRINKY;
constexpr DWORD kOverlayEffects =
    DDFXCAPS_OVERLAYARITHSTRETCHY | DDFXCAPS_OVERLAYARITHSTRETCHYN | DDFXCAPS_OVERLAYSHRINKX |
    DDFXCAPS_OVERLAYSHRINKXN | DDFXCAPS_OVERLAYSHRINKY | DDFXCAPS_OVERLAYSHRINKYN | DDFXCAPS_OVERLAYSTRETCHX |
    DDFXCAPS_OVERLAYSTRETCHXN | DDFXCAPS_OVERLAYSTRETCHY | DDFXCAPS_OVERLAYSTRETCHYN |
    DDFXCAPS_OVERLAYMIRRORLEFTRIGHT;

// In thousandths.
constexpr ULONG kLeastStretch = 32;
// 63 thousandths lets video shrink to about a sixteenth of its size; the 32 above goes down to
// about a thirty-first.
constexpr ULONG kLeastStretchAtHighClock = 63;
constexpr ULONG kGreatestStretch = 16000;

void DescribeDisplay(const PDEV& pdev, VIDEOMEMORYINFO& info) {
    const DisplayMode& mode = pdev.mode;
    info.fpPrimary = mode.cjPrimaryOffset;
    info.pvPrimary = pdev.pFrameBuffer;
    info.dwDisplayWidth = mode.sizlScreen.cx;
    info.dwDisplayHeight = mode.sizlScreen.cy;
    info.lDisplayPitch = mode.lStride;

    DDPIXELFORMAT& format = info.ddpfDisplay;
    format.dwSize = sizeof format;
    format.dwFlags = DDPF_RGB | (mode.cjPixel == 1 ? DDPF_PALETTEINDEXED8 : 0);
    format.dwRGBBitCount = mode.cjPixel * 8;
    format.dwRBitMask = mode.flRed;
    format.dwGBitMask = mode.flGreen;
    format.dwBBitMask = mode.flBlue;

    info.dwOffscreenAlign = info.dwOverlayAlign = info.dwTextureAlign = kRuntimeAlignment;
    info.dwZBufferAlign = info.dwAlphaAlign = kRuntimeAlignment;
}

// An interlaced mode has no overlay, and video reaches the TV through the channel's requests only.
void DropWhatTheHeadCannotDo(PDEV& pdev) {
    // Changes the PDEV itself, so it must run before MayHaveOverlay and OfferOverlay read the
    // flag.
    if (!pdev.identity.bFirstCrtc || pdev.mode.bInterlaced) pdev.directDraw.overlay.bOverlayUsable = false;
    if (!HasBusMasterChannel(*pdev.pAdapterShared)) {
        pdev.options.bTvSubPicture = false;
        // Clearing this also lifts the condition in CheckYv12Overlay that a TV be attached.
        pdev.options.ulKinoraSupport = 0;
    }
}

void OfferBasics(const PDEV& pdev, DDNTCORECAPS& caps) {
    caps.dwCaps |= DDCAPS_BLT | DDCAPS_BLTCOLORFILL | DDCAPS_READSCANLINE;
    caps.ddsCaps.dwCaps |= DDSCAPS_PRIMARYSURFACE | DDSCAPS_OFFSCREENPLAIN | DDSCAPS_FLIP;
    caps.dwCaps2 |= DDCAPS2_WIDESURFACES | DDCAPS2_COPYFOURCC | DDCAPS2_FLIPNOVSYNC;
    if (HasBusMasterChannel(*pdev.pAdapterShared)) caps.dwCaps2 |= DDCAPS2_FLIPINTERVAL;
}

void OfferUploads(DDNTCORECAPS& caps) {
    constexpr ULONG kRop = SRCCOPY >> 16;
    constexpr ULONG kRopsPerWord = 32;

    caps.dwCaps |= DDCAPS_CANBLTSYSMEM;
    caps.dwCaps2 |= DDCAPS2_NOPAGELOCKREQUIRED;
    // The SVB fields cover blits from system memory to video memory: plain copies, with no colour
    // keys or effects.
    caps.dwSVBCaps = DDCAPS_BLT | DDCAPS_CANBLTSYSMEM;
    caps.dwSVBCaps2 = DDCAPS2_NOPAGELOCKREQUIRED;
    caps.dwSVBCKeyCaps = caps.dwSVBFXCaps = 0;
    std::ranges::fill(caps.dwSVBRops, 0);
    // One bit for each raster operation. SRCCOPY is 0x00CC0020, so kRop is 0xCC, or 204: word 204
    // / 32 = 6, bit 204 % 32 = 12. The modulo binds tighter than the shift.
    caps.dwSVBRops[kRop / kRopsPerWord] = 1 << kRop % kRopsPerWord;
}

// The texture engine, which stretches, cannot write three-byte pixels, and converts only to direct colour.
void OfferBlitsOfDepth(const PDEV& pdev, DDNTCORECAPS& caps) {
    // A packed 24-bit mode keeps the plain copies and colour fills from OfferBasics, but gets no
    // stretching or colour keys here.
    if (pdev.mode.bPacked24) return;
    caps.dwCaps |= DDCAPS_BLTSTRETCH | DDCAPS_COLORKEY | DDCAPS_COLORKEYHWASSIST;
    caps.dwCKeyCaps |= DDCKEYCAPS_SRCBLT;
    caps.dwFXCaps |= kShrinkEffects | DDFXCAPS_BLTSTRETCHX | DDFXCAPS_BLTSTRETCHY;
    // An 8-bit mode stops here: it has stretching and colour keys but no FourCC conversion, depth
    // fills or complex surfaces.
    if (pdev.mode.cjPixel == 1) return;
    caps.dwCaps |= DDCAPS_BLTFOURCC | DDCAPS_BLTDEPTHFILL;
    caps.ddsCaps.dwCaps |= DDSCAPS_COMPLEX;
}

// Video memory is the driver's own to manage, so this is the only heap.
void OfferAgpHeap(PDEV& pdev, DDNTCORECAPS& caps, DWORD& cHeaps, VIDEOMEMORY* pHeapList) {
    caps.ddsCaps.dwCaps |= DDSCAPS_LOCALVIDMEM;
    // On the second CRTC the heap is still counted and filled in below, but non-local surfaces are
    // not advertised.
    if (pdev.identity.bFirstCrtc) {
        caps.dwCaps2 |= DDCAPS2_NONLOCALVIDMEM;
        caps.ddsCaps.dwCaps |= DDSCAPS_NONLOCALVIDMEM;
    }

    NonLocalHeap& agp = pdev.directDraw.agp;
    // The count rises on both calls, so the first one, without a list, tells the runtime to allow
    // for this entry.
    agp.iHeap = cHeaps++;
    agp.pHeapList = pHeapList;
    if (!pHeapList) return;
    VIDEOMEMORY& heap = pHeapList[agp.iHeap];
    heap.dwFlags = VIDMEM_ISLINEAR | VIDMEM_ISNONLOCAL | VIDMEM_ISWC;
    heap.fpStart = 0;
    // fpEnd names the last byte, not the one after it: 16 MB gives 0xFFFFFF.
    heap.fpEnd = kAgpHeapBytes - 1;
    // In a heap these bits say what must not be placed there, so front buffers, back buffers and
    // overlays stay out of AGP memory.
    heap.ddsCaps = heap.ddsCapsAlt = {kNotInAgpMemory};
}

void OfferDirect3D(const PDEV& pdev, DDNTCORECAPS& caps) {
    caps.ddsCaps.dwCaps |= DDSCAPS_ZBUFFER | DDSCAPS_MIPMAP | DDSCAPS_EXECUTEBUFFER;
    // Modes of 8 and 24 bits keep the three surface types above but get no 3D device or textures.
    if (pdev.mode.cjPixel != 2 && pdev.mode.cjPixel != 4) return;
    caps.dwCaps |= DDCAPS_3D;
    caps.ddsCaps.dwCaps |= DDSCAPS_3DDEVICE | DDSCAPS_TEXTURE;
    caps.dwZBufferBitDepths = DDBD_16;
}

// A large mode may get its overlay later, when the second CRTC needs less, and the runtime does not ask
// again.
bool MayHaveOverlay(const PDEV& pdev) {
    // DropWhatTheHeadCannotDo may already have cleared the flag, yet on the first CRTC a demanding
    // mode still announces an overlay; DdCanCreateSurface then decides by the flag's value at the
    // time.
    return pdev.directDraw.overlay.bOverlayUsable ||
           (pdev.identity.bFirstCrtc && IsDemandingMode(pdev.pInfo->aCrtc[0]));
}

ULONG LeastOverlayStretch(const PDEV& pdev) {
    const OverlayState& overlay = pdev.directDraw.overlay;
    // With prescaling the result is 32, or 63 at a high pixel clock. Without it dwMinStretch
    // counts if larger: 500 stays 500, while 20 is raised to 32 or 63.
    const ULONG ulStretch = pdev.d3d.pBlock->settings.bPrescaling ? kLeastStretch : overlay.dwMinStretch;
    return std::max(ulStretch, overlay.bHighPixelClock ? kLeastStretchAtHighClock : kLeastStretch);
}

void OfferOverlay(const PDEV& pdev, DDNTCORECAPS& caps) {
    caps.dwCaps |= DDCAPS_OVERLAY | DDCAPS_OVERLAYCANTCLIP | DDCAPS_OVERLAYFOURCC | DDCAPS_OVERLAYSTRETCH;
    // An overlay announced only for later adds no colour key of its own; OfferBlitsOfDepth may
    // have set the bit already.
    if (pdev.directDraw.overlay.bOverlayUsable) caps.dwCaps |= DDCAPS_COLORKEY;
    caps.dwCaps2 |= DDCAPS2_COLORCONTROLOVERLAY;
    caps.ddsCaps.dwCaps |= DDSCAPS_OVERLAY;
    caps.dwFXCaps |= kOverlayEffects;
    caps.dwCKeyCaps |= DDCKEYCAPS_DESTOVERLAY | DDCKEYCAPS_DESTOVERLAYONEACTIVE | DDCKEYCAPS_DESTOVERLAYYUV |
                       DDCKEYCAPS_NOCOSTOVERLAY;
    caps.dwMaxVisibleOverlays = 1;
    caps.dwMinOverlayStretch = LeastOverlayStretch(pdev);
    caps.dwMaxOverlayStretch = kGreatestStretch;
}

bool HasVideoInput(const PDEV& pdev) {
    const ChipType chip = pdev.identity.ulChipType;
    return (chip == ChipType::Type13 || IsNewerChip(chip)) &&
           (pdev.pInfo->bVideoPort || pdev.pInfo->flFitted & fitted::kVideoInput);
}

void OfferVideo(const PDEV& pdev, DDNTCORECAPS& caps) {
    caps.dwCaps2 |= DDCAPS2_CANBOBINTERLEAVED | DDCAPS2_CANBOBNONINTERLEAVED | DDCAPS2_CANFLIPODDEVEN |
                    DDCAPS2_CANBOBHARDWARE;
    if (HasVideoInput(pdev)) caps.dwFXCaps |= kShrinkEffects;
    caps.dwMaxVideoPorts = caps.dwCurrVideoPorts = 0;
    if (!pdev.options.bVideoPort) return;

    caps.dwCaps2 |= DDCAPS2_VIDEOPORT | DDCAPS2_AUTOFLIPOVERLAY;
    caps.ddsCaps.dwCaps |= DDSCAPS_VIDEOPORT;
    caps.dwNumFourCCCodes = std::size(kOfferedFourCCs);
    caps.dwMaxVideoPorts = 1;
}

void DescribeCapabilities(const PDEV& pdev, DDNTCORECAPS& caps) {
    // Measures what is free at this moment, so HeapEvictAll has to have run before.
    caps.dwVidMemTotal = HeapGetFreeSpace(pdev.offscreen.videoHeap);
    OfferBasics(pdev, caps);
    OfferUploads(caps);
    OfferBlitsOfDepth(pdev, caps);
    OfferVideo(pdev, caps);
    if (MayHaveOverlay(pdev)) OfferOverlay(pdev, caps);
    if (IsDirect3DOffered(pdev)) OfferDirect3D(pdev, caps);
}

void AddDirect3DTables(PDEV& pdev, DD_HALINFO& halInfo) {
    const D3DHalInfo tables = GetD3DHalInfo(pdev);
    halInfo.lpD3DGlobalDriverData = tables.pGlobalData;
    halInfo.lpD3DHALCallbacks = tables.pCallbacks;
    halInfo.lpD3DBufCallbacks = tables.pBufferCallbacks;
}

}  // namespace

// The runtime calls twice: first without the lists, to learn their lengths.
BOOL APIENTRY DrvGetDirectDrawInfo(DHPDEV dhpdev, DD_HALINFO* pHalInfo, DWORD* pdwNumHeaps,
                                   VIDEOMEMORY* pvmList, DWORD* pdwNumFourCC, DWORD* pdwFourCC) {
    PDEV& pdev = *dhpdev;
    DDNTCORECAPS& caps = pHalInfo->ddCaps;
    // The Offer functions only set bits in these words, so whatever the caller left there must be
    // cleared first.
    caps.dwCaps = caps.dwCaps2 = caps.ddsCaps.dwCaps = 0;
    *pdwNumHeaps = *pdwNumFourCC = 0;
    // Both counts are already zero at this point, so a refusal leaves no stale lengths behind.
    if (!(pdev.flState & state::kDirectDrawUsable)) return FALSE;

    HeapEvictAll(&pdev.offscreen.videoHeap);
    DropWhatTheHeadCannotDo(pdev);

    pHalInfo->dwSize = sizeof(DD_HALINFO);
    pHalInfo->dwFlags |= DDHALINFO_GETDRIVERINFOSET | DDHALINFO_GETDRIVERINFO2;
    pHalInfo->GetDriverInfo = DdGetDriverInfo;
    DescribeDisplay(pdev, pHalInfo->vmiData);
    DescribeCapabilities(pdev, caps);
    if (pdev.d3d.pBlock->settings.bAgpTextures) OfferAgpHeap(pdev, caps, *pdwNumHeaps, pvmList);

    *pdwNumFourCC = std::size(kOfferedFourCCs);
    // The length is reported on both calls, the codes only when there is an array to hold them.
    if (pdwFourCC) std::ranges::copy(kOfferedFourCCs, pdwFourCC);

    // Direct3D's capabilities go by the copy, which is to be all that DirectDraw was told.
    if (IsDirect3DOffered(pdev)) AddDirect3DTables(pdev, *pHalInfo);
    // Taken after AddDirect3DTables so that the copy holds the table pointers too.
    pdev.d3d.pBlock->halInfo = *pHalInfo;
    return TRUE;
}
