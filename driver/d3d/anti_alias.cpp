#include "d3d/anti_alias.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include "chip/draw_control.h"
#include "chip/texture.h"
#include "core/align.h"
#include "core/fence.h"
#include "d3d/ample_room.h"
#include "d3d/context.h"
#include "d3d/state_emission.h"
#include "directdraw/surface_record.h"
#include "directdraw/texture_axis.h"
#include "directdraw/video_memory.h"

namespace {

constexpr DWORD kNoSurface = 0xFFFFFFFF;
constexpr ULONG kBufferAlignment = 1024;  // of the buffer, and of its depth part
constexpr DWORD kWidestTexture = kMaxTextureSize;

// At 1.5 times, 800 pixels would give a pitch that the chip cannot draw at; the next one that it can.
constexpr DWORD kNarrowScreen = 800;
constexpr DWORD kNarrowScreenWidened = 832;

// Above this the buffer would be wider than the chip can sample, so 1.5 times is used instead of 2.
constexpr DWORD kWidestDoubledScreen = 1024;

struct ScaledSize {
    DWORD dwWidth;
    DWORD dwHeight;
};

ScaledSize ScaleForMode(DWORD dwMode, DWORD dwWidth, DWORD dwHeight) {
    if (dwMode & aa_mode::kTwoByTwo) return {2 * dwWidth, 2 * dwHeight};
    if (dwMode & aa_mode::kTwoByOne) return {2 * dwWidth, dwHeight};
    if (dwMode & aa_mode::kOneAndAHalf) return {dwWidth + dwWidth / 2, dwHeight + dwHeight / 2};
    return {dwWidth, dwHeight};
}

// The format in which the buffer is sampled; none for a depth that cannot be.
std::optional<TextureFormat> BufferTextureFormat(DWORD dwBpp) {
    switch (dwBpp) {
        case 15: return TextureFormat::Rgb555;
        case 16: return TextureFormat::Rgb565;
        case 32: return TextureFormat::Argb8888;
        default: return {};
    }
}

DWORD ModeForSetting(ULONG ulSetting) {
    switch (ulSetting) {
        case 1: return aa_mode::kBase | aa_mode::kTwoByOne;
        case 2: return aa_mode::kBase | aa_mode::kOneAndAHalf;
        case 3: return aa_mode::kBase | aa_mode::kTwoByTwo;
        default: return aa_mode::kBase;
    }
}

DWORD AsOneAndAHalf(DeviceAntiAlias& aa, DWORD dwMode) {
    if (aa.dwAABufWidth == kNarrowScreen) aa.dwAABufWidth = kNarrowScreenWidened;
    return (dwMode & ~(aa_mode::kTwoByTwo | aa_mode::kTwoByOne)) | aa_mode::kOneAndAHalf;
}

// The depth part holds a pixel of the registered z buffer for every one of the colour part.
ULONG BufferBytes(const DeviceAntiAlias& aa, DWORD dwFlags, DWORD dwMode, ScaledSize size, DWORD dwWidth,
                  DWORD dwBpp) {
    const bool bDeepDepth = dwFlags & aa_surface::kDepth && aa.dwZBits == 32;
    const bool bShallowDepth = dwFlags & aa_surface::kDepth && aa.dwZBits == 16;
    const ULONG cjPixel = BytesPerPixel(dwBpp);
    ULONG cColumns = size.dwWidth;
    if (cjPixel == 2 && bDeepDepth) {
        cColumns = size.dwWidth + dwWidth;
    } else if (dwMode & aa_mode::kTwoByTwo && cjPixel == 4 && bShallowDepth) {
        cColumns = size.dwWidth / 2 + size.dwWidth / 4;
    }
    return cjPixel * (kBufferAlignment / size.dwWidth + 2 * size.dwHeight + 1) * cColumns;
}

void ClearRegistrations(DeviceAntiAlias& aa) {
    aa.bAAActive = aa.bAAPrimary = aa.bAARequested = false;
    aa.dwAAMode = aa.dwAAFlags = 0;
    aa.pFrontCpu = aa.pZCpu = aa.pBack1Cpu = aa.pBack2Cpu = nullptr;
    aa.dwFrontChip = aa.dwZChip = aa.dwZBits = aa.dwBack1Chip = aa.dwBack2Chip = 0;
    aa.lFrontPitch = aa.lBack1Pitch = aa.lBack2Pitch = 0;
    aa.pAATargetCpu = nullptr;
}

void RegisterPrimary(PDEV& pdev, DeviceAntiAlias& aa, const D3DSurfaceRecord& record) {
    aa.dwAAWidth = record.dwWidth;
    aa.dwAAHeight = record.dwHeight;
    // A buffer in use keeps the width it was laid out with, which the filtering reads it by.
    if (!aa.bAAActive) aa.dwAABufWidth = record.dwWidth;
    aa.dwAABpp = pdev.mode.cBitsPerPixel;
    aa.pFrontCpu = record.pDdSurface ? record.pCpuAddress : nullptr;
    aa.dwFrontChip = record.pDdSurface ? record.dwTargetAddr : 0;
    aa.lFrontPitch = record.lPitch;
    aa.dwAAFlags |= aa_surface::kPrimary;
    aa.bAAPrimary = true;
}

void RegisterBackBuffer(DeviceAntiAlias& aa, const D3DSurfaceRecord& record) {
    if (!(record.dwCaps & DDSCAPS_FLIP) &&
        (record.dwWidth != aa.dwAAWidth || record.dwHeight != aa.dwAAHeight))
        return;
    if (!(aa.dwAAFlags & aa_surface::kBack1)) {
        aa.pBack1Cpu = record.pCpuAddress;
        aa.dwBack1Chip = record.dwTargetAddr;
        aa.lBack1Pitch = record.lPitch;
        aa.dwAAFlags |= aa_surface::kBack1;
    } else if (!(aa.dwAAFlags & aa_surface::kBack2)) {
        aa.pBack2Cpu = record.pCpuAddress;
        aa.dwBack2Chip = record.dwTargetAddr;
        aa.lBack2Pitch = record.lPitch;
        aa.dwAAFlags |= aa_surface::kBack2;
    }
}

// False when the primary was made without Direct3D, which ends anti-aliasing.
bool RegisterSurface(PDEV& pdev, DeviceAntiAlias& aa, const D3DSurfaceRecord& record) {
    if (record.dwCaps & DDSCAPS_PRIMARYSURFACE) {
        if (!(record.dwCaps & DDSCAPS_3DDEVICE)) {
            aa.dwAAMode = 0;
            aa.bAAPrimary = false;
            return false;
        }
        RegisterPrimary(pdev, aa, record);
    } else if (record.dwCaps & DDSCAPS_ZBUFFER) {
        aa.pZCpu = record.pCpuAddress;
        aa.dwZChip = record.dwTargetAddr;
        aa.dwZBits = record.dwBitsPerPixel;
        aa.dwAAFlags |= aa_surface::kDepth;
    } else {
        RegisterBackBuffer(aa, record);
    }
    return true;
}

void NoteRequest(DeviceAntiAlias& aa, const D3DContext& ctx) {
    switch (ctx.antiAlias.dwAntiAliasValue) {
        case D3DANTIALIAS_NONE: aa.bAARequested = false; break;
        case D3DANTIALIAS_SORTDEPENDENT:
        case D3DANTIALIAS_SORTINDEPENDENT: aa.bAARequested = true; break;
        default: break;
    }
}

// When the buffer cannot be had at 2 by 2, 1.5 by 1.5 may still fit.
void ActivateBuffer(PDEV& pdev, DeviceAntiAlias& aa) {
    DWORD dwMode = ModeForSetting(pdev.d3d.pBlock->settings.ulAntiAlias);
    if (dwMode & (aa_mode::kTwoByTwo | aa_mode::kTwoByOne) && aa.dwAABufWidth > kWidestDoubledScreen)
        dwMode = AsOneAndAHalf(aa, dwMode);
    else if (dwMode & aa_mode::kOneAndAHalf && aa.dwAABufWidth == kNarrowScreen)
        aa.dwAABufWidth = kNarrowScreenWidened;

    const auto alloc = [&] {
        return AllocAntiAliasBuffer(pdev, aa.dwAAFlags, dwMode, aa.dwAAHeight, aa.dwAABufWidth, aa.dwAABpp);
    };
    if (!alloc()) {
        aa.dwAAMode = 0;
        if (!(dwMode & aa_mode::kTwoByTwo)) return;
        dwMode = AsOneAndAHalf(aa, dwMode);
        if (!alloc()) return;
    }
    aa.bAAActive = true;
    aa.pAATargetCpu = nullptr;
    aa.dwAAMode = dwMode;
}

// Which of the surfaces that the buffer serves has that address; null for none.
const BYTE* const* FindServedTarget(const DeviceAntiAlias& aa, DWORD dwTarget, LONG& lPitch) {
    if (dwTarget == aa.dwFrontChip) return lPitch = aa.lFrontPitch, &aa.pFrontCpu;
    if (aa.dwAAFlags & aa_surface::kBack2 && dwTarget == aa.dwBack2Chip)
        return lPitch = aa.lBack2Pitch, &aa.pBack2Cpu;
    if (aa.dwAAFlags & aa_surface::kBack1 && dwTarget == aa.dwBack1Chip)
        return lPitch = aa.lBack1Pitch, &aa.pBack1Cpu;
    return nullptr;
}

// A z buffer registered after the buffer was made may have deeper pixels than its depth part has room for.
bool DepthFits(const DeviceAntiAlias& aa) {
    const ScaledSize size = ScaleForMode(aa.dwAAMode, aa.dwAABufWidth, aa.dwAAHeight);
    const ULONG cjDepth = BytesPerPixel(aa.dwZBits) * aa.dwAABufPitch * size.dwHeight;
    return aa.pAAAlloc && aa.dwAAZAddr - aa.dwAAColorAddr + cjDepth <= aa.pAAAlloc->cjSize;
}

void ZeroFill(PDEV& pdev, const VidMemAllocation& allocation) {
    if (const HeapBlock* const pBlock = GetVideoMemoryBlock(&allocation)) WaitForBlockIdle(pdev, *pBlock);
    std::memset(allocation.pjCpu, 0, allocation.cjSize);
}

// The smallest texture size that holds that many texels; the buffer's size has made sure that there is one.
struct DownsampleExtent {
    ULONG cTexels;
    ULONG ulLog;

    explicit DownsampleExtent(DWORD dwTexels)
        : cTexels{std::max<ULONG>(std::bit_ceil(dwTexels), kSmallestDownsampleTexture)},
          ulLog{LogTextureSize(cTexels)} {}

    static constexpr ULONG kSmallestDownsampleTexture = 128;
};

// The buffer's texels for each pixel of the target, as the step of a coordinate across one pixel.
ULONG DownsampleStep(DownsampleExtent extent, DWORD dwPixels, DWORD dwTexels) {
    constexpr ULONG kOne = 0x10000000;
    constexpr ULONG kRatioFraction = 20;
    // The size and the product each give up low bits, so that the product of size and ratio fits in 32.
    constexpr ULONG kSizeDropped = 4;
    constexpr ULONG kProductDropped = 8;
    const ULONG ulRatio = (dwPixels << kRatioFraction) / dwTexels;
    return kOne / (((extent.cTexels >> kSizeDropped) * ulRatio) >> kProductDropped);
}

ULONG DownsampleSizeWord(DownsampleExtent extent, DWORD dwTexels) {
    constexpr ULONG kReciprocal = 0x20;
    return SizeWordOf(dwTexels, kReciprocal, extent.ulLog);
}

// A pixel of the target averages the block of the buffer's texels that starts where it samples.
constexpr ULONG kDownsampleFilter = texture_filter::kAveraging |
                                    texture_filter::kAveraging << texture_filter::kEnlargingShift |
                                    texture_filter::kUsualThreshold;

// The target keeps the context's format, without fog or a deep depth buffer, which the fill has no use for.
constexpr ULONG kDownsampleFormatMask = ~(pixel_format::kFog | pixel_format::kDepth32);

// The first line to read holds more bytes than one fill can, so the fill is made in two halves.
constexpr ULONG kLongestSourceLine = 2048;
constexpr ULONG kWholeTextureCoordinate = 0x100000;  // the texture coordinate of a texture's far edge

}  // namespace

void SetupAntiAliasBuffer(PDEV& pdev, const D3DContext* pContext, const D3DSurfaceRecord* pRecord) {
    DeviceAntiAlias& aa = pdev.d3d.antiAlias;
    if (pContext) NoteRequest(aa, *pContext);
    if (pRecord && !RegisterSurface(pdev, aa, *pRecord)) return;
    if (!pContext && !pRecord) {
        FreeAntiAliasBuffer(pdev);
        ClearRegistrations(aa);
    }

    if (aa.bAAActive) {
        if (aa.bAAPrimary && aa.bAARequested) return;
        FreeAntiAliasBuffer(pdev);
        aa.bAAActive = aa.bAARequested = false;
        aa.dwAAMode = 0;
        return;
    }
    if (aa.bAAPrimary && aa.bAARequested) ActivateBuffer(pdev, aa);
}

DWORD GetAntiAliasMode(const PDEV& pdev) {
    return pdev.d3d.antiAlias.dwAAMode;
}

DWORD RemapToAntiAliasBuffer(PDEV& pdev, DWORD& dwTarget, DWORD& dwDepth, DWORD& dwPitch) {
    DeviceAntiAlias& aa = pdev.d3d.antiAlias;
    if (aa.dwAAMode == 0) return 0;

    const BYTE* const* ppServed = nullptr;
    LONG lServedPitch = 0;
    if (aa.dwAAFlags & aa_surface::kPrimary && dwTarget != kNoSurface) {
        ppServed = FindServedTarget(aa, dwTarget, lServedPitch);
        if (!ppServed) return 0;
    }
    // A depth buffer that the buffer does not stand in for would be drawn at its pitch, far past its end.
    if (dwDepth != kNoSurface &&
        (!(aa.dwAAFlags & aa_surface::kDepth) || dwDepth != aa.dwZChip || !DepthFits(aa)))
        return 0;

    if (ppServed) {
        dwTarget = aa.dwAAColorAddr;
        aa.pAATargetCpu = const_cast<BYTE*>(*ppServed);
        aa.lAATargetPitch = lServedPitch;
    }
    if (dwDepth != kNoSurface) dwDepth = aa.dwAAZAddr;
    dwPitch = aa.dwAABufPitch;
    return aa.dwAAMode;
}

void ResolveAntiAliasBuffer(D3DContext& ctx) {
    PDEV& pdev = *ctx.pPDev;
    const DeviceAntiAlias& aa = pdev.d3d.antiAlias;
    if (!aa.bAAActive || !aa.pAATargetCpu || !(aa.dwAAMode & aa_mode::kResolve)) return;

    DWORD dwBufferPitch = aa.dwAABufPitch;
    if (aa.dwAAMode & (aa_mode::kTwoByTwo | aa_mode::kTwoByOne))
        dwBufferPitch = 2 * aa.dwAABufWidth;
    else if (aa.dwAAMode & aa_mode::kOneAndAHalf)
        dwBufferPitch = aa.dwAABufWidth + aa.dwAABufWidth / 2;
    const ScaledSize buffer = ScaleForMode(aa.dwAAMode, aa.dwAAWidth, aa.dwAAHeight);
    DownsampleAntiAliasBuffer(
        ctx, {.dwTargetOffset = static_cast<DWORD>(aa.pAATargetCpu - pdev.pFrameBuffer),
              .dwWidth = aa.dwAAWidth,
              .dwHeight = aa.dwAAHeight,
              .dwTargetPitch = static_cast<DWORD>(aa.lAATargetPitch) / BytesPerPixel(aa.dwAABpp),
              .dwBuffer = aa.dwAAColorAddr,
              .dwBufferWidth = buffer.dwWidth,
              .dwBufferHeight = buffer.dwHeight,
              .dwBufferPitch = dwBufferPitch});
}

bool AllocAntiAliasBuffer(PDEV& pdev, DWORD dwFlags, DWORD dwMode, DWORD dwHeight, DWORD dwWidth,
                          DWORD dwBpp) {
    DeviceAntiAlias& aa = pdev.d3d.antiAlias;
    aa.dwAAColorAddr = aa.dwAAZAddr = aa.dwAABufChip = 0;
    aa.pAACpu = nullptr;

    const ScaledSize size = ScaleForMode(dwMode, dwWidth, dwHeight);
    if (size.dwWidth == 0 || size.dwHeight == 0 || size.dwWidth > kWidestTexture ||
        size.dwHeight > kWidestTexture || !BufferTextureFormat(dwBpp))
        return false;
    aa.dwAABufPitch = size.dwWidth;
    aa.pAAAlloc = AllocateVideoMemory(pdev, BufferBytes(aa, dwFlags, dwMode, size, dwWidth, dwBpp),
                                      kBufferAlignment, vidmem::kLocal);
    if (!aa.pAAAlloc) return false;

    const VidMemAllocation& allocation = *aa.pAAAlloc;
    aa.dwAABufChip = allocation.ulChipAddr;
    aa.dwAAColorAddr = TargetChipAddress(pdev, TaggedChipAddress(allocation));
    const ULONG cjColor = BytesPerPixel(dwBpp) * size.dwWidth * size.dwHeight;
    aa.dwAAZAddr = AlignUp(aa.dwAAColorAddr + cjColor, kBufferAlignment);
    aa.pAACpu = allocation.pjCpu;
    ZeroFill(pdev, allocation);
    return true;
}

void FreeAntiAliasBuffer(PDEV& pdev) {
    DeviceAntiAlias& aa = pdev.d3d.antiAlias;
    FreeVideoMemory(pdev, aa.pAAAlloc);
    aa.dwAAColorAddr = aa.dwAAZAddr = aa.dwAABufChip = 0;
    aa.pAACpu = nullptr;
    aa.pAATargetCpu = nullptr;
}

void DownsampleAntiAliasBuffer(D3DContext& ctx, const DownsampleArea& area) {
    PDEV& pdev = *ctx.pPDev;
    const RegisterImages& hw = ctx.hw;
    const DWORD dwBpp = pdev.d3d.antiAlias.dwAABpp;
    const bool bSplit = BytesPerPixel(dwBpp) * area.dwBufferWidth > kLongestSourceLine;
    const DWORD dwLeft = bSplit ? area.dwWidth / 2 : area.dwWidth;
    const DownsampleExtent u{area.dwBufferPitch};
    const DownsampleExtent v{area.dwBufferHeight};
    const ULONG ulStage = ctx.Settings().dwTexCacheModeBits;
    const ULONG ulControl = BlitTextureControl(*BufferTextureFormat(dwBpp), area.dwBufferPitch);

    StreamWriter out{*ctx.pCmdStream};
    EmitModeWordPacket(pdev, *ctx.pCmdStream);
    EmitModeLeavePackets(pdev, *ctx.pCmdStream);
    ReservePacketsAmply(out, 1).Packet<Reg::Pad, Reg::SourceOrigin, Reg::TargetOrigin, Reg::TextureStage>(
        area.dwBuffer, area.dwTargetOffset, ulStage);
    pdev.pAdapterShared->ulTextureStage = ulStage;
    ReservePacketsAmply(out, 1).Packet<Reg::Blend, Reg::PixelFormat, Reg::Combiner0, Reg::Combiner1>(
        blend::kReplace, hw.dwAccessImage & kDownsampleFormatMask, 0, 0);
    ReservePacketsAmply(out, 1).Packet<Start(Reg::Length)>(0);

    PacketCursor fill = ReservePacketsAmply(out, 6);
    fill.Packet<Reg::ClipX, Reg::ClipTop, Reg::ClipBottom, Reg::TargetPitch>(
        hw.dwClipXImage, 0, hw.dwClipBottomImage, area.dwTargetPitch);
    fill.Packet<Reg::TextureWidth, Reg::TextureUPerPixel, Reg::TextureHeight, Reg::TextureVPerLine>(
        DownsampleSizeWord(u, area.dwBufferWidth), DownsampleStep(u, area.dwWidth, area.dwBufferWidth),
        DownsampleSizeWord(v, area.dwBufferHeight), DownsampleStep(v, area.dwHeight, area.dwBufferHeight));
    fill.Packet<Reg::TextureOrigin, Reg::TextureControl, Reg::TextureUPerLine, Reg::TextureVPerPixel>(
        area.dwBuffer, ulControl, 0, 0);
    fill.Packet<Reg::TextureDivisorPerPixel, Reg::TextureDivisorPerLine, Reg::TextureUStart,
                Reg::TextureVStart>(0, 0, 0, 0);
    fill.Packet<Reg::TextureDivisorStart, Reg::XBounds, Reg::Length, Reg::Y>(
        kFlatTextureDivisor, PackHalves(dwLeft, 0), area.dwHeight, 0);
    fill.Packet<Reg::TextureFilter, Reg::TextureKeyLow, Reg::TextureKeyHigh, Start(Reg::DrawControl)>(
        kDownsampleFilter, kNoTextureKey, kNoTextureKey, kTexturedControl);

    if (bSplit) {
        const ULONG ulHalfway = (kWholeTextureCoordinate / u.cTexels * area.dwBufferWidth) >> 1;
        PacketCursor right = ReservePacketsAmply(out, 2);
        right.Packet<Reg::Pad, Reg::Pad, Reg::TextureUStart, Reg::TextureVStart>(ulHalfway, 0);
        right.Packet<Reg::Pad, Reg::XBounds, Reg::Length, Start(Reg::Y)>(PackHalves(area.dwWidth, dwLeft),
                                                                         area.dwHeight, 0);
    }
    ReservePacketsAmply(out, 1)
        .Packet<Reg::SourceOrigin, Reg::TargetOrigin, Reg::TargetPitch, Reg::PixelFormat>(
            0, 0, hw.adwTargetImage[kTargetPitch], hw.dwAccessImage);
    out.Submit();

    // The target, the clipping and the texture unit are the fill's now.
    ctx.hw.dwHwDirty = HWDIRTY_ALL;
}
